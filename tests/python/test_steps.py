"""The library's seed and steps from Python: bit for bit those of the C
functions, called through ctypes on the library itself, and the
demonstration's log."""

import ctypes

import numpy as np
import pytest

import arcfit
from conftest import TESTS, arc


class Point(ctypes.Structure):
    _fields_ = [("X", ctypes.c_float), ("Y", ctypes.c_float)]


@pytest.fixture(scope="module")
def c(c_library):
    library = ctypes.CDLL(c_library)
    for name in ("Arcfit_N_Points", "Arcfit_N_Points_Geometric"):
        function = getattr(library, name)
        function.argtypes = [ctypes.POINTER(Point), ctypes.c_int32, ctypes.c_float, ctypes.POINTER(Point)]
        function.restype = ctypes.c_float
    library.Arcfit_2_Points.argtypes = [Point, Point, ctypes.c_float, ctypes.POINTER(Point), ctypes.POINTER(Point)]
    library.Arcfit_2_Points.restype = ctypes.c_int8
    return library


def bits(*values):
    return np.array(values, dtype=np.float32).view(np.uint32).tolist()


def c_step(c, name, points, radius, centre):
    local = np.ascontiguousarray(points, dtype=np.float32)
    pc = Point(*centre)
    length = getattr(c, name)(local.ctypes.data_as(ctypes.POINTER(Point)), len(local), radius, ctypes.byref(pc))
    return bits(pc.X, pc.Y, length)


SQUARE = np.array([[0, 1], [1, 0], [2, 1], [1, 2]], dtype=np.float32)
STEP_CASES = {
    "the demonstration's square from its seed": (SQUARE, 1.0, (-3.0000002, 5.0)),
    "the square from its centre": (SQUARE, 1.0, (1.0, 1.0)),
    "one point": (SQUARE[:1], 1.0, (0.5, 0.5)),
    "two points": (SQUARE[:2], 1.0, (0.1, 0.2)),
    "a noisy arc": (arc(50, 1.5, (0.1, -0.2), noise=1e-3), 1.5, (0.3, -0.1)),
    "ten thousand points": (arc(10_000, 1.25, (0, 0), 0, 300, noise=1e-4, seed=3), 1.25, (0.01, 0.02)),
    "a point on the centre": (SQUARE, 1.0, (0.0, 1.0)),
    "no points": (np.zeros((0, 2), dtype=np.float32), 1.0, (1.0, 2.0)),
    "a NaN point": (np.array([[0, 1], [np.nan, 0], [2, 1]], dtype=np.float32), 1.0, (1.0, 1.0)),
    "collinear points": (np.array([[0, 0], [1, 0], [2, 0]], dtype=np.float32), 1.0, (1.0, 0.0)),
}


@pytest.mark.parametrize("geometric", [False, True], ids=["algebraic", "geometric"])
@pytest.mark.parametrize("name", STEP_CASES)
def test_a_step_is_the_c_function_s_bit_for_bit(c, name, geometric):
    points, radius, centre = STEP_CASES[name]
    centre32 = tuple(np.float32(v) for v in centre)
    radius32 = np.float32(radius)
    function = arcfit.step_geometric if geometric else arcfit.step
    new, length = function(points, radius32, centre32)
    assert new.dtype == np.float32 and isinstance(length, np.float32)
    expected = c_step(c, "Arcfit_N_Points_Geometric" if geometric else "Arcfit_N_Points", points, radius32, centre32)
    assert bits(*new, length) == expected


def test_the_table_reaches_steps_that_cannot_be_formed():
    nan = [name for name, (p, r, k) in STEP_CASES.items() if np.isnan(arcfit.step_geometric(p, r, k)[1])]
    assert {"no points", "a NaN point", "a point on the centre"} <= set(nan)
    kept, length = arcfit.step(*STEP_CASES["no points"])
    assert np.isnan(length) and kept.tolist() == [1.0, 2.0]


def test_doubles_are_rounded_to_nearest_single_precision(c):
    points = arc(20, 1.1, (0.3, 0.7), noise=1e-3, seed=4)  # float64
    radius, centre = 1.1, (0.31, 0.69)
    new, length = arcfit.step_geometric(points, radius, centre)
    rounded = points.astype(np.float32)
    assert bits(*new, length) == c_step(
        c, "Arcfit_N_Points_Geometric", rounded, np.float32(radius), tuple(np.float32(v) for v in centre)
    )
    # 1.1 and 0.1 are not floats: nearest, not truncated.
    assert bits(np.float32(1.1)) != bits(np.nextafter(np.float32(1.1), np.float32(0)))


def test_the_form_of_the_array_does_not_change_a_step():
    points = STEP_CASES["a noisy arc"][0].astype(np.float32)
    expected = arcfit.step(points, 1.5, (0.3, -0.1))
    for form in (np.asfortranarray(points), np.repeat(points, 2, axis=0)[::2], points.astype(np.float64)):
        new, length = arcfit.step(form, 1.5, (0.3, -0.1))
        assert bits(*new, length) == bits(*expected[0], expected[1])


PAIRS = [
    ((0, 1), (1, 2), 5.0),
    ((0, 1), (1, 2), -5.0),
    ((1e30, -2e30), (3e30, 1e30), 4e30),
    ((0.1, 0.2), (0.3, 0.2), 0.1000001),
    ((-1, 0), (1, 0), 1.0),
    ((0, 0), (3.4e38, 0), 3.4e38),
]


@pytest.mark.parametrize("p1, p2, radius", PAIRS)
def test_both_centres_are_the_c_function_s(c, p1, p2, radius):
    first, second = arcfit.two_points(p1, p2, radius)
    c1, c2 = Point(), Point()
    code = c.Arcfit_2_Points(Point(*p1), Point(*p2), radius, ctypes.byref(c1), ctypes.byref(c2))
    assert code == 0
    assert bits(*first, *second) == bits(c1.X, c1.Y, c2.X, c2.Y)


def test_the_demonstration_s_seed_is_pinned():
    # -3 - 2^-22 and -2 - 2^-22: one unit in the last place off the chord's
    # exact centres, as the C++ tests pin them.
    first, second = arcfit.two_points((0, 1), (1, 2), 5)
    assert bits(*first, *second) == bits(float.fromhex("-0x1.800002p+1"), 5, 4, float.fromhex("-0x1.000002p+1"))


@pytest.mark.parametrize(
    "p1, p2, radius, message",
    [
        ((1, 2), (1, 2), 1.0, "p1 and p2 coincide"),
        ((0.0, 0), (-0.0, 0), 1.0, "coincide"),
        ((0, 0), (3, 0), 1.4, "the radius 1.4 is shorter than half the distance"),
        ((0, 0, 0), (3, 0), 1.0, r"p1: an array of shape \(3,\) is not one \(x, y\) point"),
    ],
)
def test_two_points_without_centres_are_a_value_error(p1, p2, radius, message):
    with pytest.raises(ValueError, match=message):
        arcfit.two_points(p1, p2, radius)


def test_the_demonstration_s_log_from_python():
    # src/main.cpp with the module's steps: the same bytes as tests/demo.log.
    square = [(0, 1), (1, 0), (2, 1), (1, 2)]
    centre, _ = arcfit.two_points(square[0], square[3], 5)
    log, i, delta = [], 0, np.float32(10)
    while float(delta) > 1e-9:
        log.append(f"{i} ::: C=[ {centre[0]:f} , {centre[1]:f} ] ")
        i += 1
        centre, delta = arcfit.step(square, 1, centre)
        log.append(f"{float(delta):2.4f} \n")
    assert "".join(log) == (TESTS / "demo.log").read_text()
