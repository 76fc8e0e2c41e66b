"""The whole run of `arcfit --radius 25 FILE` against a compact C++ fit in
double precision (bench/reference_fit.cpp) and against numpy/scipy, on
points of a 120-degree arc of radius 25 with 0.01 of noise and five
decimals, at 10^3 to 10^7 points. Prints a Markdown table of medians.

    python3 bench/end_to_end.py --build build-bench [--sizes 3,4,5,6,7] [--runs 5]

The tool and the reference are timed as processes, start-up included; the
numpy/scipy fit inside this interpreter, reading (pandas.read_csv, or
numpy.loadtxt without pandas) and fitting (scipy.optimize.least_squares,
method "lm", the analytic Jacobian, from the same algebraic seed), without
the interpreter's start-up and imports.
"""
import argparse
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.optimize import least_squares

try:
    import pandas
except ImportError:
    pandas = None

RADIUS = 25.0
CENTRE = (103.25, -47.5)


def write_points(path, n, seed=1):
    rng = np.random.default_rng(seed)
    a = rng.uniform(0.0, 2.0 * np.pi / 3.0, n)
    r = RADIUS + rng.normal(0.0, 0.01, n)
    xy = np.column_stack([CENTRE[0] + r * np.cos(a), CENTRE[1] + r * np.sin(a)])
    np.savetxt(path, xy, fmt="%.5f", delimiter=",", header="x,y", comments="")


def read_points(path):
    if pandas is not None:
        frame = pandas.read_csv(path, dtype=np.float64)
        return frame["x"].to_numpy(), frame["y"].to_numpy()
    xy = np.loadtxt(path, delimiter=",", skiprows=1)
    return xy[:, 0], xy[:, 1]


def algebraic_seed(x, y):
    mx, my = x.mean(), y.mean()
    u, v = x - mx, y - my
    suu, svv, suv = u @ u, v @ v, u @ v
    a = 0.5 * (u @ (u * u) + u @ (v * v))
    b = 0.5 * (v @ (v * v) + v @ (u * u))
    d = suu * svv - suv * suv
    return np.array([mx + (a * svv - b * suv) / d, my + (b * suu - a * suv) / d])


def scipy_fit(path):
    x, y = read_points(path)

    def residuals(c):
        return np.hypot(x - c[0], y - c[1]) - RADIUS

    def jacobian(c):
        d = np.hypot(x - c[0], y - c[1])
        return np.column_stack([(c[0] - x) / d, (c[1] - y) / d])

    fit = least_squares(residuals, algebraic_seed(x, y), jac=jacobian,
                        method="lm", xtol=1e-12)
    return fit.x


def centre_of(output):
    for line in output.splitlines():
        if line.startswith("centre:"):
            return [float(v) for v in line.split(":", 1)[1].split(",")]
    raise RuntimeError("no centre in: " + output)


def timed_process(command, runs):
    times, out = [], ""
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, check=True, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        out = done.stdout
    return statistics.median(times), centre_of(out)


def timed_scipy(path, runs):
    times, centre = [], None
    for _ in range(runs):
        start = time.perf_counter()
        centre = scipy_fit(path)
        times.append(time.perf_counter() - start)
    return statistics.median(times), list(centre)


def machine():
    model, cores = platform.processor() or platform.machine(), os.cpu_count()
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {cores} cores, Linux {platform.release()}"


def milliseconds(seconds):
    return f"{seconds * 1e3:.1f}" if seconds < 10 else f"{seconds * 1e3:.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build-bench",
                        help="a Release build directory with arcfit and bench/reference_fit")
    parser.add_argument("--sizes", default="3,4,5,6,7",
                        help="powers of ten of the point counts")
    parser.add_argument("--runs", type=int, default=5,
                        help="runs of each, the median is shown (3 at 10^7)")
    args = parser.parse_args()
    arcfit = os.path.join(args.build, "arcfit")
    reference = os.path.join(args.build, "bench", "reference_fit")
    for program in (arcfit, reference):
        if not os.access(program, os.X_OK):
            sys.exit(f"end_to_end.py: no {program}; build the Release tree first")

    rows = []
    with tempfile.TemporaryDirectory() as directory:
        for power in (int(p) for p in args.sizes.split(",")):
            n = 10 ** power
            path = os.path.join(directory, f"arc-{n}.csv")
            write_points(path, n)
            runs = min(args.runs, 3) if power >= 7 else args.runs
            tool, tool_centre = timed_process([arcfit, "--radius", "25", path], runs)
            ref, ref_centre = timed_process([reference, "25", path], runs)
            py, py_centre = timed_scipy(path, runs)
            apart = max(abs(a - b) for a, b in zip(tool_centre, ref_centre))
            apart_py = max(abs(a - b) for a, b in zip(py_centre, ref_centre))
            rows.append((power, tool, ref, py, apart, apart_py))
            os.remove(path)
            print(f"10^{power}: arcfit {tool:.4f} s, reference {ref:.4f} s, "
                  f"numpy/scipy {py:.4f} s", file=sys.stderr)

    reading = "pandas.read_csv" if pandas is not None else "numpy.loadtxt"
    print(f"Machine: {machine()}; medians of {args.runs} runs (3 at 10^7); "
          f"numpy/scipy: {reading} and least_squares.\n")
    print("| points | arcfit, ms | C++ reference, ms | numpy/scipy, ms "
          "| arcfit / reference | arcfit / numpy/scipy "
          "| centre vs reference: arcfit, scipy |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for power, tool, ref, py, apart, apart_py in rows:
        print(f"| 10^{power} | {milliseconds(tool)} | {milliseconds(ref)} "
              f"| {milliseconds(py)} | {tool / ref:.2f} | {tool / py:.2f} "
              f"| {apart:.1e}, {apart_py:.1e} |")


if __name__ == "__main__":
    main()
