"""pandas' frames and series as the module's input: their values, nullable
dtypes included, and a missing value named by its row; groups and a
radius a group from a table."""

import io
import warnings

import numpy as np
import pytest

import arcfit
from conftest import arc

# CI installs python3-pandas; elsewhere these skip, saying why.
pandas = pytest.importorskip("pandas", reason="pandas (python3-pandas) is not installed")

POINTS = arc(30, 7.0, (2, 3), 0, 150, noise=0.01, seed=8)
X, Y = POINTS[:, 0].copy(), POINTS[:, 1].copy()
LABELS = np.array(["a"] * 20 + ["b"] * 9 + ["c"])


def quietly(call, *arguments, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        return call(*arguments, **options)



def frame(dtype):
    if dtype == "Int64":
        return pandas.DataFrame({"x": X.round(), "y": Y.round()}).astype(dtype)
    return pandas.DataFrame({"x": X, "y": Y}).astype(dtype)


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: arcfit.fit(frame("float64"), 7.0), lambda: arcfit.fit(POINTS, 7.0)),
        (lambda: arcfit.fit(frame("Float64"), 7.0), lambda: arcfit.fit(POINTS, 7.0)),
        (lambda: arcfit.fit(frame("Float64")["x"], frame("Float64")["y"], 7.0), lambda: arcfit.fit(POINTS, 7.0)),
        (lambda: arcfit.fit(frame("float32"), 7.0), lambda: arcfit.fit(POINTS.astype(np.float32), 7.0)),
        (lambda: arcfit.fit(frame("Int64"), 7.0), lambda: arcfit.fit(POINTS.round(), 7.0)),
        (
            lambda: arcfit.fit(frame("Float64"), 7.0, lines=pandas.Series(np.arange(30) + 2)),
            lambda: arcfit.fit(POINTS, 7.0, lines=np.arange(30) + 2),
        ),
    ],
    ids=["float64", "nullable Float64", "nullable Series x and y", "float32", "nullable Int64", "lines a Series"],
)
def test_pandas_frames_fit_as_their_values(make, expected):
    assert quietly(make) == quietly(expected)


def with_na(dtype, row, column):
    values = frame(dtype)
    values.iloc[row, column] = pandas.NA
    return values


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: arcfit.fit(with_na("Float64", 3, 1), 7.0), r"^points\[3, 1\]: <NA> is a missing value, not a number$"),
        (lambda: arcfit.fit(with_na("Int64", 0, 0), 7.0), r"^points\[0, 0\]: <NA> is a missing value"),
        (lambda: arcfit.fit(X, with_na("Float64", 7, 1)["y"], 7.0), r"^y\[7\]: <NA> is a missing value"),
        (lambda: arcfit.fit([[1.0, 2.0], [None, 3.0]], 7.0), r"^points\[1, 0\]: None is a missing value"),
        (lambda: arcfit.fit(np.array([[1.0, "2"]], dtype=object), 7.0), r"^points\[0, 1\]: '2' is not a number$"),
        (lambda: arcfit.fit(frame("float64") > 0, 7.0), "an array of bool is not one of numbers"),
        (lambda: arcfit.fit((frame("float64") > 0).astype("boolean"), 7.0), r"^points\[0, 0\]: True is not a number$"),
        (lambda: arcfit.fit(frame("float64").assign(y=np.nan), 7.0), r"^points\[0, 1\]: nan is not a finite number$"),
        (
            lambda: arcfit.fit_groups(POINTS, pandas.Series(LABELS).where(np.arange(30) != 6, pandas.NA), 7.0),
            r"^groups\[6\]: <NA> is a missing value, not a label$",
        ),
    ],
)
def test_a_missing_value_in_pandas_is_a_value_error_naming_its_row(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_pandas_groups_and_a_radius_a_group():
    table = pandas.DataFrame({"g": LABELS, "x": X, "y": Y, "r": np.where(LABELS == "b", 7.5, 7.0)})
    by_point = quietly(arcfit.fit_groups, table[["x", "y"]], table["g"], table["r"])
    by_label = quietly(arcfit.fit_groups, table[["x", "y"]], table["g"], table.groupby("g")["r"].first())
    expected = quietly(arcfit.fit_groups, POINTS, LABELS, {"a": 7.0, "b": 7.5, "c": 7.0})
    assert by_point == by_label == expected
    # Labels 0 and 1 and a Series of one radius a point indexed 0 to 29
    # could be read either way.
    numbered = pandas.Series(np.where(LABELS == "a", 0, 1))
    with pytest.raises(ValueError, match="could be either"):
        arcfit.fit_groups(POINTS, numbered.to_numpy(), pandas.Series(np.full(30, 7.0)))
    same = quietly(arcfit.fit_groups, POINTS, numbered, pandas.Series(np.full(30, 7.0)))
    assert same == quietly(arcfit.fit_groups, POINTS, numbered, 7.0)


def test_read_points_go_into_a_frame_and_back():
    points, _ = arcfit.read(io.StringIO("E;N\n0;5\n3;4\n5;0\n4;-3\n"), columns=("E", "N"))
    table = pandas.DataFrame(points, columns=["E", "N"]).astype("Float64")
    assert arcfit.fit(table, 5.0) == arcfit.fit(points, 5.0)
