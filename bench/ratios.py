#!/usr/bin/env python3
"""Prints the ratio table of one bench_step run.

Usage: bench_step --benchmark_format=json --benchmark_repetitions=5 \\
           --benchmark_report_aggregates_only=true > run.json
       python3 bench/ratios.py run.json

Times are per point (medians when the run has repetitions): the step
through the matrices against its baselines, then each step without storage
against the same floor and Eigen, and the step through the matrices it
replaces.
"""
import json
import sys


def per_point(run):
    """Nanoseconds per point of every benchmark, by name and size."""
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    table = {}
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name, _, size = b["run_name"].partition("/")
        n = int(size)
        ns = b["real_time"] * scale[b.get("time_unit", "ns")] / n
        table[(name, n)] = (ns, b)
    return table


def main():
    with open(sys.argv[1]) as f:
        run = json.load(f)
    t = per_point(run)
    sizes = sorted({n for (name, n) in t if name == "BM_Step"})

    def ns(name, n):
        return t[(name, n)][0] if (name, n) in t else None

    def ratio(a, b):
        return "n/a" if a is None or b is None else "%.2f" % (a / b)

    def counter(name, n, key, form):
        value = t[(name, n)][1].get(key) if (name, n) in t else None
        return "n/a" if value is None else form % value

    ctx = run.get("context", {})
    print("Machine: %s CPUs at %s MHz (as Google Benchmark reports them)"
          % (ctx.get("num_cpus"), ctx.get("mhz_per_cpu")))
    print()
    print("| N | step, ns/point | step / one-pass | step / arithmetic floor "
          "| step / Eigen | Ceres iteration / step | peak bytes/point |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for n in sizes:
        step = ns("BM_Step", n)
        peak = t[("BM_Step", n)][1].get("peak_bytes_per_point")
        print("| %d | %.2f | %s | %s | %s | %s | %s |" % (
            n, step,
            ratio(step, ns("BM_One_Pass", n)),
            ratio(step, ns("BM_Arithmetic_Floor", n)),
            ratio(step, ns("BM_Eigen", n)),
            ratio(ns("BM_Ceres_Iteration", n), step),
            "n/a" if peak is None else "%.1f" % peak))

    # The steps without storage, held to the same floor; the geometric
    # step's floor is the same sums.
    for step, fused, label in (
            ("BM_Step", "BM_Fused_Step", "fused"),
            ("BM_Geometric_Step", "BM_Geometric_Fused_Step",
             "geometric fused")):
        print()
        print("| N | %s, ns/point | %s / arithmetic floor | %s / Eigen "
              "| %s / %s | heap requests | page faults |"
              % (label, label, label,
                 "step" if step == "BM_Step" else "geometric step", label))
        print("|---:|---:|---:|---:|---:|---:|---:|")
        for n in sizes:
            f = ns(fused, n)
            if f is None:
                continue
            print("| %d | %.2f | %s | %s | %s | %s | %s |" % (
                n, f,
                ratio(f, ns("BM_Arithmetic_Floor", n)),
                ratio(f, ns("BM_Eigen", n)),
                ratio(ns(step, n), f),
                counter(fused, n, "heap_requests", "%d"),
                counter(fused, n, "page_faults", "%d")))


if __name__ == "__main__":
    main()
