"""arcfit.fit on 10^6 points from a numpy array, against the tool's fit of
the same points and against scipy's least_squares on the same problem.

    /usr/bin/python3 python/bench/bench_fit.py build-bench/arcfit [N]

Or arcfit.fit, with every statistic and with the centre alone
(compute=()), against a vectorised numpy Gauss-Newton fit of the centre
(bench/numpy_fit.py) at 10^3, 10^5 and 10^6 points, and the calls a second
at 10 points (also with the centre or a statistic read from the result):

    /usr/bin/python3 python/bench/bench_fit.py numpy

The tool's fit alone is its whole run on the points' file less the
reading, timed through arcfit.read (the tool's reader, Reader_Read), and
less the start of the process, timed with --version; what is left is the
fit, its statistics and its suspect points, as arcfit.fit computes them.
Each figure is the median of seven runs (three for scipy).
"""

import statistics
import subprocess
import sys
import tempfile
import timeit
import time
from pathlib import Path

import numpy as np
from scipy.optimize import least_squares

import arcfit

RUNS = 7


def median_seconds(work, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def circle(n, radius=25.0, centre=(103.25, -47.5), noise=0.01, seed=12345):
    """Noisy points all round a circle, with five decimals, as the tool's
    own benchmark makes them."""
    rng = np.random.default_rng(seed)
    angle = rng.uniform(0, 2 * np.pi, n)
    r = radius + noise * rng.standard_normal(n)
    return np.round(np.column_stack([centre[0] + r * np.cos(angle), centre[1] + r * np.sin(angle)]), 5)


def scipy_fit(points, radius):
    """The same least-squares problem, sum of (|P - C| - R)^2 over C, with
    its analytic Jacobian, from the points' centroid."""

    def residuals(c):
        return np.hypot(points[:, 0] - c[0], points[:, 1] - c[1]) - radius

    def jacobian(c):
        d = np.hypot(points[:, 0] - c[0], points[:, 1] - c[1])
        return np.column_stack([(c[0] - points[:, 0]) / d, (c[1] - points[:, 1]) / d])

    return least_squares(residuals, points.mean(axis=0), jac=jacobian, method="lm", xtol=1e-12).x


def scipy_report(points, radius):
    """What arcfit.fit reports besides the centre, with numpy and scipy:
    the deviations and their statistics, the uncertainty of the centre
    from the normal matrix, the angular coverage (the circle less its
    largest gap between points) and the fit with the radius free."""
    centre = scipy_fit(points, radius)
    dx, dy = points[:, 0] - centre[0], points[:, 1] - centre[1]
    d = np.hypot(dx, dy)
    deviations = d - radius
    rms = np.sqrt(np.mean(deviations**2))
    j = np.column_stack([-dx / d, -dy / d])
    covariance = np.linalg.inv(j.T @ j) * (deviations @ deviations) / (len(points) - 2)
    angles = np.sort(np.arctan2(dy, dx))
    gaps = np.diff(np.append(angles, angles[0] + 2 * np.pi))
    coverage = np.degrees(2 * np.pi - gaps.max())

    def free(p):
        return np.hypot(points[:, 0] - p[0], points[:, 1] - p[1]) - p[2]

    free_fit = least_squares(free, [*centre, radius], method="lm").x
    return centre, rms, deviations.min(), deviations.max(), np.sqrt(np.diag(covariance)), coverage, free_fit


def against_numpy():
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
    from numpy_fit import numpy_fit

    radius = 25.0
    for n in (1_000, 100_000, 1_000_000):
        points = circle(n, radius)
        runs = 7 if n > 1000 else 201
        ours = median_seconds(lambda: arcfit.fit(points, radius), runs)
        alone = median_seconds(lambda: arcfit.fit(points, radius, compute=()), runs)
        theirs = median_seconds(lambda: numpy_fit(points, radius), runs)
        apart = np.hypot(*(numpy_fit(points, radius) - arcfit.fit(points, radius).centre))
        print(
            f"N = {n}: arcfit.fit {ours * 1e3:.3f} ms, with compute=() {alone * 1e3:.3f} ms, "
            f"numpy Gauss-Newton {theirs * 1e3:.3f} ms ({theirs / ours:.1f} and {theirs / alone:.1f} "
            f"times arcfit.fit); centres {apart:.2g} apart"
        )
    points = circle(10, radius)
    for what, call in (
        ("arcfit.fit(points, R)", lambda: arcfit.fit(points, radius)),
        ("arcfit.fit(points, R).centre", lambda: arcfit.fit(points, radius).centre),
        ("arcfit.fit(points, R).rms", lambda: arcfit.fit(points, radius).rms),
        ("arcfit.fit(points, R, compute=())", lambda: arcfit.fit(points, radius, compute=())),
        ("numpy Gauss-Newton", lambda: numpy_fit(points, radius)),
    ):
        calls = 20_000
        seconds = min(timeit.repeat(call, number=calls, repeat=9))
        print(f"N = 10: {what}: {calls / seconds:,.0f} calls a second")


def main():
    if sys.argv[1:] == ["numpy"]:
        against_numpy()
        return
    tool = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    radius = 25.0
    with tempfile.TemporaryDirectory() as scratch:
        path = Path(scratch) / "circle.csv"
        np.savetxt(path, circle(n, radius), fmt="%.5f", delimiter=",", header="x,y", comments="")
        points, _ = arcfit.read(path)

        def run(*arguments):
            subprocess.run([tool, *arguments], check=True, stdout=subprocess.DEVNULL)

        total = median_seconds(lambda: run("--radius", str(radius), str(path)))
        start = median_seconds(lambda: run("--version"))
        read = median_seconds(lambda: arcfit.read(path))
        ours = median_seconds(lambda: arcfit.fit(points, radius))
        theirs = median_seconds(lambda: scipy_fit(points, radius), runs=3)
        report = median_seconds(lambda: scipy_report(points, radius), runs=3)

    tool_fit = total - read - start
    centre = arcfit.fit(points, radius).centre
    print(f"points: {n}")
    print(f"tool, whole run: {total * 1e3:.1f} ms (start {start * 1e3:.1f}, reading {read * 1e3:.1f})")
    print(f"tool, fit alone: {tool_fit * 1e3:.1f} ms")
    print(f"arcfit.fit: {ours * 1e3:.1f} ms ({ours / tool_fit:.2f} times the tool's fit)")
    print(f"scipy least_squares, the centre: {theirs * 1e3:.1f} ms ({theirs / ours:.2f} times arcfit.fit)")
    print(f"scipy and numpy, arcfit.fit's results: {report * 1e3:.1f} ms ({report / ours:.2f} times arcfit.fit)")
    print(f"centres differ by {np.hypot(*(scipy_fit(points, radius) - centre)):.2g}")


if __name__ == "__main__":
    main()
