"""What a metrologist reads from the tool: the roundness reference circles
and the fixed-radius minimax centre (--roundness, --minimax) of a lobed
profile, against exhaustive searches over the bases that decide them and
a sequence of scipy linprog problems; the centre's covariance and
correlation against (J^T J)^-1 s^2 in numpy. Each for the plain fit, the
inliers of --reject, each circle of --circles and each group of --group."""

import itertools
import math
import re

import numpy as np
import pytest
from scipy.optimize import least_squares, linprog
from scipy.spatial import Delaunay

from conftest import write_points

R = 25.0
CENTRE = (3.5, -1.25)


def lobed(n=36, centre=CENTRE, phase=0.3):
    """A 3-lobed form of 4 um and a 7-lobed one of 0.7 um on R = 25, so the
    four circles have four different centres."""
    t = 2 * np.pi * np.arange(n) / n
    r = R + 0.004 * np.cos(3 * t + phase) + 0.0007 * np.sin(7 * t)
    return np.column_stack([centre[0] + r * np.cos(t), centre[1] + r * np.sin(t)])


# exhaustive searches: every centre a basis can decide, the best of them


def circumcentres(p):
    """The centre of the circle through each triple of points."""
    tri = np.array(list(itertools.combinations(range(len(p)), 3)))
    a, b, c = p[tri[:, 0]], p[tri[:, 1]], p[tri[:, 2]]
    d = 2 * (a[:, 0] * (b[:, 1] - c[:, 1]) + b[:, 0] * (c[:, 1] - a[:, 1])
             + c[:, 0] * (a[:, 1] - b[:, 1]))
    keep = np.abs(d) > 1e-12
    a, b, c, d = a[keep], b[keep], c[keep], d[keep]
    sa, sb, sc = (a ** 2).sum(1), (b ** 2).sum(1), (c ** 2).sum(1)
    x = (sa * (b[:, 1] - c[:, 1]) + sb * (c[:, 1] - a[:, 1]) + sc * (a[:, 1] - b[:, 1])) / d
    y = (sa * (c[:, 0] - b[:, 0]) + sb * (a[:, 0] - c[:, 0]) + sc * (b[:, 0] - a[:, 0])) / d
    return np.column_stack([x, y])


def bisector_crossings(p):
    """Where the perpendicular bisectors of two pairs cross: the centres
    equidistant from a pair on one circle and a pair on the other."""
    pairs = np.array(list(itertools.combinations(range(len(p)), 2)))
    mid = (p[pairs[:, 0]] + p[pairs[:, 1]]) / 2
    n = p[pairs[:, 1]] - p[pairs[:, 0]]  # the bisector: n . X = n . mid
    k = (n * mid).sum(1)
    i, j = np.triu_indices(len(pairs), 1)
    det = n[i, 0] * n[j, 1] - n[i, 1] * n[j, 0]
    keep = np.abs(det) > 1e-9
    i, j, det = i[keep], j[keep], det[keep]
    x = (k[i] * n[j, 1] - k[j] * n[i, 1]) / det
    y = (n[i, 0] * k[j] - n[j, 0] * k[i]) / det
    return np.column_stack([x, y])


def distances(p, centres, chunk=20000):
    for s in range(0, len(centres), chunk):
        c = centres[s:s + chunk]
        yield c, np.hypot(p[None, :, 0] - c[:, None, 0], p[None, :, 1] - c[:, None, 1])


def best(p, centres, score):
    """The centre of least score(distances) among the candidates."""
    found, least = None, math.inf
    for c, d in distances(p, centres):
        s = score(d)
        k = int(np.argmin(s))
        if s[k] < least:
            found, least = c[k], s[k]
    return found


def minimum_zone(p):
    return best(p, np.vstack([circumcentres(p), bisector_crossings(p)]),
                lambda d: d.max(1) - d.min(1))


def inscribed(p):
    c = circumcentres(p)
    c = c[Delaunay(p).find_simplex(c) >= 0]
    return best(p, c, lambda d: -d.min(1))


def circumscribed(p):
    pairs = np.array(list(itertools.combinations(range(len(p)), 2)))
    mids = (p[pairs[:, 0]] + p[pairs[:, 1]]) / 2
    return best(p, np.vstack([circumcentres(p), mids]), lambda d: d.max(1))


def least_squares_circle(p):
    def e(v):
        return np.hypot(p[:, 0] - v[0], p[:, 1] - v[1]) - v[2]
    c0 = p.mean(0)
    fit = least_squares(e, [c0[0], c0[1], np.hypot(*(p[0] - c0))], xtol=1e-15, ftol=1e-15, gtol=1e-15)
    return fit.x


def minimax(p, radius):
    """min over C of max |(|P - C| - radius)|: a linear programme in the
    centre's step and the largest deviation t about the deviations
    linearised at C, solved again from each new centre until the step
    vanishes."""
    c = least_squares_circle(p)[:2]
    for _ in range(50):
        d = np.hypot(p[:, 0] - c[0], p[:, 1] - c[1])
        u = (p - c) / d[:, None]
        e = d - radius
        # e - u . step <= t and -(e - u . step) <= t
        a = np.vstack([np.column_stack([-u, -np.ones(len(p))]),
                       np.column_stack([u, -np.ones(len(p))])])
        b = np.concatenate([-e, e])
        bound = radius / 10
        lp = linprog([0, 0, 1], A_ub=a, b_ub=b,
                     bounds=[(-bound, bound), (-bound, bound), (0, None)], method="highs")
        assert lp.status == 0
        c = c + lp.x[:2]
        if np.hypot(*lp.x[:2]) < 1e-14 * radius:
            break
    return c, np.abs(np.hypot(p[:, 0] - c[0], p[:, 1] - c[1]) - radius).max()


def spread(p, c):
    d = np.hypot(p[:, 0] - c[0], p[:, 1] - c[1])
    return d.min(), d.max()


# the tool's object against them

AGREE = 1e-9 * R


def assert_centre(got, c):
    assert abs(got["x"] - c[0]) < AGREE and abs(got["y"] - c[1]) < AGREE, (got, c)


def check_roundness(j, p):
    ls = least_squares_circle(p)
    k = j["least_squares"]
    assert_centre(k["centre"], ls[:2])
    assert k["radius"] == pytest.approx(ls[2], abs=AGREE)
    low, high = spread(p, ls[:2])
    assert k["ront"] == pytest.approx(high - low, abs=AGREE)
    for name, find in [("minimum_zone", minimum_zone), ("maximum_inscribed", inscribed),
                       ("minimum_circumscribed", circumscribed)]:
        c = find(p)
        k = j[name]
        assert_centre(k["centre"], c)
        low, high = spread(p, c)
        assert k["ront"] == pytest.approx(high - low, abs=AGREE), name
        if name == "minimum_zone":
            assert k["radii"]["inner"] == pytest.approx(low, abs=AGREE)
            assert k["radii"]["outer"] == pytest.approx(high, abs=AGREE)
        else:
            assert k["radius"] == pytest.approx(low if name == "maximum_inscribed" else high,
                                                abs=AGREE)


def check_minimax(j, p, radius=R):
    c, worst = minimax(p, radius)
    assert_centre(j["centre"], c)
    assert j["max_deviation"] == pytest.approx(worst, abs=AGREE)


@pytest.fixture
def profile(tmp_path):
    p = lobed()
    return p, write_points(tmp_path / "lobed.csv", p)


def test_the_circles_of_a_lobed_form_are_those_of_exhaustive_searches(tool, profile):
    p, path = profile
    j, err = tool.json("--radius", R, "--roundness", "--minimax", path)
    assert err == ""
    check_roundness(j["roundness"], p)
    check_minimax(j["minimax"], p)
    # The four centres differ: each circle is its own search's.
    centres = {(round(k["centre"]["x"], 7), round(k["centre"]["y"], 7))
               for k in j["roundness"].values()}
    assert len(centres) >= 3


NUMBER = r"(-?[0-9.e+-]+)"


def test_the_text_gives_the_same_circles_one_line_each_after_the_fit(tool, profile):
    p, path = profile
    status, out, err = tool.run("--radius", R, "--roundness", "--minimax", path)
    assert status == 0 and err == ""
    plain = tool.run("--radius", R, path)[1]
    assert out.startswith(plain)  # the other lines as they were
    lines = out[len(plain):].splitlines()
    assert [line.split(":")[0] for line in lines] == [
        "roundness least squares", "roundness minimum zone", "roundness maximum inscribed",
        "roundness minimum circumscribed", "minimax"]
    zone = re.fullmatch(rf"roundness minimum zone: centre {NUMBER}, {NUMBER}, "
                        rf"radii {NUMBER}, {NUMBER}, RONt {NUMBER}", lines[1])
    c = minimum_zone(p)
    low, high = spread(p, c)
    expected = [c[0], c[1], low, high, high - low]
    for got, want in zip(map(float, zone.groups()), expected):
        assert got == pytest.approx(want, rel=1e-5, abs=1e-9)
    mm = re.fullmatch(rf"minimax: centre {NUMBER}, {NUMBER}, max deviation {NUMBER}", lines[4])
    c, worst = minimax(p, R)
    for got, want in zip(map(float, mm.groups()), [c[0], c[1], worst]):
        assert got == pytest.approx(want, rel=1e-5, abs=1e-9)


def test_only_what_is_asked_for(tool, profile):
    _, path = profile
    j, _ = tool.json("--radius", R, path)
    assert "roundness" not in j and "minimax" not in j
    j, _ = tool.json("--radius", R, "--minimax", path)
    assert "roundness" not in j and "minimax" in j


def test_an_arc_has_no_zone_nor_inscribed_circle_and_says_why(tool, tmp_path):
    p = lobed(36)[:12]  # 110 degrees
    path = write_points(tmp_path / "arc.csv", p)
    j, _ = tool.json("--radius", R, "--roundness", "--minimax", path)
    for name in ("minimum_zone", "maximum_inscribed"):
        assert j["roundness"][name]["available"] is False
        assert j["roundness"][name]["reason"]
    check_minimax(j["minimax"], p)
    out = tool.run("--radius", R, "--roundness", path)[1]
    assert re.search(r"^roundness minimum zone: not available \(.+\)$", out, re.M)
    two = write_points(tmp_path / "two.csv", p[:2])
    j, _ = tool.json("--radius", R, "--roundness", "--minimax", two)
    assert j["minimax"]["available"] is False
    assert all(k["available"] is False for k in j["roundness"].values())


def test_reject_circles_and_groups_give_each_fits_own_points(tool, tmp_path):
    p = lobed()
    q = lobed(30, centre=(80.0, 10.0), phase=1.1)
    outlier = np.array([[CENTRE[0] + R + 3, CENTRE[1]]])
    hit = write_points(tmp_path / "hit.csv", np.vstack([p, outlier]))
    # A band that holds the whole form: the inliers are the profile.
    j, _ = tool.json("--radius", R, "--roundness", "--minimax", "--reject", "--band", 0.01, hit)
    assert j["rejected_lines"] == [37]
    check_roundness(j["roundness"], p)
    check_minimax(j["minimax"], p)
    # The estimated band: of the inliers it keeps.
    j, _ = tool.json("--radius", R, "--roundness", "--minimax", "--reject", hit)
    inliers = np.delete(np.vstack([p, outlier]), np.array(j["rejected_lines"]) - 1, axis=0)
    assert 3 <= len(inliers) <= len(p)
    check_roundness(j["roundness"], inliers)
    check_minimax(j["minimax"], inliers)

    both = np.vstack([p, q])
    j, _ = tool.json("--radius", R, "--roundness", "--minimax", "--circles", 2,
                     write_points(tmp_path / "two.csv", both))
    for k in j["circles"]:
        own = both[np.array(k["lines"]) - 1]
        check_roundness(k["roundness"], own)
        check_minimax(k["minimax"], own)

    text = "".join(f"{g},{x!r},{y!r}\n" for g, pts in (("a", p), ("b", q)) for x, y in pts)
    grouped = tmp_path / "groups.csv"
    grouped.write_text(text)
    j, _ = tool.json("--radius", R, "--roundness", "--minimax", "--group", 1,
                     "--columns", "2,3", grouped)
    for k, own in zip(j["groups"], (p, q)):
        check_roundness(k["roundness"], own)
        check_minimax(k["minimax"], own)
    out = tool.run("--radius", R, "--minimax", "--group", 1, "--columns", "2,3", grouped)[1]
    assert len(re.findall(r"^'[ab]' minimax: centre ", out, re.M)) == 2


def test_covariance_and_correlation_of_the_bore(tool, examples):
    bore = examples / "bore-arc.csv"
    j, _ = tool.json("--radius", 12.5, bore)
    p = np.loadtxt(bore, delimiter=";", comments="#", skiprows=3, ndmin=2)[:, :2]
    c = np.array([j["centre"]["x"], j["centre"]["y"]])
    d = np.hypot(*(p - c).T)
    jac = -(p - c) / d[:, None]
    s2 = ((d - 12.5) ** 2).sum() / (len(p) - 2)
    cov = np.linalg.inv(jac.T @ jac) * s2
    np.testing.assert_allclose(j["covariance"], cov, rtol=1e-9)
    assert j["covariance"][0][1] == j["covariance"][1][0]
    u = j["standard_uncertainty"]
    assert u["x"] == pytest.approx(math.sqrt(cov[0, 0]), rel=1e-12)
    out = tool.run("--radius", 12.5, bore)[1]
    rho = cov[0, 1] / math.sqrt(cov[0, 0] * cov[1, 1])
    assert f"\ncorrelation: {rho:.3f}\n" in out
    assert "standard uncertainty:" in out.split("correlation:")[0].splitlines()[-1]
    assert f"{rho:.3f}" == "-0.137"


def test_no_covariance_where_there_is_no_uncertainty(tool):
    j, _ = tool.json("--radius", 5, text=b"0,0\n6,0\n")
    assert j["standard_uncertainty"] is None and j["covariance"] is None
