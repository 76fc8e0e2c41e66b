"""arcfit.fit_sphere, fit_circle3d and fit_cylinder: against an independent
least-squares fit here (scipy's least_squares from several seeds, the
lowest cost kept), within 1e-9 of the radius, on a table of cases; against
the tool's JSON for the same file; and with fit's habits."""

import io
import warnings

import numpy as np
import pytest

import arcfit
from conftest import assert_a_fit_error_pickles, assert_every_copy_is_the_result, assert_warns_and_keeps
from test_shapes import circle3, cylinder, oriented, sphere


def unit(v):
    v = np.asarray(v, dtype=np.float64)
    return v / np.linalg.norm(v)


def frame(normal):
    """Two unit vectors across normal, and normal."""
    n = unit(normal)
    a = np.eye(3)[np.argmin(np.abs(n))]
    u = unit(np.cross(n, a))
    return u, np.cross(n, u), n


def on_sphere(n, r, centre, cap_degrees=180.0, pole=(0, 0, 1), noise=0.0, seed=1):
    """n points on the sphere within cap_degrees of pole (180: all of it),
    each moved along its radius by normal noise."""
    rng = np.random.default_rng(seed)
    u, v, w = frame(pole)
    cos_t = rng.uniform(np.cos(np.radians(cap_degrees)), 1.0, n)
    phi = rng.uniform(0, 2 * np.pi, n)
    sin_t = np.sqrt(1 - cos_t**2)
    d = np.outer(sin_t * np.cos(phi), u) + np.outer(sin_t * np.sin(phi), v) + np.outer(cos_t, w)
    rho = r + noise * rng.standard_normal(n)
    return np.asarray(centre) + d * rho[:, None]


def on_circle(n, r, centre, normal, first=0.0, last=360.0, noise=0.0, seed=2):
    """n points over an arc of the circle in the plane across normal, moved
    by noise in the plane and off it."""
    rng = np.random.default_rng(seed)
    u, v, w = frame(normal)
    t = np.radians(np.linspace(first, last, n, endpoint=last - first < 360))
    rho = r + noise * rng.standard_normal(n)
    h = noise * rng.standard_normal(n)
    return (np.asarray(centre) + np.outer(rho * np.cos(t), u) + np.outer(rho * np.sin(t), v)
            + np.outer(h, w))


def on_cylinder(n, r, point, axis, degrees, length, noise=0.0, seed=3):
    """n points over degrees of the cylinder's circumference and length of
    its axis, moved along their radius by noise."""
    rng = np.random.default_rng(seed)
    u, v, w = frame(axis)
    t = rng.uniform(0, np.radians(degrees), n)
    s = rng.uniform(-length / 2, length / 2, n)
    rho = r + noise * rng.standard_normal(n)
    return (np.asarray(point) + np.outer(rho * np.cos(t), u) + np.outer(rho * np.sin(t), v)
            + np.outer(s, w))


SURVEY = np.array([589634.2898, 5234012.8127, 312.4411])

# shape, radius, points
CASES = {
    "full sphere": ("sphere", 72.5, on_sphere(200, 72.5, (3.0, -7.5, 12.0), noise=0.05)),
    "sphere cap of 30 degrees": (
        "sphere", 99.5, on_sphere(150, 99.5, (10.0, 20.0, -5.0), 30, pole=(0.3, -0.2, 1), noise=0.02)),
    "sphere target, survey offsets": (
        "sphere", 0.0725, on_sphere(120, 0.0725, SURVEY, 70, pole=(1, 0.5, 0.2), noise=2e-4)),
    "circle on an inclined plane": (
        "circle3d", 6.0, on_circle(40, 6.0, (12.0, -4.0, 30.0), (0.4, -0.3, 0.87), 0, 360, noise=0.003)),
    "arc of 200 degrees on a steep plane": (
        "circle3d", 25.0, on_circle(30, 25.0, (-2.0, 5.0, 1.0), (1, 0.2, 0.3), 10, 210, noise=0.01)),
    "circle, survey offsets": (
        "circle3d", 0.4, on_circle(36, 0.4, SURVEY, (0.2, 0.1, 1), 0, 360, noise=1e-4)),
    "cylinder of 90 degrees": (
        "cylinder", 0.15, on_cylinder(150, 0.15, (1.0, 2.0, 3.0), (0.2, 1, 0.1), 90, 1.2, noise=2e-4)),
    "whole cylinder, survey offsets": (
        "cylinder", 2.75, on_cylinder(200, 2.75, SURVEY, (1, 0.3, 0.05), 360, 15.0, noise=0.005)),
}

FIT = {"sphere": arcfit.fit_sphere, "circle3d": arcfit.fit_circle3d, "cylinder": arcfit.fit_cylinder}


def quietly(call, *arguments, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        return call(*arguments, **options)


@pytest.mark.parametrize("name", CASES)
def test_the_fit_agrees_with_an_independent_one(name):
    shape, r, points = CASES[name]
    got = quietly(FIT[shape], points, r)
    tolerance = 1e-9 * r
    assert got.shape == shape and got.points == len(points) and got.radius == r
    if shape == "sphere":
        want = sphere(points, r)
        assert np.abs(got.centre - want["centre"]).max() < tolerance
        assert got.direction is got.normal is got.axis is None
    elif shape == "circle3d":
        want = circle3(points, r)
        assert np.abs(got.centre - want["centre"]).max() < tolerance
        assert np.abs(got.normal - oriented(want["normal"])).max() * r < tolerance
        assert got.direction is got.normal and got.axis is None
    else:
        want = cylinder(points, r)
        d = oriented(want["direction"])
        assert np.abs(got.axis - d).max() * r < tolerance
        # The axis point nearest the centroid.
        m = points.mean(axis=0)
        q = want["point"] + ((m - want["point"]) @ d) * d
        assert np.abs(got.centre - q).max() < tolerance
        assert got.direction is got.axis and got.normal is None


def deviations_here(result, points):
    """Each point's deviation from the result's shape, computed here."""
    w = points - result.centre
    if result.shape == "sphere":
        return np.linalg.norm(w, axis=1) - result.radius
    d = result.direction
    h = w @ d
    across = np.linalg.norm(w - np.outer(h, d), axis=1) - result.radius
    if result.shape == "cylinder":
        return across
    return np.sign(across) * np.hypot(across, h)


@pytest.mark.parametrize("name", CASES)
def test_deviations_and_their_statistics(name):
    shape, r, points = CASES[name]
    got = quietly(FIT[shape], points, r)
    want = deviations_here(got, points)
    assert got.deviations.shape == (len(points),)
    # Here from the coordinates as given: at survey offsets their rounding
    # is some 1e-10 of the radius.
    close = 1e-9 * r
    np.testing.assert_allclose(got.deviations, want, rtol=0, atol=close)
    assert got.rms == pytest.approx(np.sqrt(np.mean(want**2)), abs=close)
    assert got.min == pytest.approx(want.min(), abs=close)
    assert got.max == pytest.approx(want.max(), abs=close)
    assert got.peak_to_valley == pytest.approx(want.max() - want.min(), abs=2 * close)


def test_a_sphere_s_covariance_is_its_normal_equations_inverse():
    """(J^T J)^-1 s^2 with J the deviations' gradient in the centre and s^2
    their mean square over n - 3, computed here."""
    _, r, points = CASES["sphere cap of 30 degrees"]
    got = arcfit.fit_sphere(points, r)
    w = points - got.centre
    j = -w / np.linalg.norm(w, axis=1)[:, None]
    e = np.linalg.norm(w, axis=1) - r
    want = np.linalg.inv(j.T @ j) * (e @ e) / (len(points) - 3)
    np.testing.assert_allclose(got.covariance, want, rtol=1e-6)
    np.testing.assert_allclose(got.uncertainty, np.sqrt(np.diag(want)), rtol=1e-6)
    assert got.direction_covariance is None


@pytest.mark.parametrize("name", ["circle on an inclined plane", "cylinder of 90 degrees"])
def test_the_covariances_are_those_the_tool_writes(name):
    shape, r, points = CASES[name]
    got = quietly(FIT[shape], points, r)
    written = got.to_dict()
    assert got.covariance.shape == got.direction_covariance.shape == (3, 3)
    assert got.covariance.tolist() == written["covariance"]
    assert got.direction_covariance.tolist() == written["direction_covariance"]
    assert got.uncertainty.tolist() == [written["standard_uncertainty"][k] for k in "xyz"]


def test_the_free_fit_finds_the_radius_the_points_have():
    points = on_sphere(100, 10.0, (1, 2, 3), 60, noise=0.001)
    with pytest.warns(arcfit.ArcfitWarning, match="fit a sphere of radius "):
        got = arcfit.fit_sphere(points, 10.5)
    assert got.free_fit.radius == pytest.approx(10.0, abs=0.002)
    assert np.abs(got.free_fit.centre - (1, 2, 3)).max() < 0.01
    assert got.free_fit.direction is None and got.free_fit.uncertainty > 0
    free = arcfit.fit_cylinder(on_cylinder(80, 0.5, (0, 0, 0), (0, 0, 1), 360, 2), 0.5).free_fit
    assert np.abs(np.abs(free.direction) - (0, 0, 1)).max() < 1e-9


def test_a_cap_that_does_not_decide_the_side_has_two_candidates():
    """Points on a great circle's band: the mirror of the centre across
    their plane fits as well."""
    points = on_circle(24, 5.0, (0, 0, 0), (0, 0, 1)) + (1, 2, 3)
    with pytest.warns(arcfit.ArcfitWarning):
        got = arcfit.fit_sphere(points, 5.0 * np.sqrt(2))
    assert got.ambiguous and got.other_centre is not None and got.other_direction is None
    centres = sorted([got.centre.tolist(), got.other_centre.tolist()], key=lambda c: c[2])
    np.testing.assert_allclose(centres, [[1, 2, -2], [1, 2, 8]], atol=1e-9)


# the tool's JSON, for the same file


@pytest.mark.parametrize(
    "shape,name,radius",
    [("sphere", "sphere-target.txt", 0.0725), ("circle3d", "inclined-hole.csv", 6.0),
     ("cylinder", "pipe-patch.txt", 0.15)],
)
def test_to_dict_is_the_tool_s_json_for_the_same_file(tool, examples, shape, name, radius):
    points, lines = arcfit.read(examples / name, dimensions=3)
    got = quietly(FIT[shape], points, radius, lines=lines)
    written, _ = tool.json("--shape", shape, "--radius", radius, examples / name)
    assert got.to_dict() == written
    key = "axis" if shape == "cylinder" else "centre"
    centre = written[key]["point"] if shape == "cylinder" else written[key]
    assert got.centre.tolist() == [centre[k] for k in "xyz"]
    assert got.warnings == written["warnings"]
    assert got.iterations == written["iterations"] and got.ambiguous == written["ambiguous"]


@pytest.mark.parametrize(
    "shape,name,radius",
    [("sphere", "sphere-target.txt", 0.0725), ("circle3d", "inclined-hole.csv", 6.0),
     ("cylinder", "pipe-patch.txt", 0.15)],
)
def test_to_svg_is_the_tool_s_picture(tool, examples, tmp_path, shape, name, radius):
    points, lines = arcfit.read(examples / name, dimensions=3)
    got = quietly(FIT[shape], points, radius, lines=lines)
    path = examples / name
    status, _, err = tool.run("--shape", shape, "--radius", radius, "--svg", tmp_path / "t.svg", path)
    assert status == 0, err
    title = f"arcfit: {path}, radius {radius:g}"
    assert got.to_svg(title) == (tmp_path / "t.svg").read_text()
    assert got.to_svg().count(f"<title>arcfit: {shape}, {len(points)} points, radius ") == 1
    assert got._repr_svg_() == got.to_svg()


def test_read_takes_three_columns_as_the_tool_reads_them(tool, examples):
    text = b"id;Z;X;Y\n1;0,5;1;0\n2;0;0;1,25\n# probe\n3;1;0;0\n4;0;-1;0\n5;-1;0;0\n"
    points, lines = arcfit.read(io.BytesIO(text), columns=("X", "Y", "Z"), dimensions=3)
    assert points.shape == (5, 3) and points.dtype == np.float64
    assert points.tolist() == [[1, 0, 0.5], [0, 1.25, 0], [0, 0, 1], [-1, 0, 0], [0, 0, -1]]
    assert lines.tolist() == [2, 3, 5, 6, 7]
    by_number, _ = arcfit.read(io.BytesIO(text), columns=(2, 3, 1), dimensions=3)
    assert by_number.tolist() == points.tolist()
    first, _ = arcfit.read(examples / "sphere-target.txt", dimensions=3)
    written, _ = tool.json("--shape", "sphere", "--radius", 0.0725, "--residuals",
                           examples / "sphere-target.txt")
    assert first.tolist() == [[p["x"], p["y"], p["z"]] for p in written["residuals"]]


@pytest.mark.parametrize(
    "options,error,message",
    [
        ({"columns": (0, 1)}, ValueError, r"is not three columns \(x, y and z\)"),
        ({"columns": "0,1,2"}, TypeError, "not a triple"),
        ({"dimensions": 4}, ValueError, "dimensions: 4 is neither 2 nor 3"),
        ({"dimensions": "3"}, TypeError, ""),
        ({"columns": (0, 1, 7)}, ValueError, "column 7: no value"),
    ],
)
def test_read_refuses_what_is_not_three_columns(options, error, message):
    options = {"dimensions": 3, **options}
    with pytest.raises(error, match=message):
        arcfit.read(io.BytesIO(b"1,2,3\n4,5,6\n"), **options)


# the consensus fit: reject, with band, seed and min_points


def cluttered(shape_points, r, centre, seed=4):
    """The shape's points among as many of clutter (two planes beside the
    shape and points strewn in a box about it), none of them
    within r/10 of the sphere of radius r about centre: the mask of the
    planted points is then the only right one. Shuffled; the mask too."""
    rng = np.random.default_rng(seed)
    n = len(shape_points)
    wall = np.column_stack([rng.uniform(-3, 3, n), np.full(n, 1.4), rng.uniform(-3, 3, n)])
    floor = np.column_stack([rng.uniform(-3, 3, n), rng.uniform(-3, 3, n), np.full(n, -1.2)])
    box = rng.uniform(-3, 3, (n, 3))
    clutter = np.vstack([wall, floor, box]) * r + centre
    clutter = clutter[np.abs(np.linalg.norm(clutter - centre, axis=1) - r) > r / 10][:n]
    points = np.vstack([shape_points, clutter])
    planted = np.arange(len(points)) < n
    order = rng.permutation(len(points))
    return points[order], planted[order]


def within_noise(points, r, centre, noise):
    """The points of a sphere whose noise is within 2.5 standard
    deviations: a band of three robust scales holds them all (a point at
    4 is rightly left out, and would make the planted mask wrong)."""
    return points[np.abs(np.linalg.norm(points - centre, axis=1) - r) < 2.5 * noise]


TARGET_R = 0.0725
TARGET_CENTRE = SURVEY + (0.8, -1.5, 0.3)
TARGET, PLANTED = cluttered(
    within_noise(on_sphere(130, TARGET_R, TARGET_CENTRE, 150, pole=(1, 0.5, 0.2), noise=1e-4, seed=11),
                 TARGET_R, TARGET_CENTRE, 1e-4),
    TARGET_R, TARGET_CENTRE)


def test_reject_finds_a_sphere_target_in_half_clutter():
    assert np.count_nonzero(~PLANTED) == np.count_nonzero(PLANTED)
    got = arcfit.fit_sphere(TARGET, TARGET_R, reject=True)
    np.testing.assert_array_equal(got.inliers, PLANTED)
    assert got.inliers.dtype == np.bool_ and not got.inliers.flags.writeable
    want = sphere(TARGET[PLANTED], TARGET_R)["centre"]
    assert np.abs(got.centre - want).max() < 1e-3 * TARGET_R
    # The consensus's fit is the fit of its inliers, to the fit's own
    # resolution.
    assert np.abs(got.centre - want).max() < 1e-9 * TARGET_R
    assert got.points == len(TARGET) and got.radius == TARGET_R
    np.testing.assert_array_equal(got.deviations, deviations_here(got, TARGET))
    assert got.rms == pytest.approx(np.sqrt(np.mean(got.deviations[PLANTED] ** 2)), rel=1e-12)
    # The same points' plain fit has no inliers.
    assert quietly(arcfit.fit_sphere, TARGET[PLANTED], TARGET_R).inliers is None


def circle_in_clutter():
    centre = np.array([12.0, -4.0, 30.0])
    ring = on_circle(40, 6.0, centre, (0.4, -0.3, 0.87), 0, 360, noise=0.003)
    return cluttered(ring, 6.0, centre, seed=5)


def cylinder_in_clutter():
    point = np.array([1.0, 2.0, 3.0])
    def off(p):
        return np.abs(np.linalg.norm(p[:, :2] - point[:2], axis=1) - 0.15)

    pipe = on_cylinder(160, 0.15, point, (0, 0, 1), 120, 0.2, noise=2e-4)
    pipe = pipe[off(pipe) < 2.5 * 2e-4]  # as within_noise
    rng = np.random.default_rng(6)
    strewn = point + rng.uniform(-0.6, 0.6, (len(pipe), 3))
    points = np.vstack([pipe, strewn[off(strewn) > 0.015]])
    return points, np.arange(len(points)) < len(pipe)


# shape, radius, points, planted mask, options (the tool's and fit's)
CONSENSUS = {
    "sphere target": ("sphere", TARGET_R, TARGET, PLANTED, [], {}),
    "sphere target, band, seed and min_points": (
        "sphere", TARGET_R, TARGET, PLANTED,
        ["--band", "0.0005", "--seed", "7", "--min-points", "30"],
        {"band": 0.0005, "seed": 7, "min_points": 30}),
    "circle in space": ("circle3d", 6.0, *circle_in_clutter(), [], {}),
    "partial cylinder": ("cylinder", 0.15, *cylinder_in_clutter(), [], {}),
}


def write_xyz(path, points):
    """One "x y z" line a point, digits that read back as the same doubles."""
    path.write_text("".join(f"{x!r} {y!r} {z!r}\n" for x, y, z in points.tolist()))
    return path


@pytest.mark.parametrize("name", CONSENSUS)
def test_reject_is_the_tool_s_reject(name, tool, tmp_path):
    shape, r, points, planted, arguments, options = CONSENSUS[name]
    path = write_xyz(tmp_path / "points.txt", points)
    written, _ = tool.json("--shape", shape, "--radius", r, "--reject", *arguments, path)
    read, lines = arcfit.read(path, dimensions=3)
    got = quietly(FIT[shape], read, r, lines=lines, reject=True, **options)
    assert got.to_dict() == written
    np.testing.assert_array_equal(got.inliers, planted)
    assert written["inliers"] == np.count_nonzero(planted) and written["points"] == got.points
    assert lines[~got.inliers].tolist() == written["rejected_lines"]
    assert got.warnings == written["warnings"]
    # Without lines the rows are numbered from one, as the file's lines are.
    assert quietly(FIT[shape], points, r, reject=True, **options) == got


@pytest.mark.parametrize(
    "options,message",
    [
        ({"band": 0.1}, "^band: needs reject or circles$"),
        ({"seed": 3}, "^seed: needs reject or circles$"),
        ({"min_points": 4}, "^min_points: needs reject or circles$"),
        ({"reject": True, "band": -0.5}, r"^band: '-0.5' is not a positive finite number$"),
        ({"reject": True, "seed": 2**64}, "^seed: 18446744073709551616 is not in the range"),
        ({"reject": True, "min_points": 2}, "^min_points: Value 2 not in range 3 to "),
        ({"reject": True, "tolerance": 0.1}, "^tolerance: not for a "),
    ],
)
@pytest.mark.parametrize("shape", FIT)
def test_the_consensus_options_are_the_api_s_check(shape, options, message):
    with pytest.raises(ValueError, match=message):
        FIT[shape](TARGET, TARGET_R, **options)


def test_reject_without_a_shape_raises_the_tool_s_message(tool, tmp_path):
    """Clutter alone: no sphere holds min_points."""
    strewn = TARGET[~PLANTED]
    path = write_xyz(tmp_path / "clutter.txt", strewn)
    status, _, err = tool.run("--shape", "sphere", "--radius", TARGET_R, "--reject", path)
    assert status != 0
    with pytest.raises(arcfit.FitError) as raised:
        arcfit.fit_sphere(strewn, TARGET_R, reject=True, min_points=40)
    assert raised.value.partial is None and str(raised.value)


# groups of shapes: fit_groups(..., shape=)


def shape_groups():
    """Labels and points of four groups, interleaved: the sphere target in
    its clutter, a second target, a larger sphere and two points that are
    no sphere."""
    second = on_sphere(60, TARGET_R, TARGET_CENTRE + (1, 0, 0), 100, noise=1e-4, seed=12)
    larger = on_sphere(50, 0.1, TARGET_CENTRE + (0, 1, 0), 180, noise=1e-4, seed=13)
    parts = [("target", TARGET), ("second", second), ("larger", larger),
             ("stray", TARGET_CENTRE + np.array([[3.0, 3, 3], [3, 3, 3.5]]))]
    labels = np.concatenate([[name] * len(p) for name, p in parts])
    points = np.vstack([p for _, p in parts])
    planted = np.concatenate([PLANTED, np.zeros(len(points) - len(TARGET), dtype=bool)])
    order = np.random.default_rng(14).permutation(len(points))
    return labels[order], points[order], planted[order]


GROUP_LABELS, GROUP_POINTS, GROUP_PLANTED = shape_groups()


@pytest.mark.parametrize(
    "arguments,options",
    [([], {}), (["--reject"], {"reject": True}),
     (["--reject", "--band", "0.0005", "--seed", "5", "--min-points", "20"],
      {"reject": True, "band": 0.0005, "seed": 5, "min_points": 20})],
    ids=["plain", "reject", "reject with options"],
)
def test_shape_groups_are_the_tool_s_groups(arguments, options, tool, tmp_path):
    path = tmp_path / "groups.csv"
    path.write_text("feature;x;y;z\n" + "".join(
        f"{g};{x!r};{y!r};{z!r}\n" for g, (x, y, z) in zip(GROUP_LABELS, GROUP_POINTS.tolist())))
    status, out, err = tool.run("--json", "--shape", "sphere", "--radius", TARGET_R, "--group", "feature",
                                "--columns", "x,y,z", *arguments, path)
    assert status == 1, err  # the groups that cannot be fitted
    expected = __import__("json").loads(out)["groups"]
    _, lines = arcfit.read(path, columns=("x", "y", "z"), dimensions=3)
    got = quietly(arcfit.fit_groups, GROUP_POINTS, GROUP_LABELS, TARGET_R, lines=lines, shape="sphere",
                  **options)
    assert list(got) == [e["group"] for e in expected] == list(dict.fromkeys(GROUP_LABELS))
    for label, want in zip(got, expected):
        result = got[label]
        assert isinstance(result, arcfit.ShapeResult) and result.group == label
        assert result.to_dict() == want
        assert result.points == want["points"] == np.count_nonzero(GROUP_LABELS == label)
        if "error" in want:
            assert result.error == want["error"] and result.centre is None and result.deviations is None
            assert result.warnings == [] and result.inliers is None
            with pytest.raises(ValueError, match="was not fitted"):
                result.to_svg()
            continue
        assert result.error is None and result.warnings == want["warnings"]
        own = lines[GROUP_LABELS == label]
        if options:
            assert own[~result.inliers].tolist() == want["rejected_lines"]
        else:
            assert result.inliers is None
    if options:
        np.testing.assert_array_equal(got["target"].inliers, GROUP_PLANTED[GROUP_LABELS == "target"])
        want = sphere(GROUP_POINTS[GROUP_PLANTED], TARGET_R)["centre"]
        assert np.abs(got["target"].centre - want).max() < 1e-9 * TARGET_R


FIT_GROUP_CASES = {
    "sphere": ("sphere", CASES["full sphere"][2], CASES["sphere cap of 30 degrees"][2], 72.5, 99.5),
    "circle3d": ("circle3d", CASES["circle on an inclined plane"][2],
                 CASES["arc of 200 degrees on a steep plane"][2], 6.0, 25.0),
    "cylinder": ("cylinder", CASES["cylinder of 90 degrees"][2], CASES["whole cylinder, survey offsets"][2],
                 0.15, 2.75),
}


@pytest.mark.parametrize("name", FIT_GROUP_CASES)
def test_each_shape_group_is_the_fit_of_its_own_points(name):
    """Two groups of two radii (a mapping), interleaved: each is its own
    points' fit, on any number of threads."""
    shape, a, b, ra, rb = FIT_GROUP_CASES[name]
    labels = np.array(["a"] * len(a) + [7] * len(b), dtype=object)
    points = np.vstack([a, b])
    order = np.random.default_rng(15).permutation(len(points))
    labels, points = labels[order], points[order]
    lines = np.arange(len(points), dtype=np.uint32) + 10
    got = quietly(arcfit.fit_groups, points, labels, {"a": ra, 7: rb}, lines=lines, shape=shape)
    assert list(got) == list(dict.fromkeys(labels))
    for label, r in (("a", ra), (7, rb)):
        mine = labels == label
        alone = quietly(FIT[shape], points[mine], r, lines=lines[mine])
        result = got[label]
        assert result.shape == shape and result.radius == r and result.points == np.count_nonzero(mine)
        assert result.centre.tolist() == alone.centre.tolist()
        assert _values(result.direction) == _values(alone.direction)
        np.testing.assert_array_equal(result.deviations, alone.deviations)
        assert result.rms == alone.rms and result.covariance.tolist() == alone.covariance.tolist()
        written = result.to_dict()
        assert written.pop("group") == str(label) and written == alone.to_dict()
    assert quietly(arcfit.fit_groups, points, labels, {"a": ra, 7: rb}, lines=lines, shape=shape,
                   threads=1) == got


def _values(array):
    return None if array is None else array.tolist()


@pytest.mark.parametrize(
    "options,error,message",
    [
        ({"shape": "cube"}, ValueError, "^shape: 'cube' is none of 'circle', 'sphere', 'circle3d', 'cylinder'$"),
        ({"shape": 3}, ValueError, "^shape: 3 is none of "),
        ({"weights": np.ones(len(GROUP_POINTS))}, ValueError, "^weights: not for a sphere$"),
        ({"tolerance": 0.1}, ValueError, "^tolerance: not for a sphere$"),
        ({"band": 0.1}, ValueError, "^band: needs reject or circles$"),
        ({"reject": True, "min_points": 2}, ValueError, "^min_points: Value 2 not in range 3 to "),
        ({"points": GROUP_POINTS[:, :2]}, ValueError, r"is not N x 3 \(one x, y, z row a point\)"),
        ({"radius": {"target": TARGET_R}}, ValueError, "no radius"),
    ],
)
def test_what_shape_groups_refuse(options, error, message):
    arguments = {"points": GROUP_POINTS, "groups": GROUP_LABELS, "radius": TARGET_R, "shape": "sphere", **options}
    with pytest.raises(error, match=message):
        arcfit.fit_groups(**arguments)


# habits


POINTS = on_sphere(40, 2.5, (1, 2, 3), 120, noise=0.001, seed=9)


def partial():
    with pytest.raises(arcfit.FitError) as raised:
        arcfit.fit_cylinder(CASES["cylinder of 90 degrees"][2], 0.15, max_iterations=1)
    return raised.value.partial


KINDS = {
    "sphere": lambda: arcfit.fit_sphere(POINTS, 2.5),
    "sphere with warnings": lambda: quietly(arcfit.fit_sphere, POINTS, 3.0),
    "circle": lambda: arcfit.fit_circle3d(CASES["circle on an inclined plane"][2], 6.0),
    "cylinder": lambda: arcfit.fit_cylinder(CASES["cylinder of 90 degrees"][2], 0.15),
    "sphere target, reject": lambda: arcfit.fit_sphere(TARGET, TARGET_R, reject=True),
    "group, reject": lambda: quietly(arcfit.fit_groups, GROUP_POINTS, GROUP_LABELS, TARGET_R, shape="sphere",
                                     reject=True)["target"],
    "group not fitted": lambda: quietly(arcfit.fit_groups, GROUP_POINTS, GROUP_LABELS, TARGET_R,
                                        shape="sphere")["stray"],
    "did not converge": partial,
}


@pytest.mark.parametrize("kind", KINDS)
def test_a_result_pickles_and_copies_as_itself(kind):
    assert_every_copy_is_the_result(KINDS[kind]())


def test_a_fit_that_did_not_converge_raises_with_where_it_stopped():
    stopped = partial()
    assert isinstance(stopped, arcfit.ShapeResult) and stopped.iterations >= 1
    assert stopped.rms is None and stopped.covariance is None and stopped.free_fit is None
    with pytest.raises(ValueError, match="did not converge"):
        stopped.to_dict()
    with pytest.raises(arcfit.FitError) as raised:
        arcfit.fit_cylinder(CASES["cylinder of 90 degrees"][2], 0.15, max_iterations=1)
    assert assert_a_fit_error_pickles(raised.value).partial is not None


def test_results_differ_by_their_values():
    plain = arcfit.fit_sphere(POINTS, 2.5)
    assert plain == arcfit.fit_sphere(POINTS.copy(), 2.5)
    assert plain != arcfit.fit_sphere(POINTS[:-1], 2.5)
    assert plain != quietly(arcfit.fit_sphere, POINTS, 2.6)
    assert plain != quietly(arcfit.fit_cylinder, POINTS, 2.5)
    assert plain != quietly(arcfit.fit, POINTS[:, :2], 2.5) and plain != plain.to_dict()
    with pytest.raises(TypeError):
        hash(plain)


def test_every_form_of_the_points_gives_the_same_fit():
    pandas = pytest.importorskip("pandas")
    want = arcfit.fit_sphere(POINTS, 2.5)
    x, y, z = POINTS.T.copy()
    frame = pandas.DataFrame({"x": x, "y": y, "z": z})
    nullable = frame.astype("Float64")
    for got in (
        arcfit.fit_sphere(x, y, z, 2.5),
        arcfit.fit_sphere(x=x, y=y, z=z, radius=2.5),
        arcfit.fit_sphere(points=POINTS, radius=2.5),
        arcfit.fit_sphere(POINTS.tolist(), np.float32(2.5)),
        arcfit.fit_sphere(np.asfortranarray(POINTS), 2.5),
        arcfit.fit_sphere(np.hstack([POINTS, POINTS])[:, :3], 2.5),
        arcfit.fit_sphere(frame, 2.5),
        arcfit.fit_sphere(nullable, 2.5),
        arcfit.fit_sphere(frame["x"], frame["y"], frame["z"], 2.5),
        arcfit.fit_sphere(x, y, z=z, radius=2.5),
    ):
        assert got == want
    integers = np.array([[5, 0, 0], [0, 5, 0], [0, 0, 5], [-5, 0, 0], [0, -5, 0]])
    assert arcfit.fit_sphere(integers, 5).centre.tolist() == [0, 0, 0]


@pytest.mark.parametrize(
    "call,error,message",
    [
        (lambda f: f(POINTS, "2.5"), TypeError, "radius: '2.5' is not a real number"),
        (lambda f: f(POINTS, True), TypeError, "radius: True is not a real number"),
        (lambda f: f(POINTS), TypeError, r"missing the radius"),
        (lambda f: f(POINTS, 2.5, points=POINTS), TypeError, "multiple values for argument 'points'"),
        (lambda f: f(POINTS, 1, 2, 3, 4), TypeError, r"takes \(points, radius\) or \(x, y, z, radius\)"),
        (lambda f: f(POINTS[:, 0], POINTS[:, 1], radius=2.5), TypeError, "or all of x, y and z"),
        (lambda f: f(POINTS, x=POINTS[:, 0], radius=2.5), TypeError, "not both"),
        (lambda f: f(POINTS, 2.5, max_iterations=1.5), TypeError, ""),
        (lambda f: f(POINTS[:, :2], 2.5), ValueError, r"is not N x 3 \(one x, y, z row a point\)"),
        (lambda f: f(np.zeros((0, 3)), 2.5), ValueError, "no points"),
        (lambda f: f(np.where(np.arange(120).reshape(40, 3) == 50, np.nan, POINTS), 2.5),
         ValueError, r"points\[16, 2\]: nan is not a finite number"),
        (lambda f: f(POINTS[:, 0], POINTS[:, 1], POINTS[:-1, 2], 2.5), ValueError,
         "x, y and z: 40, 40 and 39 values"),
        (lambda f: f(POINTS, -2.5), ValueError, "radius: "),
        (lambda f: f(POINTS, 2.5, tolerance=0.1), ValueError, "tolerance: not for a "),
        (lambda f: f(POINTS, 2.5, max_iterations=0), ValueError, "max_iterations: "),
        (lambda f: f(POINTS, 2.5, lines=[1, 2]), ValueError, "lines: not 40 whole numbers"),
    ],
)
@pytest.mark.parametrize("shape", FIT)
def test_what_a_fit_refuses(shape, call, error, message):
    with pytest.raises(error, match=message):
        call(FIT[shape])


def test_points_that_cannot_be_fitted_raise_fit_error():
    for shape, points in [("sphere", POINTS[:2]), ("circle3d", POINTS[:2]),
                          ("cylinder", np.array([[0, 0, 0], [1, 1, 1], [2, 2, 2], [3, 3, 3.0]] * 3))]:
        with pytest.raises(arcfit.FitError) as raised:
            FIT[shape](points, 2.5)
        assert raised.value.partial is None and str(raised.value)


def test_warnings_are_issued_and_kept():
    assert_warns_and_keeps(lambda: arcfit.fit_sphere(POINTS, 3.0), __file__)
