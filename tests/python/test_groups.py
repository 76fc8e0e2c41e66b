"""arcfit.fit_groups against the tool's --group --json: each group's result
is its element of "groups", fitted or not, in the order the groups first
appear, on any number of threads."""

import warnings

import numpy as np
import pytest

import arcfit
from conftest import arc, longest_wait_beside

RADIUS = 4.0


def features():
    """Points of five features in one table, interleaved as a scanner
    might write them: labels, points and which are strays or hits."""
    rng = np.random.default_rng(61)
    parts = [
        ("bore 2", arc(40, RADIUS, (0, 0), 0, 330, noise=0.001, seed=62)),
        ("bore 1", arc(25, RADIUS, (20, 3), 10, 200, noise=0.002, seed=63)),
        ("stray", np.array([[50.0, 50.0]])),
        ("bore 3", np.vstack([arc(30, RADIUS, (-15, 8), 0, 270, noise=0.001, seed=64), rng.uniform(-20, -10, (6, 2)) + (0, 8)])),
        ("twice", np.array([[1.0, 1.0], [1.0, 1.0]])),
    ]
    labels = np.concatenate([[name] * len(p) for name, p in parts])
    points = np.vstack([p for _, p in parts])
    points[12] *= 1 + 0.02 / np.hypot(*points[12])  # a hit in "bore 2"
    order = rng.permutation(len(points))
    return labels[order], points[order]


LABELS, POINTS = features()


def write_groups(path, labels, points):
    rows = "".join(f"{g},{x!r},{y!r}\n" for g, (x, y) in zip(labels, points))
    path.write_text("feature,x,y\n" + rows)
    return path


def tool_groups(tool, path, *arguments):
    status, out, err = tool.run("--json", "--radius", RADIUS, "--group", "feature", "--columns", "x,y", *arguments, path)
    assert status == 1, err  # the groups that cannot be fitted
    import json

    return json.loads(out)["groups"], err


@pytest.mark.parametrize(
    "arguments, options",
    [([], {}), (["--reject"], {"reject": True}), (["--reject", "--band", "0.01", "--seed", "5", "--min-points", "4"], {"reject": True, "band": 0.01, "seed": 5, "min_points": 4})],
    ids=["plain", "reject", "reject with options"],
)
def test_each_group_is_its_element_of_the_tool_s_groups(arguments, options, tool, tmp_path):
    path = write_groups(tmp_path / "groups.csv", LABELS, POINTS)
    expected, stderr = tool_groups(tool, path, *arguments)
    lines = np.arange(len(POINTS)) + 2
    results = arcfit.fit_groups(POINTS, LABELS, RADIUS, lines=lines, **options)
    assert list(results) == [e["group"] for e in expected]
    assert [r.to_dict() for r in results.values()] == expected
    for label, result in results.items():
        assert result.group == label
        mine = LABELS == label
        assert result.points == np.count_nonzero(mine)
        if result.error is not None:
            assert f"arcfit: group '{label}': {result.error}\n" in stderr
            assert result.centre is None and result.deviations is None
            continue
        for warning in result.warnings:
            assert f"arcfit: warning: group '{label}': {warning}\n" in stderr
        # The group's own points, in input order.
        assert result.suspects.tolist() == [k for k, line in enumerate(lines[mine]) if line in result.to_dict()["suspect_lines"]]
        np.testing.assert_array_equal(result.deviations, np.hypot(*(POINTS[mine] - result.centre).T) - RADIUS)
        if options:
            assert lines[mine][~result.inliers].tolist() == result.to_dict()["rejected_lines"]
        else:
            assert result.inliers is None


def test_the_table_reaches_errors_suspects_and_rejections():
    plain = arcfit.fit_groups(POINTS, LABELS, RADIUS)
    assert plain["stray"].error.startswith("one point")
    assert plain["twice"].error.startswith("all 2 points coincide")
    assert plain["bore 2"].suspects.size == 1
    assert plain["bore 1"].to_svg().startswith("<?xml")
    with pytest.raises(ValueError, match="^group 'stray' was not fitted: one point"):
        plain["stray"].to_svg()
    assert "not fitted" in repr(plain["stray"])
    rejecting = arcfit.fit_groups(POINTS, LABELS, RADIUS, reject=True)
    assert np.count_nonzero(~rejecting["bore 3"].inliers) >= 6


def test_a_group_fits_as_its_points_alone():
    results = arcfit.fit_groups(POINTS, LABELS, RADIUS)
    for label in ("bore 1", "bore 2", "bore 3"):
        mine = LABELS == label
        alone = arcfit.fit(POINTS[mine], RADIUS, lines=np.flatnonzero(mine) + 1).to_dict()
        assert results[label].to_dict() == {"group": label, **alone}


def test_the_results_are_the_same_on_any_number_of_threads():
    many = np.repeat(np.arange(40), len(POINTS))
    points = np.vstack([POINTS + (50 * g, 0) for g in range(40)])
    serial = arcfit.fit_groups(points, many, RADIUS, threads=1)
    for threads in (2, 7, None):
        parallel = arcfit.fit_groups(points, many, RADIUS, threads=threads)
        assert [r.to_dict() for r in parallel.values()] == [r.to_dict() for r in serial.values()]


@pytest.mark.parametrize(
    "groups, keys, names",
    [
        (["b", "a", "b", "c", "a"], ["b", "a", "c"], ["b", "a", "c"]),
        (np.array([7, 3, 7, 3, 7]), [7, 3], ["7", "3"]),
        ([2.5, 1, 2.5, 1, 1], [2.5, 1], ["2.5", "1"]),
        (np.array([2.5, 1, 2.5, 1, 1]), [2.5, 1.0], ["2.5", "1.0"]),
        ([b"x", b"y", b"x", b"y", b"y"], [b"x", b"y"], ["x", "y"]),
        ([("a", 1), ("a", 2), ("a", 1), ("a", 2), ("a", 1)], [("a", 1), ("a", 2)], ["('a', 1)", "('a', 2)"]),
    ],
    ids=["strings", "integers", "numbers of a list", "floats of an array", "bytes", "tuples"],
)
def test_labels_are_keyed_in_order_of_first_appearance(groups, keys, names):
    points = arc(5, RADIUS, (0, 0), 0, 90)
    results = arcfit.fit_groups(points, groups, RADIUS)
    assert list(results) == keys
    assert [r.to_dict()["group"] for r in results.values()] == names


@pytest.mark.parametrize(
    "groups, options, message",
    [
        (np.zeros(3), {}, r"groups: an array of shape \(3,\) is not one label a point \(5\)"),
        ([1, 2], {}, r"^groups: 2 labels are not one a point \(5\)$"),
        (np.zeros((5, 1)), {}, r"shape \(5, 1\)"),
        (np.zeros(5), {"threads": 0}, r"^threads: 0 is not in the range 1 to 1024$"),
        (np.zeros(5), {"threads": 1025}, "threads: 1025 is not in the range"),
        (np.zeros(5), {"band": 0.1}, "^band: needs reject or circles$"),
        (np.zeros(5), {"reject": True, "min_points": 1}, "min_points: Value 1 not in range"),
        (np.zeros(5), {"lines": [1, 2]}, "lines: not 5 whole numbers"),
    ],
)
def test_what_cannot_be_grouped_is_a_value_error(groups, options, message):
    with pytest.raises(ValueError, match=message):
        arcfit.fit_groups(arc(5, RADIUS, (0, 0), 0, 90), groups, RADIUS, **options)


def test_the_gil_is_released_while_fitting_groups():
    points = arc(1_000_000, 5.0, (1, 1), 0, 300, noise=0.01, seed=9)
    groups = np.arange(len(points)) % 4
    wait, took = longest_wait_beside(lambda: arcfit.fit_groups(points, groups, 5.0, threads=1))
    assert wait < took / 3


def test_a_groups_points_are_named_by_index_whatever_their_lines():
    """Lines that repeat (a caller's own numbering) must not decide which
    point is named: the outlier at index 13 is named, plain and rejected."""
    points = arc(20, 10.0, (0, 0), 0, 300, noise=0.001, seed=91)
    points[13] *= 1.03  # 0.3 off a circle of radius 10
    for reject in (False, True):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", arcfit.ArcfitWarning)
            (result,) = arcfit.fit_groups(points, ["A"] * 20, 10.0,
                                          lines=[5] * 20, reject=reject).values()
        assert list(result.suspects) == ([] if reject else [13])
        if reject:
            assert list(np.flatnonzero(~result.inliers)) == [13]
