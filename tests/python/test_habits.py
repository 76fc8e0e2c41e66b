"""The module keeps Python's habits: results that pickle, compare by value
and cannot be changed; warnings through the warnings module; fit(x, y, R);
real numbers for lengths; pandas' frames and nullable dtypes; a radius a
group; and the options' defaults and bounds read from the C API's header."""

import io
import multiprocessing
import re
import subprocess
import sys
import warnings
from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

import arcfit
from conftest import arc, assert_a_fit_error_pickles, assert_every_copy_is_the_result, assert_warns_and_keeps

TOP = Path(__file__).resolve().parents[2]

POINTS = arc(30, 7.0, (2, 3), 0, 150, noise=0.01, seed=8)
X, Y = POINTS[:, 0].copy(), POINTS[:, 1].copy()
RINGS = np.vstack([arc(30, 4.0, (0, 0), 0, 300, noise=0.002, seed=42), arc(24, 4.0, (40, 5), 20, 250, noise=0.002, seed=43)])
# The second circle's short arc draws a warning.
ARC_AND_RING = np.vstack([arc(30, 4.0, (0, 0), 0, 300, noise=0.002, seed=42), arc(16, 4.0, (40, 5), 20, 50, noise=0.002, seed=43)])
LABELS = np.array(["a"] * 20 + ["b"] * 9 + ["c"])


def quietly(call, *arguments, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        return call(*arguments, **options)


def partial():
    with pytest.raises(arcfit.FitError) as raised:
        arcfit.fit(arc(40, 12.5, (40.2, -17.3), 0, 30, noise=0.05), 12.5, max_iterations=1)
    return raised.value.partial


# One result of every kind the module gives.
KINDS = {
    "plain": lambda: arcfit.fit(POINTS, 7.0),
    "with warnings": lambda: quietly(arcfit.fit, POINTS, 14.0),
    "did not converge": partial,
    "reject": lambda: arcfit.fit(RINGS, 4.0, reject=True),
    "second of circles": lambda: quietly(arcfit.fit, RINGS, 4.0, circles=2)[1],
    "a group": lambda: quietly(arcfit.fit_groups, POINTS, LABELS, 7.0)["b"],
    "a group rejecting": lambda: quietly(arcfit.fit_groups, POINTS, LABELS, 7.0, reject=True, min_points=4)["a"],
    "a group not fitted": lambda: quietly(arcfit.fit_groups, POINTS, LABELS, 7.0)["c"],
}


@pytest.mark.parametrize("kind", KINDS)
def test_a_result_pickles_and_copies_as_itself(kind):
    assert_every_copy_is_the_result(KINDS[kind]())


def test_results_differ_by_their_values():
    plain = arcfit.fit(POINTS, 7.0)
    assert plain == arcfit.fit(POINTS.copy(), 7.0)
    assert plain != arcfit.fit(POINTS, 7.5)
    assert plain != arcfit.fit(POINTS[:-1], 7.0)
    assert plain != arcfit.fit(POINTS, 7.0, tolerance=0.5)
    assert plain != arcfit.fit(POINTS, 7.0, reject=True)  # the same centre, another kind
    assert plain != plain.to_dict() and plain != None  # noqa: E711
    with pytest.raises(TypeError):
        hash(plain)


def test_a_fit_error_pickles_with_where_it_stopped():
    with pytest.raises(arcfit.FitError) as raised:
        arcfit.fit(arc(40, 12.5, (40.2, -17.3), 0, 30, noise=0.05), 12.5, max_iterations=1)
    assert assert_a_fit_error_pickles(raised.value).partial is not None
    alone = assert_a_fit_error_pickles(arcfit.FitError("one point", None))
    assert alone.partial is None and str(alone) == "one point"


def test_fits_map_over_a_pool_of_processes():
    work = [(arc(25 + k, 5.0 + k, (k, -k), 0, 200, noise=0.01, seed=k), 5.0 + k) for k in range(6)]
    with multiprocessing.Pool(2) as pool:
        results = pool.starmap(arcfit.fit, work)
        grouped = pool.starmap(quietly, [(arcfit.fit_groups, POINTS, LABELS, 7.0)])
    assert results == [arcfit.fit(p, r) for p, r in work]
    assert [r.centre.tolist() for r in results] != [results[0].centre.tolist()] * 6
    assert grouped == [quietly(arcfit.fit_groups, POINTS, LABELS, 7.0)]


# What sets results apart from their report: each attribute, and what it
# would be set to.
ATTRIBUTES = [
    "centre", "other_centre", "ambiguous", "radius", "points", "iterations", "deviations", "rms",
    "min", "max", "peak_to_valley", "coverage_degrees", "uncertainty", "free_fit", "inliers",
    "suspects", "warnings", "group", "error",
]  # fmt: skip


@pytest.mark.parametrize("name", ATTRIBUTES)
def test_no_attribute_of_a_result_can_be_set_or_deleted(name):
    result = arcfit.fit(RINGS, 4.0, reject=True)
    with pytest.raises(AttributeError):
        setattr(result, name, 1)
    with pytest.raises(AttributeError):
        delattr(result, name)


def test_a_result_s_arrays_are_read_only_and_its_lists_its_own():
    result = quietly(arcfit.fit, RINGS, 4.0, reject=True)
    before = result.to_dict()
    arrays = [result.centre, result.deviations, result.uncertainty, result.free_fit.centre, result.inliers, result.suspects]
    for array in arrays:
        assert not array.flags.writeable
        with pytest.raises(ValueError, match="read-only"):
            array[0] = 0
    with pytest.raises(AttributeError):
        result.new = 1
    result.warnings.append("changed")
    assert "changed" not in result.warnings
    assert result.to_dict() == before
    assert result.centre.tolist() == [before["centre"]["x"], before["centre"]["y"]]


def test_a_group_that_is_not_fitted_has_no_warnings():
    results = quietly(arcfit.fit_groups, POINTS, LABELS, 7.0)
    failed = results["c"]
    assert failed.error.startswith("one point")
    assert failed.warnings == [] and isinstance(failed.warnings, list)
    assert failed.centre is None and failed.radius == 7.0 and failed.points == 1


# Fits the tool warns of, and the phrase of the warning.
WARNED = {
    "the diameter for the radius": (arc(30, 10.0, (7, -3), 0, 200, noise=0.01, seed=5), 20.0, "diameter"),
    "a short arc": (arc(12, 100.0, (5, 5), 10, 25, noise=0.01, seed=3), 100.0, "cover only"),
    "the radius too short": (arc(30, 10.0, (0, 0), 0, 180, noise=0.01, seed=4), 8.0, "less than half the distance"),
}


# The forms of a call, by the path through the package each takes: the
# plain call straight to the C API, compute a tuple of names (the second
# call with it the package's kept one), and the whole path.
CALLED = {
    "plain": lambda points, radius: arcfit.fit(points, radius),
    "compute": lambda points, radius: arcfit.fit(points, radius, compute=("suspects", "free_fit", "statistics")),
    "compute again": lambda points, radius: arcfit.fit(points, radius, compute=("suspects", "free_fit", "statistics")),
    "lists": lambda points, radius: arcfit.fit(points.tolist(), radius),
    "a keyword": lambda points, radius: arcfit.fit(points, radius, tolerance=None),
}


@pytest.mark.parametrize("form", CALLED)
@pytest.mark.parametrize("name", WARNED)
def test_warnings_are_issued_as_arcfit_warnings_and_kept(name, form):
    points, radius, phrase = WARNED[name]
    assert_warns_and_keeps(lambda: CALLED[form](points, radius), __file__, phrase)


def test_a_fit_without_warnings_issues_none():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert arcfit.fit(POINTS, 7.0).warnings == []
    assert issubclass(arcfit.ArcfitWarning, UserWarning) and "ArcfitWarning" in arcfit.__all__


def test_python_dash_w_error_stops_at_the_diameter_for_the_radius():
    code = (
        "import numpy as np, arcfit\n"
        "t = np.radians(np.linspace(0, 200, 30))\n"
        "arcfit.fit(np.column_stack([10 * np.cos(t), 10 * np.sin(t)]), 20.0)\n"
    )
    ran = subprocess.run([sys.executable, "-W", "error", "-c", code], capture_output=True, text=True, check=False)
    assert ran.returncode == 1
    assert "arcfit.ArcfitWarning: " in ran.stderr and "diameter" in ran.stderr


def test_groups_and_circles_warn_naming_theirs():
    with pytest.warns(arcfit.ArcfitWarning) as record:
        results = arcfit.fit_groups(POINTS, LABELS, 14.0)
    said = [str(w.message) for w in record]
    assert said == [f"group {g!r}: {w}" for g, r in results.items() for w in r.warnings] != []
    with pytest.warns(arcfit.ArcfitWarning) as record:
        circles = arcfit.fit(ARC_AND_RING, 4.0, circles=2)
    said = [str(w.message) for w in record]
    assert said == [f"circle {k + 1}: {w}" for k, r in enumerate(circles) for w in r.warnings] != []


# The forms of fit's points and radius, each against fit(points, radius).
FORMS = {
    "points, radius": lambda: arcfit.fit(POINTS, 7.0),
    "x, y, radius": lambda: arcfit.fit(X, Y, 7.0),
    "keywords points, radius": lambda: arcfit.fit(points=POINTS, radius=7.0),
    "keywords x, y, radius": lambda: arcfit.fit(x=X, y=Y, radius=7.0),
    "points, keyword radius": lambda: arcfit.fit(POINTS, radius=7.0),
    "x, y, keyword radius": lambda: arcfit.fit(X, Y, radius=7.0),
    "x, keywords y and radius": lambda: arcfit.fit(X, y=Y, radius=7.0),
    "lists x and y": lambda: arcfit.fit(X.tolist(), Y.tolist(), 7.0),
    "strided x and y": lambda: arcfit.fit(POINTS[:, 0], POINTS[:, 1], 7.0),
    "float32 x, int-valued y": lambda: arcfit.fit(X.astype(np.float32), Y, 7.0),
    "x, y and options": lambda: arcfit.fit(X, Y, 7.0, max_iterations=1, tolerance=0.1),
}


@pytest.mark.parametrize("name", FORMS)
def test_every_form_of_the_arguments_fits_alike(name):
    result = FORMS[name]()
    if name == "float32 x, int-valued y":
        expected = arcfit.fit(np.column_stack([X.astype(np.float32).astype(float), Y]), 7.0)
    elif name == "x, y and options":
        expected = arcfit.fit(POINTS, 7.0, max_iterations=1, tolerance=0.1)
    else:
        expected = arcfit.fit(POINTS, 7.0)
    assert result == expected


def test_x_y_take_every_option():
    assert arcfit.fit(X, Y, 7.0, reject=True, band=0.05) == arcfit.fit(POINTS, 7.0, reject=True, band=0.05)
    lines = np.arange(len(X)) + 10
    assert arcfit.fit(X, Y, 7.0, lines=lines) == arcfit.fit(POINTS, 7.0, lines=lines)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: arcfit.fit(POINTS), TypeError, r"^fit\(\) missing the radius$"),
        (lambda: arcfit.fit(X, Y), TypeError, "missing the radius"),
        (lambda: arcfit.fit(POINTS, None), TypeError, "missing the radius"),
        (lambda: arcfit.fit(POINTS, 7.0, radius=7.0), TypeError, "multiple values for argument 'radius'"),
        (lambda: arcfit.fit(X, Y, 7.0, x=X), TypeError, "multiple values for argument 'x'"),
        (lambda: arcfit.fit(POINTS, 7.0, x=X), TypeError, "points, or x and y, not both"),
        (lambda: arcfit.fit(x=X, radius=7.0), TypeError, "both x and y"),
        (lambda: arcfit.fit(radius=7.0), TypeError, "both x and y"),
        (lambda: arcfit.fit(X, Y, 7.0, 1), TypeError, r"not 4 arguments by position"),
        (lambda: arcfit.fit(X, Y[:-1], 7.0), ValueError, r"^x and y: 30 and 29 values are not one of each a point$"),
        (lambda: arcfit.fit(POINTS, Y, 7.0), ValueError, r"^x: an array of shape \(30, 2\) is not one value a point$"),
        (lambda: arcfit.fit(X, np.where(np.arange(30) == 4, np.nan, Y), 7.0), ValueError, r"^y\[4\]: nan is not a finite number$"),
        (lambda: arcfit.fit(np.where(np.arange(30) == 2, -np.inf, X), Y, 7.0), ValueError, r"^x\[2\]: -inf is not"),
        (lambda: arcfit.fit(X[:0], Y[:0], 7.0), ValueError, "^no points in the array$"),
        (lambda: arcfit.fit(X.astype(str), Y, 7.0), ValueError, "x: an array of <U"),
    ],
)
def test_what_is_no_form_of_the_arguments_says_so(call, error, message):
    with pytest.raises(error, match=message):
        call()


# Values that are no real number, for every length the module takes.
NOT_REAL = ["12.5", b"7", True, np.bool_(True), Decimal("7"), 7 + 0j, [7.0], object()]
LENGTHS = {
    "fit's radius": lambda r: arcfit.fit(POINTS, r),
    "fit(x, y)'s radius": lambda r: arcfit.fit(X, Y, r),
    "band": lambda r: arcfit.fit(POINTS, 7.0, reject=True, band=r),
    "tolerance": lambda r: arcfit.fit(POINTS, 7.0, tolerance=r),
    "fit_groups's radius": lambda r: arcfit.fit_groups(POINTS, LABELS, r),
    "a group's radius": lambda r: arcfit.fit_groups(POINTS, LABELS, {"a": 7.0, "b": r, "c": 7.0}),
    "two_points's radius": lambda r: arcfit.two_points((0, 0), (1, 0), r),
    "step's radius": lambda r: arcfit.step(POINTS, r, (2, 3)),
    "step_geometric's radius": lambda r: arcfit.step_geometric(POINTS, r, (2, 3)),
}


@pytest.mark.parametrize("length", LENGTHS)
@pytest.mark.parametrize("value", NOT_REAL, ids=repr)
def test_a_length_that_is_no_real_number_is_a_type_error(length, value):
    if isinstance(value, list) and length in ("fit's radius", "fit_groups's radius"):
        pytest.skip("a list there is y (fit(x, y) then lacks a radius) or one radius a point")
    with pytest.raises(TypeError, match="is not a real number"):
        LENGTHS[length](value)


@pytest.mark.parametrize(
    "radius", [np.float32(7.0), np.float64(7.0), np.int64(7), 7, Fraction(7, 1), np.array(7.0)], ids=repr
)
def test_every_kind_of_real_number_is_a_radius(radius):
    assert arcfit.fit(POINTS, radius) == arcfit.fit(POINTS, 7.0)


# A radius a group, each form against the groups fitted one by one.
RADII = {
    "one for all": (7.0, {"a": 7.0, "b": 7.0, "c": 7.0}),
    "a mapping": ({"a": 7.0, "b": 7.5, "c": 2, "other": 1.0}, {"a": 7.0, "b": 7.5, "c": 2.0}),
    "one a point, an array": (np.where(LABELS == "b", 7.5, 7.0), {"a": 7.0, "b": 7.5, "c": 7.0}),
    "one a point, a list": (np.where(LABELS == "a", 6.5, 7.0).tolist(), {"a": 6.5, "b": 7.0, "c": 7.0}),
}


def each_alone(points, labels, radii):
    """Each group fitted by fit() on its own points, as the tool's groups
    are (the group's name first in its object)."""
    expected = {}
    for label, radius in radii.items():
        mine = labels == label
        if np.count_nonzero(mine) < 2:
            continue
        alone = quietly(arcfit.fit, points[mine], radius, lines=np.flatnonzero(mine) + 1)
        expected[label] = {"group": label, **alone.to_dict()}
    return expected


@pytest.mark.parametrize("name", RADII)
def test_a_radius_a_group(name):
    given, radii = RADII[name]
    results = quietly(arcfit.fit_groups, POINTS, LABELS, given)
    assert {g: r.radius for g, r in results.items()} == radii
    for label, expected in each_alone(POINTS, LABELS, radii).items():
        assert results[label].to_dict() == expected


@pytest.mark.parametrize(
    "radius, message",
    [
        ({"a": 7.0, "c": 7.0}, r"^radius: no radius for group 'b'$"),
        ({"a": 7.0, "b": -1.0, "c": 7.0}, r"^radius of group 'b': '-1' is not a positive finite number$"),
        (np.where(np.arange(30) == 25, 7.5, 7.0), r"^radius: group 'b' has more than one radius \(7.0 and 7.5 at point 25\)$"),
        (np.full(29, 7.0), r"^radius: an array of shape \(29,\) is not one radius a point \(30\)$"),
        (np.where(np.arange(30) == 3, np.nan, 7.0), r"^radius\[3\]: 'nan' is not a positive finite number$"),
        ([7.0] * 29 + [None], r"^radius\[29\]: None is a missing value, not a number$"),
    ],
)
def test_a_radius_a_group_that_cannot_be_is_a_value_error(radius, message):
    with pytest.raises(ValueError, match=message):
        arcfit.fit_groups(POINTS, LABELS, radius)


@pytest.mark.parametrize(
    "groups, message",
    [
        (["a", "b", None, "a", None], r"^groups\[2\]: None is a missing value, not a label$"),
        ([1.0, np.nan, 1.0, 2.0, 2.0], r"^groups\[1\]: nan is a missing value"),
        (np.array([1.0, 2.0, 2.0, np.nan, 1.0]), r"^groups\[3\]: nan is a missing value"),
        (np.array(["a", None, "a", "a", "a"], dtype=object), r"^groups\[1\]: None"),
    ],
)
def test_a_missing_label_is_a_value_error_naming_the_first(groups, message):
    with pytest.raises(ValueError, match=message):
        arcfit.fit_groups(arc(5, 4.0), groups, 4.0)


# The macros of fit.h, read from the header itself.
def header_macros():
    text = (TOP / "include" / "arcfit" / "fit.h").read_text()
    found = re.findall(r"^#define ARCFIT_(\w+?)_(DEFAULT|MOST|FEWEST|ALL) \(?(-?\d+)\)?", text, re.M)
    return {f"{name}_{kind}".lower(): int(value) for name, kind, value in found}


def test_every_default_and_bound_is_the_c_api_s():
    macros = header_macros()
    assert macros and arcfit._arcfit.limits == macros
    import inspect

    for function in (arcfit.fit, arcfit.fit_groups):
        assert inspect.signature(function).parameters["max_iterations"].default == macros["max_iterations_default"]
    for bound in ("max_iterations_most", "min_points_most", "circles_most", "threads_most"):
        text = Path(arcfit.__file__).read_text()
        assert str(macros[bound]) not in text, f"{bound} written again in the package"
    most = macros["max_iterations_most"]
    with pytest.raises(ValueError, match=f"not in range 1 to {most}$"):
        arcfit.fit(POINTS, 7.0, max_iterations=most + 1)
    with pytest.raises(ValueError, match=f"in the range 1 to {macros['threads_most']}$"):
        arcfit.fit_groups(POINTS, LABELS, 7.0, threads=macros["threads_most"] + 1)
    fewest = macros["min_points_fewest"]
    with pytest.raises(ValueError, match=f"not in range {fewest} to {macros['min_points_most']}$"):
        arcfit.fit(POINTS, 7.0, reject=True, min_points=fewest - 1)


def test_the_consensus_defaults_are_the_c_api_s():
    macros = header_macros()
    given = arcfit.fit(RINGS, 4.0, reject=True, seed=macros["seed_default"], min_points=macros["min_points_default"])
    assert given == arcfit.fit(RINGS, 4.0, reject=True)


def test_the_warnings_of_several_circles_are_the_caller_s():
    with pytest.warns(arcfit.ArcfitWarning) as record:
        arcfit.fit(ARC_AND_RING, 4.0, circles=2)
    assert record and all(w.filename == __file__ for w in record)
    assert all(str(w.message).startswith("circle 2: ") for w in record)


class Subclass(np.ndarray):
    pass


def read_only(points):
    points = points.copy()
    points.setflags(write=False)
    return points


def unaligned(points):
    return np.frombuffer(b"\0" + points.tobytes(), dtype=np.float64, offset=1).reshape(points.shape)


# Arrays that the plain call takes as they are, or leaves to the whole
# path to convert; each gives the fit of the same numbers as lists.
ARRAYS = {
    "C order": lambda p: p,
    "Fortran order": np.asfortranarray,
    "columns apart": lambda p: np.column_stack([p[:, 0], np.zeros(len(p)), p[:, 1]])[:, ::2],
    "every other row": lambda p: np.repeat(p, 2, axis=0)[::2],
    "read-only": read_only,
    "unaligned": unaligned,
    "big-endian": lambda p: p.astype(">f8"),
    "a subclass": lambda p: p.view(Subclass),
}
RADIUS_FORMS = {"float": 7.0, "int": 7, "numpy float64": np.float64(7.0), "numpy float32": np.float32(7.0)}


@pytest.mark.parametrize("radius", RADIUS_FORMS)
@pytest.mark.parametrize("array", ARRAYS)
def test_every_array_and_radius_give_the_fit_of_their_numbers(array, radius):
    given = ARRAYS[array](POINTS)
    result = arcfit.fit(given, RADIUS_FORMS[radius])
    spelled = arcfit.fit(POINTS.tolist(), 7)
    assert result == spelled and result.to_dict() == spelled.to_dict()
    assert result.deviations.tobytes() == spelled.deviations.tobytes()
    assert result.centre.tobytes() == spelled.centre.tobytes() and not result.centre.flags.writeable
    alone = arcfit.fit(given, RADIUS_FORMS[radius], compute=())
    assert alone.centre.tobytes() == spelled.centre.tobytes() and alone.rms is None


def with_value(index, value):
    points = POINTS.copy()
    points[index] = value
    return points


# Calls the C API or the package refuses, whichever path they take.
REFUSED = {
    "a NaN": (with_value((3, 1), np.nan), 7.0, {}),
    "an infinity": (with_value((0, 0), -np.inf), 7.0, {}),
    "a NaN asked for the centre alone": (with_value((29, 0), np.nan), 7.0, {"compute": ()}),
    "a radius of zero": (POINTS, 0.0, {}),
    "a negative radius": (POINTS, -7.0, {}),
    "an infinite radius": (POINTS, np.inf, {}),
    "a NaN radius": (POINTS, np.nan, {}),
    "three columns": (np.column_stack([POINTS, POINTS[:, 0]]), 7.0, {}),
    "a name compute does not know": (POINTS, 7.0, {"compute": ("statistics", "x")}),
}


@pytest.mark.parametrize("name", REFUSED)
def test_a_refused_call_is_refused_alike_on_every_path(name):
    points, radius, options = REFUSED[name]
    messages = set()
    for given in (points, points.tolist(), np.asfortranarray(points)):
        with pytest.raises(ValueError) as raised:
            arcfit.fit(given, radius, **options)
        messages.add(str(raised.value))
    assert len(messages) == 1, messages


def test_the_plain_call_and_the_same_call_spelled_out_are_one_fit():
    # fit(points, radius) on float64 goes straight to the C API; every other
    # form through the package's checks: the same fit, and the consensus
    # options at the API's defaults are no consensus options given.
    macros = header_macros()
    plain = arcfit.fit(POINTS, 7.0)
    spelled = arcfit.fit(
        POINTS.tolist(), 7, lines=np.arange(1, 31), max_iterations=macros["max_iterations_default"],
        tolerance=0, seed=macros["seed_default"], min_points=macros["min_points_default"],
    )
    assert spelled == plain and spelled.to_dict() == plain.to_dict()
    assert plain.centre is plain.centre and plain.inliers is None
