"""Suspect points and the consensus fit (reject, circles) against the tool:
the same points give the same JSON objects, warnings and messages; the
inliers are the points the tool's report names."""

import numpy as np
import pytest

import arcfit
from conftest import arc

RADIUS = 10.0


def write_with_header(path, points):
    """A header line, then one "x,y" line a point: point i is on line
    i + 2, so a fit that numbered rows would name other lines."""
    rows = "".join(f"{float(x)!r},{float(y)!r}\n" for x, y in points)
    path.write_text("x,y\n" + rows)
    return path


def warnings_of(stderr):
    return [line.removeprefix("arcfit: warning: ") for line in stderr.splitlines()]


def with_hit(points, index, by):
    """The points with one of them moved out along its radius from the
    origin's side: a spurious probe hit."""
    hit = points.copy()
    hit[index] *= 1 + by / np.hypot(*hit[index])
    return hit


# Well inside the circle's scatter, then a hit far beyond it.
ARC = arc(60, RADIUS, (0, 0), 0, 300, noise=0.002, seed=21)
ONE_HIT = with_hit(ARC, 17, 0.05)
TWO_HITS = with_hit(with_hit(ARC, 3, -0.04), 44, 0.06)


@pytest.mark.parametrize(
    "points, suspects",
    [(ONE_HIT, [17]), (TWO_HITS, [3, 44]), (ARC, [])],
    ids=["one hit", "two hits", "none"],
)
def test_suspects_and_their_lines_are_the_tool_s(points, suspects, tool, tmp_path):
    path = write_with_header(tmp_path / "points.csv", points)
    expected, stderr = tool.json("--radius", RADIUS, path)
    read, lines = arcfit.read(path)
    result = arcfit.fit(read, RADIUS, lines=lines)
    assert result.suspects.tolist() == suspects
    assert expected["suspect_lines"] == [i + 2 for i in suspects]
    assert result.to_dict() == expected
    assert result.warnings == warnings_of(stderr)
    assert any("line" in w for w in result.warnings) == bool(suspects)


def test_without_lines_the_rows_are_numbered_from_one(tool, tmp_path):
    path = tmp_path / "points.csv"
    path.write_text("".join(f"{x!r},{y!r}\n" for x, y in ONE_HIT))
    expected, _ = tool.json("--radius", RADIUS, path)
    assert expected["suspect_lines"] == [18]
    assert arcfit.fit(ONE_HIT, RADIUS).to_dict() == expected


@pytest.mark.parametrize(
    "lines, message",
    [
        (np.arange(59), "lines: not 60 whole numbers"),
        (np.ones(60) * 1.5, "lines: not 60 whole numbers"),
        (np.arange(60) - 1, "lines: a line number is not in the range"),
        (np.arange(60) + 2**32, "lines: a line number is not in the range"),
    ],
)
def test_lines_are_one_whole_number_a_point(lines, message):
    with pytest.raises(ValueError, match=message):
        arcfit.fit(ARC, RADIUS, lines=lines)


def ring_with_strays(seed):
    """45 points on an arc with noise and 15 strays inside and around it."""
    rng = np.random.default_rng(seed)
    on = arc(45, RADIUS, (3, -2), 0, 270, noise=0.003, seed=seed)
    strays = rng.uniform(-12, 12, (15, 2)) + (3, -2)
    points = np.vstack([on, strays])
    return points[rng.permutation(len(points))]


STRAYS = ring_with_strays(31)

# The consensus options, as the tool's arguments and as fit's.
REJECTING = {
    "defaults": ([], {}),
    "a band": (["--band", "0.05"], {"band": 0.05}),
    "a seed": (["--seed", "12345"], {"seed": 12345}),
    "min points": (["--min-points", "40"], {"min_points": 40}),
    "all three": (["--band", "0.02", "--seed", "0", "--min-points", "3"], {"band": 0.02, "seed": 0, "min_points": 3}),
}


def least_squares_centre(points, radius):
    """The centre C of least sum (|P - C| - R)^2, in double precision, by
    Gauss-Newton from the points' centroid: an independent solver (numpy
    alone, as the suite needs nothing else) for a fit's inliers."""
    centre = points.mean(axis=0)
    for _ in range(100):
        d = points - centre
        distance = np.hypot(d[:, 0], d[:, 1])
        jacobian = -d / distance[:, None]
        step = np.linalg.lstsq(jacobian, -(distance - radius), rcond=None)[0]
        centre = centre + step
        if np.hypot(*step) < 1e-14 * radius:
            break
    return centre


@pytest.mark.parametrize("name", REJECTING)
def test_reject_is_the_tool_s_reject(name, tool, tmp_path):
    arguments, options = REJECTING[name]
    path = write_with_header(tmp_path / "points.csv", STRAYS)
    expected, stderr = tool.json("--radius", RADIUS, "--reject", *arguments, path)
    points, lines = arcfit.read(path)
    result = arcfit.fit(points, RADIUS, lines=lines, reject=True, **options)
    assert result.to_dict() == expected
    assert result.warnings == warnings_of(stderr)
    assert result.inliers.dtype == bool and result.inliers.shape == (len(points),)
    assert lines[~result.inliers].tolist() == expected["rejected_lines"]
    assert result.points == len(points)
    # The centre is the least-squares one of the inliers alone, to what
    # the fit's single-precision steps resolve: a part in 10^7 of the radius.
    centre = least_squares_centre(points[result.inliers], RADIUS)
    np.testing.assert_allclose(result.centre, centre, rtol=0, atol=RADIUS * 1e-7)
    np.testing.assert_array_equal(result.deviations, np.hypot(*(points - result.centre).T) - RADIUS)


def test_reject_names_suspects_among_the_inliers(tool, tmp_path):
    # A hit just beyond the band a robust scale gives, but within the one given.
    points = with_hit(ARC, 9, 0.03)
    path = write_with_header(tmp_path / "points.csv", points)
    expected, _ = tool.json("--radius", RADIUS, "--reject", "--band", "0.1", path)
    read, lines = arcfit.read(path)
    result = arcfit.fit(read, RADIUS, lines=lines, reject=True, band=0.1)
    assert result.inliers.all()
    assert result.suspects.tolist() == [9]
    assert result.to_dict() == expected
    assert expected["suspect_lines"] == [11]


def two_rings():
    """Two arcs of the radius, 30 and 24 points, and a few strays."""
    rng = np.random.default_rng(41)
    first = arc(30, RADIUS, (0, 0), 0, 300, noise=0.002, seed=42)
    second = arc(24, RADIUS, (40, 5), 20, 250, noise=0.002, seed=43)
    strays = rng.uniform(-15, 55, (6, 2))
    return np.vstack([first, strays, second])


RINGS = two_rings()


@pytest.mark.parametrize(
    "circles, arguments",
    [(1, ["--circles", "1"]), (2, ["--circles", "2"]), (5, ["--circles", "5"]), ("all", ["--circles", "all"])],
)
def test_each_circle_is_an_element_of_the_tool_s_circles(circles, arguments, tool, tmp_path):
    path = write_with_header(tmp_path / "points.csv", RINGS)
    expected, stderr = tool.json("--radius", RADIUS, *arguments, path)
    points, lines = arcfit.read(path)
    results = arcfit.fit(points, RADIUS, lines=lines, circles=circles)
    assert isinstance(results, list)
    assert [r.to_dict() for r in results] == expected["circles"]
    assert len(results) == (1 if circles == 1 else 2)
    taken = np.zeros(len(points), dtype=bool)
    for k, (result, element) in enumerate(zip(results, expected["circles"])):
        assert lines[result.inliers].tolist() == element["lines"]
        assert result.points == element["points"] == np.count_nonzero(result.inliers)
        assert not (taken & result.inliers).any()  # a point belongs to one circle
        taken |= result.inliers
        for warning in result.warnings:
            assert f"warning: circle {k + 1}: {warning}" in stderr
    assert lines[~taken].tolist() == expected["unassigned_lines"]


def test_reject_with_circles_is_circles():
    both = arcfit.fit(RINGS, RADIUS, reject=True, circles=2)
    alone = arcfit.fit(RINGS, RADIUS, circles=2)
    assert [r.to_dict() for r in both] == [r.to_dict() for r in alone]


def test_no_circle_raises_the_tool_s_message(tool, tmp_path):
    points = np.random.default_rng(51).uniform(-50, 50, (12, 2))
    path = write_with_header(tmp_path / "points.csv", points)
    for arguments, options in [(["--reject"], {"reject": True}), (["--circles", "all"], {"circles": "all"})]:
        status, _, stderr = tool.run("--radius", 1, *arguments, "--min-points", 10, path)
        assert status == 1
        with pytest.raises(arcfit.FitError) as raised:
            arcfit.fit(points, 1.0, min_points=10, **options)
        assert f"arcfit: {raised.value}\n" == stderr
        assert raised.value.partial is None


@pytest.mark.parametrize(
    "options, message",
    [
        ({"band": 0.1}, "^band: needs reject or circles$"),
        ({"seed": 3}, "^seed: needs reject or circles$"),
        ({"min_points": 4}, "^min_points: needs reject or circles$"),
        ({"reject": True, "band": -0.5}, r"^band: '-0.5' is not a positive finite number$"),
        ({"reject": True, "band": np.inf}, "band: 'inf' is not"),
        ({"reject": True, "seed": -1}, r"^seed: -1 is not in the range 0 to 18446744073709551615$"),
        ({"reject": True, "seed": 2**64}, "seed: 18446744073709551616 is not in the range"),
        ({"reject": True, "min_points": 2}, r"^min_points: Value 2 not in range 3 to 1073741824$"),
        ({"circles": 0}, r"^circles: 0 is neither a whole number of at least 1 nor 'all'$"),
        ({"circles": 1000001}, "circles: '1000001' is neither"),
        ({"circles": 2.5}, "circles: 2.5 is neither"),
        ({"circles": "some"}, "circles: 'some' is neither"),
        ({"circles": True}, "circles: True is neither"),
    ],
)
def test_the_consensus_options_are_checked_as_the_tool_checks_them(options, message):
    with pytest.raises(ValueError, match=message):
        arcfit.fit(RINGS, RADIUS, **options)


def test_reject_s_picture_is_the_tool_s(tool, tmp_path):
    path = write_with_header(tmp_path / "points.csv", STRAYS)
    picture = tmp_path / "fit.svg"
    status, _, _ = tool.run("--radius", RADIUS, "--reject", "--svg", picture, path)
    assert status == 0
    result = arcfit.fit(arcfit.read(path)[0], RADIUS, reject=True)
    assert result.to_svg(f"arcfit: {path}, radius 10") == picture.read_text()
    assert "59 inliers" not in repr(result) and f"{np.count_nonzero(result.inliers)} inliers" in repr(result)
