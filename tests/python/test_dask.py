"""arcfit.dask.fit_groups on a cluster of two worker processes against
arcfit.fit_groups on one machine: the same table, bit for bit, however the
groups lie in the partitions; its errors; and arcfit.to_frame, the table
both give, against the Results it is made of."""

import inspect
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
    ("categorical labels", SHUFFLED.assign(feature=SHUFFLED.feature.astype("category")), lambda t: partitioned(t, 5), "feature", RADIUS, {}),
    ("float32 and nullable Float64 coordinates", CONTIGUOUS.astype({"x": "float32", "y": "Float64"}), lambda t: partitioned(t, 6), "g", 2.5, {}),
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


def test_labels_whose_dtype_only_all_partitions_decide(client):
    # An object column of whole numbers, one beyond int64 in the last
    # partition: pandas makes uint64 of all of them, int64 of the others.
    table = CONTIGUOUS.assign(g=CONTIGUOUS.g.astype(object))
    table.loc[table.g == table.g.iloc[-1], "g"] = 2**63
    expected = quietly(lambda: arcfit.to_frame(arcfit.fit_groups(table[["x", "y"]], table.g, 2.5)))
    found = quietly(arcfit.dask.fit_groups, partitioned(table, 3), x="x", y="y", group="g", radius=2.5)
    assert expected.group.dtype == np.uint64
    assert_same_bits(found, expected)


def with_missing(table, row, value):
    table = table.copy()
    table["feature"] = table.feature.astype(object)
    table.loc[row, "feature"] = value
    return table


ERRORS = [
    # name, call, exception, text it holds (None: fit_groups' own message for the same)
    ("a pandas frame", lambda: arcfit.dask.fit_groups(TABLE, x="x", y="y", group="feature", radius=4), TypeError, "not a Dask DataFrame"),
    ("no such column", lambda: arcfit.dask.fit_groups(partitioned(TABLE, 2), x="x", y="z", group="feature", radius=4), ValueError, "y: no column 'z' in the frame"),
    ("no such group column", lambda: arcfit.dask.fit_groups(partitioned(TABLE, 2), x="x", y="y", group="bore", radius=4), ValueError, "group: no column 'bore'"),
    ("a missing label, named by its row in the frame", lambda: arcfit.dask.fit_groups(partitioned(with_missing(TABLE, 100, None), 3), x="x", y="y", group="feature", radius=4), ValueError, "feature[100]: None is a missing value, not a label"),
    ("a NaN label", lambda: arcfit.dask.fit_groups(partitioned(with_missing(TABLE, 70, float("nan")), 4), x="x", y="y", group="feature", radius=4), ValueError, "feature[70]: nan is a missing value"),
    ("a group without a radius", lambda: arcfit.dask.fit_groups(partitioned(TABLE, 3), x="x", y="y", group="feature", radius={"bore 1": 4}), ValueError, "radius: no radius for group 'bore 2'"),
    ("a radius of text", lambda: arcfit.dask.fit_groups(partitioned(TABLE, 3), x="x", y="y", group="feature", radius="4"), TypeError, "radius: a str is neither a number"),
    ("a radius a point", lambda: arcfit.dask.fit_groups(partitioned(TABLE, 3), x="x", y="y", group="feature", radius=np.full(len(TABLE), 4.0)), TypeError, "radius: a ndarray"),
    ("a radius refused", lambda: arcfit.dask.fit_groups(partitioned(TABLE, 3), x="x", y="y", group="feature", radius={**MAPPING, "short": -1}), ValueError, "radius of group 'short'"),
    ("lines", lambda: arcfit.dask.fit_groups(partitioned(TABLE, 3), x="x", y="y", group="feature", radius=4, lines=None), TypeError, "lines: the points are numbered by their row"),
    ("no rows", lambda: arcfit.dask.fit_groups(partitioned(TABLE.iloc[:0], 1), x="x", y="y", group="feature", radius=4), ValueError, "no points in the frame"),
]

# Options that fit_groups refuses: the same exception and message.
REFUSED = [{"band": 0.1}, {"seed": -1}, {"threads": 0}, {"max_iterations": "many"}, {"tolerance": "0.1"}, {"weight": 2}]


@pytest.mark.parametrize("name, call, kind, text", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_name_what_is_wrong(client, name, call, kind, text):
    with pytest.raises(kind) as raised:
        call()
    assert text in str(raised.value)


@pytest.mark.parametrize("options", REFUSED, ids=[next(iter(o)) for o in REFUSED])
def test_options_are_refused_as_fit_groups_refuses_them(client, options):
    with pytest.raises(Exception) as here:
        arcfit.fit_groups(TABLE[["x", "y"]], TABLE.feature, RADIUS, **options)
    with pytest.raises(type(here.value)) as there:
        arcfit.dask.fit_groups(partitioned(TABLE, 2), x="x", y="y", group="feature", radius=RADIUS, **options)
    assert str(there.value) == str(here.value)


def test_without_dask_the_import_says_what_to_install():
    code = "import sys; sys.modules['dask'] = None\ntry:\n import arcfit.dask\nexcept ImportError as e:\n print(e)"
    ran = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ, check=True)
    assert "arcfit.dask needs dask" in ran.stdout and "python3-dask" in ran.stdout


def expected_row(result):
    """A Result's values as the table's columns should hold them."""
    nan = float("nan")
    pair = lambda p: (nan, nan) if p is None else tuple(p)  # noqa: E731
    free = result.free_fit
    free_values = (nan,) * 5 if free is None else (*free.centre, free.radius, free.rms, nan if free.uncertainty is None else free.uncertainty)
    inliers = None if result.error is not None or result.inliers is None else int(result.inliers.sum())
    return {
        "group": result.group, "points": result.points, "radius": result.radius,
        **dict(zip(("centre_x", "centre_y"), pair(result.centre))),
        "iterations": pandas.NA if result.iterations is None else result.iterations,
        **{k: nan if getattr(result, k) is None else getattr(result, k) for k in ("rms", "min", "max", "peak_to_valley", "coverage_degrees")},
        **dict(zip(("uncertainty_x", "uncertainty_y"), pair(result.uncertainty))),
        **dict(zip(("free_centre_x", "free_centre_y", "free_radius", "free_rms", "free_uncertainty"), free_values)),
        **dict(zip(("other_centre_x", "other_centre_y"), pair(result.other_centre))),
        "ambiguous": pandas.NA if result.ambiguous is None else result.ambiguous,
        "inliers": pandas.NA if inliers is None else inliers,
        "suspects": [] if result.suspects is None else list(result.suspects),
        "warnings": result.warnings,
        "error": result.error,
    }


@pytest.mark.parametrize("reject", [False, True], ids=["plain", "reject"])
def test_to_frame_holds_each_result_s_values(reject):
    found = quietly(arcfit.fit_groups, SHUFFLED[["x", "y"]], SHUFFLED.feature, RADIUS, reject=reject)
    table = arcfit.to_frame(found)
    assert table.dtypes.astype(str).tolist() == [
        "object", "int64", *["float64"] * 3, "Int64", *["float64"] * 14, "boolean", "Int64", "object", "object", "object"
    ]
    assert table.group.tolist() == list(found)
    for row, result in zip(table.to_dict("records"), found.values()):
        expected = expected_row(result)
        assert list(row) == list(expected)
        for name, value in expected.items():
            same = (value is pandas.NA and row[name] is pandas.NA) or (isinstance(value, float) and np.isnan(value) and np.isnan(row[name])) or row[name] == value
            assert same, (result.group, name, row[name], value)
    assert (table.inliers.notna() == (table.error.isna() & reject)).all()


def test_to_frame_of_circles_and_of_nothing():
    points = np.vstack([arc(20, 1.0, (0, 0), 0, 360), arc(20, 1.0, (5, 0), 0, 360)])
    circles = quietly(arcfit.fit, points, 1.0, circles="all")
    table = arcfit.to_frame(circles)
    assert table.group.isna().all() and table.centre_x.round(9).tolist() == [c.centre[0].round(9) for c in circles]
    assert len(arcfit.to_frame({})) == 0 and list(arcfit.to_frame([]).columns) == list(table.columns)


def test_the_docstrings_run_and_are_numpydoc():
    import doctest

    import arcfit._table

    for module in (arcfit.dask, arcfit._table):
        failed, tried = doctest.testmod(module)
        assert tried > 0 and failed == 0, module.__name__
    for function in (arcfit.dask.fit_groups, arcfit.to_frame):
        doc = inspect.getdoc(function)
        for section in ("Parameters", "Returns", "Raises", "Examples"):
            assert f"\n{section}\n{'-' * len(section)}\n" in doc, f"{function.__name__}: {section}"
