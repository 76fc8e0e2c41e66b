"""The fit of a circle of known radius as a numpy user writes it: Gauss-Newton
on the orthogonal deviations |P - C| - R, vectorised, from the centroid,
until the step is below a tolerance. python/bench/bench_fit.py times
arcfit.fit against it."""

import numpy as np


def numpy_fit(points, radius, tolerance=1e-12, iterations=100):
    centre = points.mean(axis=0)
    for _ in range(iterations):
        d = points - centre
        distance = np.hypot(d[:, 0], d[:, 1])
        jacobian = -d / distance[:, None]
        step = np.linalg.solve(jacobian.T @ jacobian, -jacobian.T @ (distance - radius))
        centre = centre + step
        if np.hypot(*step) <= tolerance * radius:
            break
    return centre
