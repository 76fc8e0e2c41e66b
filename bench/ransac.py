"""arcfit's consensus fit (fit(..., reject=True)) against scikit-image's
RANSAC with a CircleModel, and against arcfit's plain fit, on the same
points: 10^5 points about a circle of radius 25 with 0.01 of noise, 30 % of
them replaced by points uniform over the circle's box, as bench/bench_tool's
BM_Reject makes them. Prints a Markdown table of medians and how far each
centre lies from the true one.

    PYTHONPATH=build/python /usr/bin/python3 bench/ransac.py [--points N] [--runs 7]

RANSAC is given the threshold the noise calls for (3 sigma), stops at a
probability of 0.999 of having drawn an all-inlier sample, and fits its
radius too (CircleModel has no fixed radius); arcfit is given the radius
and estimates its band.
"""
import argparse
import statistics
import time
import warnings

import numpy as np

import arcfit
from skimage.measure import CircleModel, ransac

CENTRE = np.array([103.25, -47.5])
RADIUS = 25.0
NOISE = 0.01


def cluttered(n, seed):
    rng = np.random.default_rng(seed)
    angle = rng.uniform(0.0, 2 * np.pi, n)
    r = RADIUS + rng.normal(0.0, NOISE, n)
    points = CENTRE + np.column_stack((r * np.cos(angle), r * np.sin(angle)))
    # three points of every ten, as the benchmark replaces them
    clutter = (np.arange(n) % 10) < 3
    points[clutter] = CENTRE + rng.uniform(-30.0, 30.0, (clutter.sum(), 2))
    return points


def timed(functions, runs):
    """The median time of each function and its last result, the functions
    taking turns so that a change in the machine's load falls on all."""
    times = [[] for _ in functions]
    results = [None] * len(functions)
    for _ in range(runs):
        for k, function in enumerate(functions):
            start = time.perf_counter()
            results[k] = function()
            times[k].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times], results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--points", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--seed", type=int, default=777)
    args = parser.parse_args()
    # the plain fit's warnings about the clutter are what is expected
    warnings.simplefilter("ignore", arcfit.ArcfitWarning)
    points = cluttered(args.points, args.seed)
    x, y = points[:, 0].copy(), points[:, 1].copy()

    def sk():
        model, inliers = ransac(points, CircleModel, min_samples=3,
                                residual_threshold=3 * NOISE,
                                stop_probability=0.999, max_trials=1000,
                                random_state=args.seed)
        return model.params[:2], int(inliers.sum())

    def consensus():
        result = arcfit.fit(x, y, RADIUS, reject=True)
        return result.centre, int(result.inliers.sum())

    def plain():
        result = arcfit.fit(x, y, RADIUS)
        return result.centre, result.points

    print(f"{args.points} points, 30 % clutter, medians of {args.runs} runs, taking turns")
    print()
    print("| fit | time (ms) | centre off by | points kept |")
    print("|---|---:|---:|---:|")
    names = ("arcfit, plain (all points)", "arcfit, reject",
             "scikit-image ransac, CircleModel")
    seconds, results = timed((plain, consensus, sk), args.runs)
    for name, time_taken, (centre, kept) in zip(names, seconds, results):
        off = float(np.hypot(*(np.asarray(centre) - CENTRE)))
        print(f"| {name} | {1000 * time_taken:.1f} | {off:.2e} | {kept} |")


if __name__ == "__main__":
    main()
