"""arcfit.dask.fit_groups on a distributed.LocalCluster of two worker
processes of one thread, over a Dask DataFrame made lazily, partition by
partition, so that no process holds more than a few partitions.

    PYTHONPATH=build/python taskset -c 2-5 /usr/bin/python3 bench/dask_groups.py \
        [--points 100000000] [--group-size 100] [--partitions 97] [--check]

Row r of the frame is point r % size of group r // size, on an arc of
270 degrees of radius 5 with noise of 0.001; the partitions are equal
runs of rows, which with 97 of them cut a group at each boundary, so the
rows of 96 groups are sent from one partition to another. --check also
fits the whole frame on one machine with arcfit.fit_groups (it must then
fit in memory) and compares the tables bit for bit.

Prints the time of the call (which makes the frame's rows twice: its
first pass reads the group column), the time of making the rows once,
the groups, and the peak memory (resident set) of each worker and of
this process. The warnings are issued as the call issues them.
"""

import argparse
import resource
import time
import warnings

import numpy as np
import pandas as pd
import dask
import dask.dataframe as dd
import distributed

import arcfit
import arcfit.dask

RADIUS = 5.0


def make_partition(number, points, size, partitions):
    """Rows [first, last) of the frame: x, y and the group."""
    step = -(-points // partitions)
    first, last = number * step, min(points, (number + 1) * step)
    rows = np.arange(first, last, dtype=np.int64)
    rng = np.random.default_rng(number)
    group = rows // size
    angle = np.radians(270.0) * (rows % size) / size + rng.uniform(0, 0.01, len(rows))
    radius = RADIUS + rng.normal(0, 0.001, len(rows))
    cx, cy = 50.0 * (group % 1000), 50.0 * (group // 1000)
    return pd.DataFrame({"x": cx + radius * np.cos(angle), "y": cy + radius * np.sin(angle), "g": group})


def peak_rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=10**8)
    parser.add_argument("--group-size", type=int, default=100)
    parser.add_argument("--partitions", type=int, default=97)
    parser.add_argument("--check", action="store_true")
    a = parser.parse_args()
    meta = make_partition(0, 0, a.group_size, a.partitions)
    frame = dd.from_map(
        make_partition, range(a.partitions), points=a.points, size=a.group_size,
        partitions=a.partitions, meta=meta, enforce_metadata=False,
    )
    with distributed.LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None, memory_limit="6GiB"
    ) as cluster, distributed.Client(cluster) as client:
        start = time.perf_counter()
        rows = sum(frame.map_partitions(len).compute())
        made = time.perf_counter() - start
        start = time.perf_counter()
        found = arcfit.dask.fit_groups(frame, x="x", y="y", group="g", radius=RADIUS)
        seconds = time.perf_counter() - start
        workers = client.run(peak_rss_mib)
    fitted = int(found.error.isna().sum())
    print(f"{a.points} points in {len(found)} groups ({fitted} fitted), {a.partitions} partitions: "
          f"{seconds:.1f} s on 2 workers (making the {rows} rows alone, once: {made:.1f} s)")
    print("peak resident memory: workers " + ", ".join(f"{m:.0f} MiB" for m in workers.values())
          + f"; this process {peak_rss_mib():.0f} MiB")
    if a.check:
        whole = frame.compute(scheduler="synchronous")
        start = time.perf_counter()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", arcfit.ArcfitWarning)
            expected = arcfit.to_frame(arcfit.fit_groups(whole[["x", "y"]], whole.g, RADIUS))
        alone = time.perf_counter() - start
        same = found.dtypes.equals(expected.dtypes) and all(
            np.array_equal(found[c].to_numpy().view(np.uint64), expected[c].to_numpy().view(np.uint64))
            if found[c].dtype == np.float64 else found[c].equals(expected[c])
            for c in found.columns
        )
        print(f"one machine, arcfit.fit_groups and to_frame: {alone:.1f} s; the same table bit for bit: {same}")


if __name__ == "__main__":
    main()
