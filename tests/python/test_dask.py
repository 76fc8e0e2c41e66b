"""arcfit.dask.fit_groups on a cluster of two worker processes against
arcfit.fit_groups on one machine: the same table, bit for bit, however the
groups lie in the partitions; its errors; and arcfit.to_frame, the table
both give, against the Results it is made of."""

import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import arcfit
from conftest import arc

pandas = pytest.importorskip("pandas", reason="pandas (python3-pandas) is not installed")
dask = pytest.importorskip("dask", reason="dask (python3-dask) is not installed")
dd = pytest.importorskip("dask.dataframe", reason="dask (python3-dask) is not installed")
distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed")
import arcfit.dask  # noqa: E402  (after the skips: it needs dask)

RADIUS = 4.0


@pytest.fixture(scope="module")
def client():
    """One cluster for the module: two worker processes of one thread,
    so that tasks run in other processes than the caller's."""
    with distributed.LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        yield client


def quietly(call, *arguments, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        return call(*arguments, **options)


def features():
    """Six features, some fitted, some with warnings, one with a point off
    its circle, two that cannot be fitted (one point; a point measured
    twice)."""
    rng = np.random.default_rng(71)
    parts = [
        ("bore 2", arc(40, RADIUS, (0, 0), 0, 330, noise=0.001, seed=72)),
        ("bore 1", arc(25, RADIUS, (20, 3), 10, 200, noise=0.002, seed=73)),
        ("stray", np.array([[50.0, 50.0]])),
        ("bore 3", np.vstack([arc(30, RADIUS, (-15, 8), 0, 270, noise=0.001, seed=74), rng.uniform(-20, -10, (6, 2)) + (0, 8)])),
        ("twice", np.array([[1.0, 1.0], [1.0, 1.0]])),
        ("short", arc(12, 2 * RADIUS, (5, -30), 0, 20, noise=0.01, seed=75)),
    ]
    labels = np.concatenate([[name] * len(p) for name, p in parts])
    points = np.vstack([p for _, p in parts])
    points[12] *= 1 + 0.02 / np.hypot(*points[12])  # a hit in "bore 2", named by its line
    return pandas.DataFrame({"id": np.arange(len(labels)), "x": points[:, 0], "y": points[:, 1], "feature": labels})


TABLE = features()
SHUFFLED = TABLE.sample(frac=1, random_state=5).reset_index(drop=True)
MAPPING = {"bore 1": 4.0, "bore 2": 4.0, "bore 3": 4.0, "stray": 1.0, "twice": 3.0, "short": 8.0, "unused": 1.0}


def many_groups(count, size):
    """count contiguous groups of size points each, labelled by integers
    not in order of appearance."""
    rows = []
    for k in range(count):
        points = arc(size, 2.5, (10.0 * k, -3.0 * k), 15 * k, 15 * k + 200, noise=0.002, seed=100 + k)
        rows.append(pandas.DataFrame({"x": points[:, 0], "y": points[:, 1], "g": 1000 - 7 * k}))
    return pandas.concat(rows, ignore_index=True)


CONTIGUOUS = many_groups(20, 13)


def apart():
    """"bore 1" in two partitions with another between them, and empty
    partitions before, between and after."""
    of = {name: TABLE[TABLE.feature == name] for name in TABLE.feature.unique()}
    rest = TABLE[~TABLE.feature.isin(["bore 1", "bore 2"])]
    table = pandas.concat([of["bore 1"].iloc[:10], of["bore 2"], of["bore 1"].iloc[10:], rest], ignore_index=True)
    return table, [0, 10, 0, 40, 0, 15 + len(rest), 0]


APART, APART_SIZES = apart()


def assert_same_bits(found, expected):
    """The same columns, dtypes and values, floats by their bits (a
    negative zero and a NaN's payload count)."""
    assert list(found.columns) == list(expected.columns)
    assert found.dtypes.to_dict() == expected.dtypes.to_dict()
    assert found.index.equals(expected.index)
    for name in expected.columns:
        a, b = found[name], expected[name]
        if a.dtype == np.float64:
            assert np.array_equal(a.to_numpy().view(np.uint64), b.to_numpy().view(np.uint64)), name
        else:
            pandas.testing.assert_series_equal(a, b, check_exact=True)


def partitioned(table, count):
    return dd.from_pandas(table, npartitions=count, sort=False)


def by_rows(table, sizes):
    """The table cut into partitions of these numbers of rows (0 too)."""
    cuts = np.cumsum([0, *sizes])
    assert cuts[-1] == len(table)
    parts = [table.iloc[a:b] for a, b in zip(cuts[:-1], cuts[1:])]
    return dd.from_delayed([dask.delayed(p) for p in parts], meta=table.iloc[:0])


CASES = [
    # name, pandas table, how it is partitioned, group column, radius, options
    ("rows in feature order, cut through features", TABLE, lambda t: partitioned(t, 4), "feature", RADIUS, {}),
    ("every feature over every partition", SHUFFLED, lambda t: partitioned(t, 5), "feature", RADIUS, {}),
    ("one partition", SHUFFLED, lambda t: partitioned(t, 1), "feature", RADIUS, {}),
    ("a radius a group, from a mapping", SHUFFLED, lambda t: partitioned(t, 3), "feature", MAPPING, {}),
    ("a radius a group, from a Series", TABLE, lambda t: partitioned(t, 6), "feature", pandas.Series(MAPPING), {}),
    ("empty partitions and a group in two apart", APART, lambda t: by_rows(t, APART_SIZES), "feature", RADIUS, {}),
    ("consensus with options", SHUFFLED, lambda t: partitioned(t, 4), "feature", RADIUS, {"reject": True, "band": 0.01, "seed": 5, "min_points": 4}),
    ("a tolerance and few iterations, on two threads", TABLE, lambda t: partitioned(t, 3), "feature", RADIUS, {"tolerance": 1e-3, "max_iterations": 3, "threads": 2}),
    ("integer labels, contiguous groups cut by partitions", CONTIGUOUS, lambda t: partitioned(t, 7), "g", 2.5, {}),
    ("integer labels as the sorted index", CONTIGUOUS.sort_values("g", kind="stable"), lambda t: dd.from_pandas(t.set_index("g"), npartitions=4), "g", 2.5, {}),
]


@pytest.mark.parametrize("name, table, cut, group, radius, options", CASES, ids=[c[0] for c in CASES])
def test_the_cluster_gives_fit_groups_table_bit_for_bit(client, name, table, cut, group, radius, options):
    frame = cut(table)
    with warnings.catch_warnings(record=True) as seen_here:
        warnings.simplefilter("always")
        expected = arcfit.to_frame(arcfit.fit_groups(table[["x", "y"]], table[group], radius, **options))
    with warnings.catch_warnings(record=True) as seen_there:
        warnings.simplefilter("always")
        found = arcfit.dask.fit_groups(frame, x="x", y="y", group=group, radius=radius, **options)
    assert_same_bits(found, expected)
    assert [(w.category, str(w.message)) for w in seen_there] == [(w.category, str(w.message)) for w in seen_here]
    assert found.error.notna().any() or group == "g"
