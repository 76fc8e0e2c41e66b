"""arcfit.fit against the tool: the same points give the same --json object,
deviations and warnings, whatever form the array has; and every way a call
can fail."""

import warnings

import numpy as np
import pytest

import arcfit
from conftest import arc, longest_wait_beside, write_points

# Points that take each path of the fit: noise, a short arc, two points,
# a radius too short, symmetric points, survey coordinates, and the
# options.
CASES = {
    "noisy arc": (arc(40, 12.5, (40.2, -17.3), noise=0.003), 12.5, {}),
    "full circle": (arc(200, 3.0, (1, 2), 0, 359, noise=0.01, seed=2), 3.0, {}),
    "short arc": (arc(12, 100.0, (5, 5), 10, 25, noise=0.01, seed=3), 100.0, {}),
    "three points": (np.array([[0.0, 1.0], [1.0, 0.0], [2.0, 1.0]]), 1.0, {}),
    "two points a diameter apart": (np.array([[0.0, 0.0], [2.0, 0.0]]), 1.0, {}),
    "two points, the other centre": (np.array([[0.0, 0.0], [1.0, 0.0]]), 1.0, {}),
    "radius too short": (arc(30, 10.0, (0, 0), 0, 180, noise=0.01, seed=4), 8.0, {}),
    "the diameter for the radius": (arc(30, 10.0, (7, -3), 0, 200, noise=0.01, seed=5), 20.0, {}),
    "half the radius": (arc(30, 10.0, (7, -3), 0, 300, noise=0.01, seed=5), 5.5, {}),
    "survey coordinates": (
        arc(16, 250.0, (589634.2898, 6102345.7711), 30, 73, noise=1e-4, seed=6),
        250.0,
        {},
    ),
    "micrometres": (arc(25, 2e-6, (1e-5, 3e-5), 0, 90, noise=1e-10, seed=7), 2e-6, {}),
    "tolerance": (arc(40, 12.5, (40.2, -17.3), noise=0.003), 12.5, {"tolerance": 0.5}),
    "max_iterations": (arc(40, 12.5, (40.2, -17.3), noise=0.003), 12.5, {"max_iterations": 1}),
}

TOOL_OPTIONS = {"tolerance": "--tolerance", "max_iterations": "--max-iterations"}


def tool_arguments(radius, options):
    arguments = ["--radius", repr(float(radius))]
    for name, value in options.items():
        arguments += [TOOL_OPTIONS[name], repr(value)]
    return arguments


def warnings_of(stderr):
    return [line.removeprefix("arcfit: warning: ") for line in stderr.splitlines()]


@pytest.mark.parametrize("name", CASES)
def test_the_tool_s_json_deviations_and_warnings(name, tool, tmp_path):
    points, radius, options = CASES[name]
    path = write_points(tmp_path / "points.csv", points)
    expected, stderr = tool.json(*tool_arguments(radius, options), "--residuals", path)
    result = arcfit.fit(points, radius, **options)

    residuals = expected.pop("residuals")
    assert result.to_dict() == expected
    assert result.warnings == expected["warnings"] == warnings_of(stderr)
    np.testing.assert_array_equal(result.deviations, [r["deviation"] for r in residuals])

    # The attributes are the same numbers as the object's members.
    assert result.centre.tolist() == [expected["centre"]["x"], expected["centre"]["y"]]
    assert result.radius == expected["radius"]
    assert result.points == expected["points"] == len(points)
    assert result.iterations == expected["iterations"]
    deviation = expected["deviation"]
    assert (result.rms, result.min, result.max, result.peak_to_valley) == (
        deviation["rms"],
        deviation["min"],
        deviation["max"],
        deviation["peak_to_valley"],
    )
    assert result.coverage_degrees == expected["angular_coverage_degrees"]
    assert result.ambiguous == expected["ambiguous"]
    u = expected["standard_uncertainty"]
    if u is None:
        assert result.uncertainty is None
    else:
        assert result.uncertainty.tolist() == [u["x"], u["y"]]
    other = expected["other_centre"]
    if other is None:
        assert result.other_centre is None
    else:
        assert result.other_centre.tolist() == [other["x"], other["y"]]
    free = expected["free_fit"]
    if free is None:
        assert result.free_fit is None
    else:
        f = result.free_fit
        assert f.centre.tolist() == [free["centre"]["x"], free["centre"]["y"]]
        assert (f.radius, f.rms) == (free["radius"], free["rms"])
        u = free["standard_uncertainty"]
        assert f.uncertainty == (None if u is None else u["radius"])
    assert result.inliers is None
    assert result.suspects.tolist() == []


def test_the_table_reaches_the_warnings_and_the_other_centre():
    # Otherwise the comparisons above would prove less than they seem to.
    results = {name: arcfit.fit(p, r, **o) for name, (p, r, o) in CASES.items()}
    said = " ".join(w for r in results.values() for w in r.warnings)
    for phrase in ("cover only", "ambiguous", "less than half the distance", "twice", "about half"):
        assert phrase in said
    assert results["two points, the other centre"].other_centre is not None
    assert results["three points"].free_fit.uncertainty is None
    assert results["two points a diameter apart"].free_fit is None
    for option in ("max_iterations", "tolerance"):
        assert results[option].iterations < results["noisy arc"].iterations


BASE = arc(31, 7.0, (2, 3), 0, 150, noise=0.01, seed=8)
WIDE = np.zeros((31, 5))
WIDE[:, 1], WIDE[:, 3] = BASE[:, 0], BASE[:, 1]
INTEGERS = np.array([[0, 5], [3, 4], [5, 0], [4, -3], [0, -5], [-3, -4]])

# Each form against the same values as a C-ordered float64 array.
FORMS = {
    "Fortran order": (np.asfortranarray(BASE), BASE),
    "every other column of a wider array": (WIDE[:, 1::2], BASE),
    "every other row": (np.repeat(BASE, 2, axis=0)[::2], BASE),
    "rows reversed": (BASE[::-1], BASE[::-1].copy()),
    "a list of tuples": ([tuple(p) for p in BASE], BASE),
    "float32": (BASE.astype(np.float32), BASE.astype(np.float32).astype(np.float64)),
    "int64": (INTEGERS, INTEGERS.astype(np.float64)),
    "int32, Fortran order": (np.asfortranarray(INTEGERS, dtype=np.int32), INTEGERS.astype(float)),
    "uint16 (shifted)": ((INTEGERS + 10).astype(np.uint16), INTEGERS + 10.0),
}


@pytest.mark.parametrize("name", FORMS)
def test_every_form_of_array_fits_as_its_values(name):
    given, values = FORMS[name]
    radius = 5.0 if len(values) == len(INTEGERS) else 7.0
    expected = arcfit.fit(np.ascontiguousarray(values, dtype=np.float64), radius)
    result = arcfit.fit(given, radius)
    assert result.to_dict() == expected.to_dict()
    np.testing.assert_array_equal(result.deviations, expected.deviations)


def test_the_caller_s_array_is_left_as_it_was():
    points = BASE.copy()
    arcfit.fit(points, 7.0)
    np.testing.assert_array_equal(points, BASE)


def with_bad(row, column, value):
    points = BASE.copy()
    points[row, column] = value
    return points


@pytest.mark.parametrize(
    "points, radius, options, message",
    [
        (np.zeros(4), 1.0, {}, r"points: an array of shape \(4,\) is not N x 2"),
        (np.zeros((4, 3)), 1.0, {}, r"shape \(4, 3\) is not N x 2"),
        (np.zeros((2, 2, 2)), 1.0, {}, r"shape \(2, 2, 2\)"),
        (np.zeros((0, 2)), 1.0, {}, "no points in the array"),
        (np.zeros((0, 3)), 1.0, {}, r"shape \(0, 3\)"),
        ([[1, 2], [3]], 1.0, {}, ""),  # ragged: numpy's own message
        (np.ones((3, 2), dtype=complex), 1.0, {}, "complex128 is not one of numbers"),
        (np.array([["1", "2"]]), 1.0, {}, "<U1 is not one of numbers"),
        (np.ones((3, 2), dtype=bool), 1.0, {}, "bool is not one of numbers"),
        (with_bad(0, 0, np.nan), 7.0, {}, r"^points\[0, 0\]: nan is not a finite number$"),
        (with_bad(5, 1, np.inf), 7.0, {}, r"^points\[5, 1\]: inf is not a finite number$"),
        (with_bad(30, 0, -np.inf), 7.0, {}, r"^points\[30, 0\]: -inf is not"),
        (BASE, 0.0, {}, r"^radius: '0' is not a positive finite number$"),
        (BASE, -7, {}, r"^radius: '-7' is not a positive finite number$"),
        (BASE, np.nan, {}, "radius: 'nan' is not"),
        (BASE, np.inf, {}, "radius: 'inf' is not"),
        (BASE, 7.0, {"tolerance": -1.0}, r"^tolerance: '-1' is not a finite number of at least 0$"),
        (BASE, 7.0, {"tolerance": np.nan}, "tolerance: 'nan' is not"),
        (BASE, 7.0, {"max_iterations": 0}, r"^max_iterations: Value 0 not in range 1 to 1000000$"),
        (BASE, 7.0, {"max_iterations": 1000001}, "max_iterations: Value 1000001 not in range"),
    ],
)
def test_what_cannot_be_a_fit_s_input_is_a_value_error(points, radius, options, message):
    with pytest.raises(ValueError, match=message):
        arcfit.fit(points, radius, **options)


def test_the_first_value_that_is_not_finite_is_named():
    points = with_bad(7, 1, np.nan)
    points[3, 0] = np.inf
    points[9, 0] = np.nan
    with pytest.raises(ValueError, match=r"points\[3, 0\]: inf"):
        arcfit.fit(np.asfortranarray(points), 7.0)


def test_a_count_of_steps_must_be_an_integer():
    with pytest.raises(TypeError):
        arcfit.fit(BASE, 7.0, max_iterations=2.5)


FAILURES = {
    "one point": (np.array([[1.0, 2.0]]), 1.0, {}),
    "coincident": (np.array([[1.0, 2.0]] * 3), 1.0, {}),
    "on one line through the centre": (np.array([[0.0, 0.0], [1.0, 0.0], [2.0, 0.0]]), 1.0, {}),
    "too far apart": (np.array([[0.0, 0.0], [1e300, 0.0]]), 1e-300, {}),
    # Noise of 0.05: one step of each stage leaves both seeds 0.004 off,
    # where single precision still gains.
    "not converged": (arc(40, 12.5, (40.2, -17.3), 0, 30, noise=0.05), 12.5, {"max_iterations": 1}),
    "half the points' radius": (arc(30, 20.0, (7, -3), 0, 200, noise=0.01, seed=5), 10.0, {}),
}


@pytest.mark.parametrize("name", FAILURES)
def test_what_cannot_be_fitted_raises_the_tool_s_message(name, tool, tmp_path):
    points, radius, options = FAILURES[name]
    path = write_points(tmp_path / "points.csv", points)
    status, _, stderr = tool.run(*tool_arguments(radius, options), path)
    assert status == 1
    with pytest.raises(arcfit.FitError) as raised:
        arcfit.fit(points, radius, **options)
    assert isinstance(raised.value, RuntimeError)
    assert f"arcfit: {raised.value}\n" == stderr


def test_a_fit_that_did_not_converge_carries_where_it_stopped():
    points, radius, options = FAILURES["not converged"]
    with pytest.raises(arcfit.FitError, match="did not converge in 1 iterations") as raised:
        arcfit.fit(points, radius, **options)
    partial = raised.value.partial
    assert isinstance(partial, arcfit.Result)
    # One algebraic step from the first seed, then one orthogonal step; the
    # tool reports no JSON for a fit that did not converge, nor does this.
    assert partial.iterations == 2
    with pytest.raises(ValueError, match="did not converge"):
        partial.to_dict()
    # Its statistics are about the centre where it stopped.
    distances = np.hypot(*(points - partial.centre).T)
    np.testing.assert_allclose(partial.deviations, distances - radius, rtol=0, atol=1e-12)
    np.testing.assert_allclose(partial.rms, np.sqrt(np.mean((distances - radius) ** 2)), rtol=1e-12)
    assert partial.rms > arcfit.fit(points, radius).rms
    for name in ("one point", "coincident", "on one line through the centre"):
        with pytest.raises(arcfit.FitError) as raised:
            arcfit.fit(FAILURES[name][0], FAILURES[name][1])
        assert raised.value.partial is None


def test_the_consensus_defaults_are_a_plain_fit():
    plain = arcfit.fit(BASE, 7.0)
    same = arcfit.fit(BASE, 7.0, reject=False, band=None, seed=None, circles=None, min_points=None)
    assert same.to_dict() == plain.to_dict()


def test_the_picture_is_the_tool_s(tool, examples, tmp_path):
    path = examples / "bore-arc.csv"
    picture = tmp_path / "fit.svg"
    status, _, _ = tool.run("--radius", "12.5", "--svg", picture, path)
    assert status == 0
    points, _ = arcfit.read(path)
    result = arcfit.fit(points, 12.5)
    assert result.to_svg(f"arcfit: {path}, radius 12.5") == picture.read_text()


def test_a_notebook_s_picture_is_xml_with_the_title_escaped():
    import xml.etree.ElementTree as ElementTree

    result = arcfit.fit(BASE, 7.0)
    root = ElementTree.fromstring(result._repr_svg_())
    assert root.tag == "{http://www.w3.org/2000/svg}svg"
    assert "arcfit: 31 points, radius 7" in "".join(root.itertext())
    titled = ElementTree.fromstring(result.to_svg("a < b & \"c\""))
    assert "a < b & \"c\"" in "".join(titled.itertext())


def test_the_representation_names_the_centre_and_the_warnings():
    text = repr(arcfit.fit(BASE, 7.0))
    centre = arcfit.fit(BASE, 7.0).centre
    assert text.startswith(f"<arcfit.Result centre ({centre[0]!r}, {centre[1]!r}), radius 7, 31 points")
    assert text.endswith("iterations>")
    short = CASES["short arc"]
    assert repr(arcfit.fit(short[0], short[1])).endswith("iterations, 1 warning>")


def test_the_gil_is_released_while_fitting():
    points = arc(1_000_000, 5.0, (1, 1), 0, 300, noise=0.01, seed=9)
    wait, took = longest_wait_beside(lambda: arcfit.fit(points, 5.0))
    assert wait < took / 3


# compute: what a fit is asked for beyond the centre. The centre is the
# same bits whatever is asked; what is asked is the default fit's own
# value, and what is not is None, not some number.
STATISTICS = ("rms", "min", "max", "peak_to_valley", "coverage_degrees", "uncertainty")


@pytest.mark.parametrize("name", ["noisy arc", "full circle", "short arc", "the diameter for the radius"])
@pytest.mark.parametrize(
    "compute",
    [(), ("statistics",), ("free_fit",), ("suspects",), ("statistics", "suspects"), ["free_fit", "statistics"]],
)
def test_compute_asks_for_less_and_gets_the_same_centre(name, compute):
    points, radius, _ = CASES[name]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        full = arcfit.fit(points, radius)
        part = arcfit.fit(points, radius, compute=compute)
        slow = arcfit.fit(points, radius, compute=compute, lines=np.arange(1, len(points) + 1))
    for result in (part, slow):
        assert result.centre.tobytes() == full.centre.tobytes()
        assert _same_pair(result.other_centre, full.other_centre)
        assert result.iterations == full.iterations
        assert result.deviations.tobytes() == full.deviations.tobytes()
        for attribute in STATISTICS:
            expected = getattr(full, attribute) if "statistics" in compute else None
            assert _same_pair(getattr(result, attribute), expected), attribute
        free = full.free_fit if "free_fit" in compute else None
        if free is None:
            assert result.free_fit is None
        else:
            assert result.free_fit.centre.tobytes() == free.centre.tobytes()
            assert result.free_fit[1:] == free[1:]
        if "suspects" in compute:
            assert result.suspects.tolist() == full.suspects.tolist()
        else:
            assert result.suspects is None
        if "statistics" not in compute:
            assert result.warnings == []


def test_compute_of_everything_is_the_default_fit():
    points, radius, _ = CASES["noisy arc"]
    full = arcfit.fit(points, radius)
    every = arcfit.fit(points, radius, compute={"suspects", "free_fit", "statistics"})
    assert every == full
    assert every.to_dict() == full.to_dict()


def test_a_fit_that_computed_less_pickles_draws_but_has_no_json():
    import pickle

    points, radius, _ = CASES["noisy arc"]
    for reject in (False, True):
        part = arcfit.fit(points, radius, compute=(), reject=reject)
        back = pickle.loads(pickle.dumps(part))
        assert back == part and back.rms is None
        with pytest.raises(ValueError, match="compute"):
            part.to_dict()
        with pytest.raises(ValueError, match="compute"):
            back.to_dict()
        assert back.to_svg() == part.to_svg()
    assert "rms" not in repr(arcfit.fit(points, radius, compute=()))


@pytest.mark.parametrize(
    "compute, error, match",
    [
        ("statistics", TypeError, "not a collection"),
        (3, TypeError, "not a collection"),
        (("statistics", "roundness"), ValueError, "'roundness' is none of"),
        ((1,), ValueError, "is none of"),
    ],
)
def test_compute_refuses_what_is_not_its_names(compute, error, match):
    points, radius, _ = CASES["noisy arc"]
    with pytest.raises(error, match=match):
        arcfit.fit(points, radius, compute=compute)


def test_compute_is_not_for_several_circles():
    points, radius, _ = CASES["noisy arc"]
    with pytest.raises(ValueError, match="compute: not with circles"):
        arcfit.fit(points, radius, circles=2, compute=())


def _same_pair(a, b):
    if a is None or b is None:
        return a is None and b is None
    return np.asarray(a).tobytes() == np.asarray(b).tobytes()



def test_compute_asked_again_is_read_again_the_same_way():
    # The plain call keeps what a tuple of names asks; a second call with
    # the same tuple, or one that cannot be kept, is fitted as the first.
    points, radius, _ = CASES["noisy arc"]
    first = arcfit.fit(points, radius, compute=("suspects",))
    again = arcfit.fit(points, radius, compute=("suspects",))
    assert first == again and first.rms is None and first.suspects is not None
    for compute in ((["statistics"],), ("statistics", ["x"])):
        with pytest.raises(ValueError, match="is none of"):
            arcfit.fit(points, radius, compute=compute)
    assert arcfit.fit(points, radius, compute=("statistics", "free_fit", "suspects")).to_dict()
