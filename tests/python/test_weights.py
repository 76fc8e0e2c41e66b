"""Per-point weights (fit(weights=), read(weights=), --weights): the
weighted centre and free fit against scipy's least_squares on the weighted
residuals, the covariance against (J^T W J)^-1 s^2 in numpy, equal weights
against the unweighted fit bit for bit, and the errors for bad weights."""

import io
import math
import warnings

import numpy as np
import pytest
from scipy.optimize import least_squares

import arcfit
from conftest import arc
from test_free_fit import true_optimum


def probes(n=40, radius=12.5, centre=(3.5, -1.25), seed=2):
    """A bore probed alternately by two probes, of 0.5 um and 5 um."""
    rng = np.random.default_rng(seed)
    sigma = np.where(np.arange(n) % 2 == 0, 0.0005, 0.005)
    t = 2 * np.pi * np.arange(n) / n + 0.1
    r = radius + sigma * rng.standard_normal(n)
    return np.column_stack([centre[0] + r * np.cos(t), centre[1] + r * np.sin(t)]), 1 / sigma**2


def short_arc(seed=3):
    """30 degrees of R = 50, each point of its own uncertainty."""
    rng = np.random.default_rng(seed)
    sigma = rng.uniform(0.001, 0.01, 25)
    t = np.radians(np.linspace(10, 40, 25))
    r = 50 + sigma * rng.standard_normal(25)
    return np.column_stack([r * np.cos(t) - 7.0, r * np.sin(t) + 2.0]), 1 / sigma**2


def survey(seed=4):
    """A road curve of R = 300 in survey coordinates, staked out by two
    instruments of 3 mm and 20 mm."""
    rng = np.random.default_rng(seed)
    n = 30
    sigma = np.where(np.arange(n) % 3 == 0, 0.02, 0.003)
    t = np.radians(np.linspace(200, 260, n))
    r = 300 + sigma * rng.standard_normal(n)
    return (np.column_stack([512345.67 + r * np.cos(t), 2104567.89 + r * np.sin(t)]),
            1 / sigma**2)


def merged_scans(seed=5):
    """Three scans merged, 40000 points: the passes run in chunks and on
    threads."""
    rng = np.random.default_rng(seed)
    n = 40000
    sigma = np.array([0.0002, 0.001, 0.004])[np.arange(n) % 3]
    t = rng.uniform(0, 2 * np.pi, n)
    r = 8 + sigma * rng.standard_normal(n) + 0.0005 * np.cos(3 * t)
    return np.column_stack([1.5 + r * np.cos(t), 0.25 + r * np.sin(t)]), 1 / sigma**2


# Each case with how near the free fit comes to the optimum, in radii. On
# short arcs scipy's own free fit stops up to 1.4e-9 radii from it (the sum
# is that flat along the arc), so the optimum is scipy's polished in 50
# digits (test_free_fit's).
CASES = {
    "two probes": (probes, 12.5, 1e-11),
    "short arc": (short_arc, 50.0, 1e-11),
    "survey offsets": (survey, 300.0, 1e-11),
    "merged scans": (merged_scans, 8.0, 1e-11),
}


def quiet_fit(*arguments, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        return arcfit.fit(*arguments, **options)


# an independent weighted least squares, in coordinates from one of the
# points (survey coordinates lose no digit there)


def reference(points, weights, radius, start, free):
    origin = points[0]
    p = points - origin
    root = np.sqrt(weights / weights.max())

    def residuals(v):
        d = np.hypot(p[:, 0] - v[0], p[:, 1] - v[1]) - (v[2] if free else radius)
        return root * d

    x0 = [start[0] - origin[0], start[1] - origin[1]] + ([radius] if free else [])
    found = least_squares(residuals, x0, method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15)
    v = found.x
    return v[0] + origin[0], v[1] + origin[1], (v[2] if free else radius)


def weighted_cost(points, weights, x, y, radius):
    origin = points[0]
    p = points - origin
    d = np.hypot(p[:, 0] - (x - origin[0]), p[:, 1] - (y - origin[1])) - radius
    return (weights / weights.max() * d * d).sum()


def covariance(points, weights, centre, radius):
    d = points - np.asarray(centre)
    distance = np.hypot(d[:, 0], d[:, 1])
    f = distance - radius
    jacobian = -d / distance[:, None]
    w = weights
    normal = jacobian.T @ (w[:, None] * jacobian)
    s2 = (w * f**2).sum() / (len(points) - 2)
    return np.linalg.inv(normal) * s2


@pytest.mark.parametrize("name", CASES)
def test_weighted_centre_free_fit_and_covariance_agree_with_scipy(name):
    make, radius, free_tolerance = CASES[name]
    points, weights = make()
    fitted = quiet_fit(points, radius, weights=weights)
    plain = quiet_fit(points, radius)
    j = fitted.to_dict()
    assert j["weighted"] is True
    # The case tells a weighted fit from an unweighted one.
    assert np.hypot(*(fitted.centre - plain.centre)) > 1e-7 * radius

    x, y, _ = reference(points, weights, radius, plain.centre, free=False)
    assert np.hypot(fitted.centre[0] - x, fitted.centre[1] - y) <= 1e-11 * radius

    free = j["free_fit"]
    fx, fy, fr = reference(points, weights, radius, plain.centre, free=True)
    if len(points) <= 100:
        relative = weights / weights.max()
        fx, fy, fr = map(float, true_optimum(points, relative, (fx, fy, fr)))
    assert math.hypot(free["centre"]["x"] - fx, free["centre"]["y"] - fy) <= free_tolerance * radius
    assert abs(free["radius"] - fr) <= free_tolerance * radius
    found = weighted_cost(points, weights, free["centre"]["x"], free["centre"]["y"], free["radius"])
    assert found <= weighted_cost(points, weights, fx, fy, fr) * (1 + 1e-12)
    # The free radius's uncertainty: (J^T W J)^-1 s^2 over centre and
    # radius, s^2 the weighted residuals' sum over N - 3.
    d = points - np.array([free["centre"]["x"], free["centre"]["y"]])
    distance = np.hypot(d[:, 0], d[:, 1])
    jacobian = np.column_stack([-d / distance[:, None], -np.ones(len(points))])
    s2 = (weights * (distance - free["radius"]) ** 2).sum() / (len(points) - 3)
    inverse = np.linalg.inv(jacobian.T @ (weights[:, None] * jacobian))
    u_radius = free["standard_uncertainty"]["radius"]
    assert u_radius == pytest.approx(math.sqrt(inverse[2, 2] * s2), rel=1e-6)
    # Weighted: not the unweighted free fit.
    unweighted = plain.to_dict()["free_fit"]
    assert abs(unweighted["radius"] - free["radius"]) > 100 * free_tolerance * radius

    # Origin at the centre: the deviations lose no digit to the coordinates.
    local = points - fitted.centre
    expected = covariance(local, weights, (0.0, 0.0), radius)
    assert np.abs(np.array(j["covariance"]) - expected).max() <= 1e-6 * np.abs(expected).max()
    u = j["standard_uncertainty"]
    np.testing.assert_allclose([u["x"], u["y"]], np.sqrt(np.diag(expected)), rtol=1e-6)

    # The RMS, min and max stay those of the deviations themselves.
    deviations = np.hypot(local[:, 0], local[:, 1]) - radius
    assert j["deviation"]["rms"] == pytest.approx(np.sqrt(np.mean(deviations**2)), rel=1e-9)
    assert j["deviation"]["max"] == pytest.approx(deviations.max(), rel=1e-9, abs=1e-12 * radius)
    assert j["deviation"]["min"] == pytest.approx(deviations.min(), rel=1e-9, abs=1e-12 * radius)


def without_weighted(j):
    return {k: v for k, v in j.items() if k != "weighted"}


@pytest.mark.parametrize("name", CASES)
@pytest.mark.parametrize("value", [1.0, 7.3, 1e-30, 2.5e12])
def test_equal_weights_give_the_unweighted_digits(name, value):
    make, radius, _ = CASES[name]
    points, _ = make()
    plain = quiet_fit(points, radius).to_dict()
    same = quiet_fit(points, radius, weights=np.full(len(points), value)).to_dict()
    assert same["weighted"] is True and "weighted" not in plain
    assert without_weighted(same) == plain


def test_equal_weights_give_the_unweighted_digits_of_consensus_fits_and_groups():
    points, _ = probes()
    outliers = np.array([[30.0, 30.0], [3.5, -1.25], [-20.0, 4.0]])
    both = np.vstack([points, outliers])
    equal = np.full(len(both), 4.0)
    plain = quiet_fit(both, 12.5, reject=True).to_dict()
    same = quiet_fit(both, 12.5, reject=True, weights=equal).to_dict()
    assert without_weighted(same) == plain
    plain = [r.to_dict() for r in quiet_fit(both, 12.5, circles="all")]
    same = [r.to_dict() for r in quiet_fit(both, 12.5, circles="all", weights=equal)]
    assert [without_weighted(j) for j in same] == plain
    labels = ["a"] * 20 + ["b"] * (len(both) - 20)
    # Each group's own weights are equal, though the two groups' differ.
    by_group = np.where(np.arange(len(both)) < 20, 3.0, 0.125)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        plain = arcfit.fit_groups(both, labels, 12.5)
        same = arcfit.fit_groups(both, labels, 12.5, weights=by_group)
    for g in ("a", "b"):
        assert without_weighted(same[g].to_dict()) == plain[g].to_dict()


def test_consensus_fits_choose_inliers_unweighted_and_fit_them_weighted():
    points, weights = probes()
    both = np.vstack([points, [[30.0, 30.0], [3.5, -1.25]]])
    w = np.concatenate([weights, [1e6, 1e6]])
    plain = quiet_fit(both, 12.5, reject=True)
    fitted = quiet_fit(both, 12.5, reject=True, weights=w)
    assert fitted.inliers.tolist() == plain.inliers.tolist()
    inliers = np.flatnonzero(fitted.inliers)
    assert len(points) - 2 <= len(inliers) <= len(points) and inliers.max() < len(points)
    x, y, _ = reference(both[inliers], w[inliers], 12.5, plain.centre, free=False)
    assert np.hypot(fitted.centre[0] - x, fitted.centre[1] - y) <= 1e-11 * 12.5
    assert np.hypot(*(fitted.centre - plain.centre)) > 1e-7 * 12.5
    [circle] = quiet_fit(both, 12.5, circles=1, weights=w)
    assert circle.centre.tolist() == fitted.centre.tolist()


@pytest.mark.parametrize("reject", [False, True])
def test_groups_take_the_weights_of_their_points(reject):
    a, wa = probes()
    b, wb = short_arc()
    both = np.vstack([a, b])
    labels = ["bore"] * len(a) + ["arc"] * len(b)
    # A group's weights count only against one another: the arc's scaled.
    weights = np.concatenate([wa, 1e-6 * wb])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        found = arcfit.fit_groups(
            both, labels, {"bore": 12.5, "arc": 50.0}, weights=weights, reject=reject
        )
    for label, (points, w, radius) in {"bore": (a, wa, 12.5), "arc": (b, wb, 50.0)}.items():
        alone = quiet_fit(points, radius, weights=w, reject=reject)
        if reject:
            assert found[label].inliers.tolist() == alone.inliers.tolist()
        assert found[label].to_dict()["weighted"] is True
        np.testing.assert_allclose(found[label].centre, alone.centre, rtol=0, atol=1e-12 * radius)


def test_a_pickled_weighted_result_is_fitted_again_with_its_weights():
    import pickle

    points, weights = probes()
    fitted = quiet_fit(points, 12.5, weights=weights)
    again = pickle.loads(pickle.dumps(fitted))
    assert again.to_dict() == fitted.to_dict()
    assert again.deviations.tolist() == fitted.deviations.tolist()


@pytest.mark.parametrize(
    "weights, message",
    [
        ([1.0] * 39 + [0.0], r"weights\[39\]: 0.0 is not a positive finite number"),
        ([1.0] * 5 + [-2.0] + [1.0] * 34, r"weights\[5\]: -2.0 is not a positive finite number"),
        ([1.0] * 3 + [math.nan] + [1.0] * 36, r"weights\[3\]: nan is not a positive finite number"),
        ([math.inf] + [1.0] * 39, r"weights\[0\]: inf is not a positive finite number"),
        ([1.0] * 3, r"weights: an array of shape \(3,\) is not one weight a point \(40\)"),
        (["a"] * 40, r"weights: an array of <U1 is not one of numbers"),
    ],
)
def test_bad_weights_are_refused_naming_the_first(weights, message):
    points, _ = probes()
    with pytest.raises(ValueError, match="^" + message + "$"):
        arcfit.fit(points, 12.5, weights=weights)
    with pytest.raises(ValueError, match="^" + message + "$"):
        arcfit.fit_groups(points, [0] * 40, 12.5, weights=weights)


TEXT = "id;x;y;w\nA;0;1;4\nB;1;0;0,25\nC;2;1;1\nD;1;2;2\n"


@pytest.mark.parametrize("column", [3, "w", "W"])
def test_read_takes_a_weights_column(column):
    points, lines, weights = arcfit.read(io.StringIO(TEXT), columns=("x", "y"), weights=column)
    assert points.tolist() == [[0, 1], [1, 0], [2, 1], [1, 2]]
    assert lines.tolist() == [2, 3, 4, 5]
    assert weights.dtype == np.float64 and weights.tolist() == [4, 0.25, 1, 2]
    assert len(arcfit.read(io.StringIO(TEXT), columns=("x", "y"))) == 2


@pytest.mark.parametrize(
    "text, column, message",
    [
        ("x;y;w\n0;1;4\n1;0;0\n", 2, "<file>:3: column 2: weight 0 is not positive"),
        ("x;y;w\n0;1;4\n1;0;-1,5\n", 2, "<file>:3: column 2: weight -1.5 is not positive"),
        ("x;y;w\n0;1;4\n1;0;heavy\n", 2, "<file>:3: column 2: 'heavy' is not a number"),
        ("x;y;w\n0;1;4\n", 0, "weights: column 0 is the x column"),
        ("x;y;w\n0;1;4\n", "v", "weights: no column named 'v'; the header names: x, y, w"),
        ("x;y;w\n0;1;4\n", 7, "weights: no column 7 (counting from 0); the header on line 1 names 3"),
    ],
)
def test_read_refuses_bad_weights_naming_the_line(text, column, message):
    with pytest.raises(ValueError) as raised:
        arcfit.read(io.StringIO(text), weights=column)
    assert str(raised.value) == message


def test_the_tool_weighs_by_a_column_and_says_so(tool, tmp_path):
    points, weights = probes()
    path = tmp_path / "probes.csv"
    path.write_text("x,y,w\n" + "".join(f"{x!r},{y!r},{w!r}\n" for (x, y), w in zip(points, weights)))
    j, _ = tool.json("-r", "12.5", "--weights", "w", path)
    fitted = quiet_fit(points, 12.5, weights=weights, lines=np.arange(2, len(points) + 2))
    assert j == fitted.to_dict()
    assert j["weighted"] is True
    status, out, _ = tool.run("-r", "12.5", "--weights", "3", path)
    assert status == 0 and out.count("weighted: yes") == 1
    status, out, _ = tool.run("-r", "12.5", path)
    assert status == 0 and "weighted" not in out


@pytest.mark.parametrize(
    "text, arguments, message",
    [
        ("x,y,w\n0,1,4\n1,0,-1\n2,1,1\n", ["--weights", "w"], "arcfit: <stdin>:3: column 3: weight -1 is not positive\n"),
        ("x,y,w\n0,1,4\n1,0,1\n", ["--weights", "x"], "arcfit: --weights: column 1 is the x column\n"),
        ("x,y,g\n0,1,a\n1,0,a\n", ["--weights", "g", "--group", "g"], "arcfit: --weights: column 3 is the group column\n"),
        ("0 0 1 1\n", ["--weights", "4", "--shape", "sphere"], "arcfit: --weights: not for a sphere\n"),
        ("0 1\n", ["--weights", ""], "arcfit: --weights: the column is empty\n"),
    ],
)
def test_the_tool_refuses_bad_weights(tool, text, arguments, message):
    status, out, err = tool.run("-r", "1", *arguments, "-", text=text.encode())
    assert (status, out, err) == (2, "", message)
