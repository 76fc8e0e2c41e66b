"""--reject and --circles 2 on long noisy arcs: arcs of R = 25 about
(3, -2) spanning 10, 30, 90, 180 and 360 degrees, 20 000 and 100 000
points with normal noise sigma = 0.01, 0.1 or 1 along the radius, none or
30 % of them replaced by points uniform over the square of side 60 about
the centre, written with five decimals in a random order. Prints a
Markdown table: each command's time and answer, and how far the centre
found lies from an independent fixed-radius least-squares fit of the
true inliers (scipy), in units of that fit's own standard error.

    /usr/bin/python3 bench/noisy_arcs.py --tool build/arcfit [--dir DIR]
        [--circles] [--timeout 60] [--only 10,0.1]

Run it pinned to fixed cores (taskset -c 4-7) on an optimised build.
"""
import argparse
import os
import re
import subprocess
import time

import numpy as np
from scipy.optimize import least_squares

CENTRE = np.array([3.0, -2.0])
RADIUS = 25.0
ARCS = (10, 30, 90, 180, 360)
NOISES = (0.01, 0.1, 1.0)
COUNTS = (20000, 100000)
CLUTTERS = (0.0, 0.3)


def noisy_arc(arc, noise, n, clutter, seed):
    """The points, and which of them lie on the arc."""
    rng = np.random.default_rng(seed)
    angle = np.radians(rng.uniform(0.0, arc, n))
    r = RADIUS + rng.normal(0.0, noise, n)
    points = CENTRE + np.column_stack((r * np.cos(angle), r * np.sin(angle)))
    on = np.ones(n, dtype=bool)
    scattered = rng.permutation(n)[: int(round(clutter * n))]
    points[scattered] = CENTRE + rng.uniform(-30.0, 30.0, (len(scattered), 2))
    on[scattered] = False
    order = rng.permutation(n)
    return np.round(points[order], 5), on[order]


def reference_centre(points):
    """The fixed-radius least-squares centre of the points and its
    standard error (the larger axis of its covariance)."""
    def residuals(c):
        return np.hypot(points[:, 0] - c[0], points[:, 1] - c[1]) - RADIUS
    fit = least_squares(residuals, CENTRE + 0.1, xtol=1e-15, ftol=1e-15,
                        gtol=1e-15)
    J = fit.jac
    s2 = np.sum(fit.fun ** 2) / (len(points) - 2)
    covariance = np.linalg.inv(J.T @ J) * s2
    return fit.x, np.sqrt(np.max(np.linalg.eigvalsh(covariance)))


def run(tool, arguments, path, timeout):
    start = time.perf_counter()
    try:
        done = subprocess.run([tool, "--radius", "25", *arguments, path],
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "> %d s" % timeout, None
    elapsed = time.perf_counter() - start
    found = re.search(r"centre: (\S+), (\S+)", done.stdout)
    if done.returncode != 0 or not found:
        return elapsed, "no circle", done.stderr.strip().splitlines()[-1:]
    return elapsed, "circle", (float(found.group(1)), float(found.group(2)))


def shown(seconds):
    if seconds is None:
        return "-"
    return "%.0f ms" % (seconds * 1e3) if seconds < 1 else "%.1f s" % seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default="build/arcfit")
    parser.add_argument("--dir", default="/tmp/noisy_arcs")
    parser.add_argument("--circles", action="store_true",
                        help="also run --circles 2")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--seed", type=int, default=20)
    parser.add_argument("--only", help="ARC,SIGMA: that arc and noise only")
    parser.add_argument("--why", action="store_true",
                        help="print the message of each case with no circle")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    commands = [("--reject",)] + ([("--circles", "2")] if args.circles else [])
    header = "| arc, σ, points, clutter |"
    for c in commands:
        header += " `%s` | answer | off, in std. errors |" % " ".join(c)
    print(header)
    print("|---|" + "---:|---|---:|" * len(commands))
    for arc in ARCS:
        for noise in NOISES:
            if args.only and [float(v) for v in args.only.split(",")] != [arc, noise]:
                continue
            for n in COUNTS:
                for clutter in CLUTTERS:
                    seed = args.seed + arc * 1000 + int(noise * 100) * 10 + n // 20000 + int(clutter * 10)
                    points, on = noisy_arc(arc, noise, n, clutter, seed)
                    path = os.path.join(args.dir, "arc%d_s%g_n%d_c%d.txt" % (arc, noise, n, clutter * 100))
                    if not os.path.exists(path):
                        np.savetxt(path, points, fmt="%.5f")
                    centre, error = reference_centre(points[on])
                    row = "| %d°, %g, %d, %d %% |" % (arc, noise, n, clutter * 100)
                    for c in commands:
                        elapsed, answer, found = run(args.tool, c, path, args.timeout)
                        off = "-"
                        if answer == "circle":
                            off = "%.2f" % (np.hypot(*(np.array(found) - centre)) / error)
                        row += " %s | %s | %s |" % (shown(elapsed), answer, off)
                        if args.why and answer == "no circle" and found:
                            row += "\n  " + found[0]
                    print(row, flush=True)


if __name__ == "__main__":
    main()
