#!/usr/bin/python3
"""Edge points of two coins of scikit-image's sample photograph, for the
consensus tests: Canny edges (sigma 2) of a 70-pixel square about each
coin, x the column and y the row, with the rims' texture and the
neighbouring coins' edges as clutter. The reference centre of each is
the least-squares fit with the radius held (scipy) of the points within
1.5 px of it, from scikit-image's RANSAC circle of them and selected again
until they stop changing: an estimate made by other code than the one
under test.

    /usr/bin/python3 tests/data/coin_edges.py   # writes tests/data/coin-*.txt
"""
import os

import numpy as np
from scipy.optimize import least_squares
from skimage import data, feature
from skimage.measure import CircleModel, ransac

HERE = os.path.dirname(os.path.abspath(__file__))

# (name, first row, first column, radius the coin is probed with)
CROPS = [("coin-top.txt", 0, 180, 23.2), ("coin-bottom.txt", 220, 200, 23.5)]


def fixed_fit(points, centre, radius):
    def residuals(c):
        return np.hypot(points[:, 0] - c[0], points[:, 1] - c[1]) - radius
    return least_squares(residuals, centre, xtol=1e-15, ftol=1e-15).x


def main():
    edges = feature.canny(data.coins(), sigma=2.0)
    for name, r0, c0, radius in CROPS:
        rows, cols = np.nonzero(edges[r0:r0 + 70, c0:c0 + 70])
        points = np.column_stack([cols + c0, rows + r0]).astype(float)
        np.random.seed(0)
        model, _ = ransac(points, CircleModel, min_samples=3,
                          residual_threshold=1.0, max_trials=2000)
        xc, yc, r = model.params
        cx, cy, before = xc, yc, None
        for _ in range(50):
            near = np.abs(np.hypot(points[:, 0] - cx, points[:, 1] - cy)
                          - radius) <= 1.5
            if before is not None and (near == before).all():
                break
            cx, cy = fixed_fit(points[near], [cx, cy], radius)
            before = near
        with open(os.path.join(HERE, name), "w") as out:
            out.write("# coins() rows %d-%d, columns %d-%d, Canny sigma 2: "
                      "%d points; radius %.1f, reference centre %.6f %.6f "
                      "of the %d within 1.5\n"
                      % (r0, r0 + 69, c0, c0 + 69, len(points), radius, cx, cy,
                         near.sum()))
            for x, y in points:
                out.write("%d %d\n" % (x, y))
        print(name, len(points), int(near.sum()), radius, round(cx, 4), round(cy, 4))


if __name__ == "__main__":
    main()
