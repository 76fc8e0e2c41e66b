"""The tool's spheres, circles in space and cylinders on files as scanners
and measuring machines export them, against an independent least-squares
fit here: scipy's least_squares from several seeds, the lowest cost kept,
in a frame about the points' centroid. Within 1e-9 of the radius."""

import os
import re
from pathlib import Path

import numpy as np
import pytest
from scipy.optimize import least_squares


def read_points(path):
    """x, y, z a line: blanks or ';' with decimal commas, an optional
    header; read here, not by the tool's reader."""
    rows = []
    for line in path.read_text().splitlines():
        fields = line.replace(";", " ").replace(",", ".").split()
        try:
            rows.append([float(f) for f in fields])
        except ValueError:
            continue  # the header
    return np.array(rows)


def basis(d):
    """Two unit vectors across the unit vector d."""
    a = np.eye(3)[np.argmin(np.abs(d))]
    u = np.cross(d, a)
    u /= np.linalg.norm(u)
    return u, np.cross(d, u)


def turned(d, a, b):
    """d turned by the small angles a, b about its basis, unit."""
    u, v = basis(d)
    t = d + a * u + b * v
    return t / np.linalg.norm(t)


def best_of(residuals, seeds):
    """The solution of the lowest cost among the seeds'."""
    best = None
    for seed in seeds:
        fit = least_squares(residuals, seed, method="lm", xtol=1e-15,
                            ftol=1e-15, gtol=1e-15, max_nfev=20000)
        if best is None or fit.cost < best.cost:
            best = fit
    return best.x


def plane(points):
    """The centroid and the unit normal of the points' best plane."""
    m = points.mean(axis=0)
    return m, np.linalg.svd(points - m)[2][2]


def sphere(points, r):
    m, n = plane(points)
    p = points - m

    def residuals(c):
        return np.linalg.norm(p - c, axis=1) - r

    seeds = [s * r * n for s in (1, -1)] + [s * r * e for e in np.eye(3) for s in (1, -1)]
    return {"centre": best_of(residuals, seeds) + m}


def circle3(points, r):
    m, n = plane(points)
    p = points - m

    def residuals_about(n):
        def residuals(x):
            c, d = x[:3], turned(n, x[3], x[4])
            h = (p - c) @ d
            rho = np.linalg.norm(p - c - np.outer(h, d), axis=1)
            return np.concatenate([rho - r, h])
        return residuals

    u, v = basis(n)
    seeds = [np.r_[r * (np.cos(a) * u + np.sin(a) * v), 0, 0]
             for a in np.radians(np.arange(0, 360, 45))] + [np.zeros(5)]
    x = best_of(residuals_about(n), seeds)
    # Polished about the normal found, where the turns are small.
    for _ in range(3):
        c, n = x[:3], turned(n, x[3], x[4])
        x = best_of(residuals_about(n), [np.r_[c, 0, 0]])
    return {"centre": x[:3] + m, "normal": turned(n, x[3], x[4])}


def cylinder(points, r):
    m = points.mean(axis=0)
    p = points - m
    principal = np.linalg.svd(p)[2]

    def model(x, d0):
        d = turned(d0, x[2], x[3])
        u, v = basis(d0)
        return x[0] * u + x[1] * v, d

    def residuals_along(d0):
        def residuals(x):
            q, d = model(x, d0)
            w = p - q
            return np.linalg.norm(w - np.outer(w @ d, d), axis=1) - r
        return residuals

    best = None
    for d0 in principal:
        u, v = basis(d0)
        for a in np.radians(np.arange(0, 360, 45)):
            seed = np.array([r * np.cos(a), r * np.sin(a), 0, 0])
            fit = least_squares(residuals_along(d0), seed, method="lm",
                                xtol=1e-15, ftol=1e-15, gtol=1e-15,
                                max_nfev=20000)
            if best is None or fit.cost < best[0].cost:
                best = (fit, d0)
    x, d0 = best[0].x, best[1]
    # Polished about the axis found, where the turns are small.
    for _ in range(3):
        q, d0 = model(x, d0)
        u, v = basis(d0)
        x = best_of(residuals_along(d0), [np.array([q @ u, q @ v, 0, 0])])
    q, d = model(x, d0)
    return {"point": q + m, "direction": d}


def vector(j):
    return np.array([j["x"], j["y"], j["z"]])


def oriented(d):
    """d or -d, whichever has the first nonzero of z, y, x positive, as the
    tool orients a direction."""
    first = next(c for c in (d[2], d[1], d[0]) if c != 0)
    return d if first > 0 else -d


CASES = [
    ("sphere", "sphere-target.txt", 0.0725),
    ("circle3d", "inclined-hole.csv", 6.0),
    ("cylinder", "pipe-patch.txt", 0.15),
]


@pytest.mark.parametrize("shape,name,radius", CASES)
def test_the_tool_agrees_with_an_independent_fit(tool, examples, shape, name,
                                                 radius):
    path = examples / name
    got, _ = tool.json("--shape", shape, "--radius", radius, path)
    points = read_points(path)
    assert got["shape"] == shape and got["points"] == len(points)
    tolerance = 1e-9 * radius
    if shape == "sphere":
        want = sphere(points, radius)
        assert np.abs(vector(got["centre"]) - want["centre"]).max() < tolerance
    elif shape == "circle3d":
        want = circle3(points, radius)
        assert np.abs(vector(got["centre"]) - want["centre"]).max() < tolerance
        normal = oriented(want["normal"])
        assert np.abs(vector(got["normal"]) - normal).max() * radius < tolerance
    else:
        want = cylinder(points, radius)
        d = oriented(want["direction"])
        assert np.abs(vector(got["axis"]["direction"]) - d).max() * radius < tolerance
        # The tool's axis point is the axis's point nearest the centroid.
        m = points.mean(axis=0)
        q = want["point"] + ((m - want["point"]) @ d) * d
        assert np.abs(vector(got["axis"]["point"]) - q).max() < tolerance


@pytest.mark.parametrize("shape,name,radius", CASES)
def test_residuals_are_each_points_deviation(tool, examples, shape, name,
                                             radius):
    path = examples / name
    got, _ = tool.json("--shape", shape, "--radius", radius, "--residuals", path)
    points = read_points(path)
    residuals = got["residuals"]
    assert [r["line"] for r in residuals][:2] == ([2, 3] if shape != "sphere" else [1, 2])
    xyz = np.array([[r["x"], r["y"], r["z"]] for r in residuals])
    assert np.array_equal(xyz, points)
    deviations = np.array([r["deviation"] for r in residuals])
    if shape == "sphere":
        want = np.linalg.norm(points - vector(got["centre"]), axis=1) - radius
    elif shape == "circle3d":
        w = points - vector(got["centre"])
        h = w @ vector(got["normal"])
        off = np.linalg.norm(w - np.outer(h, vector(got["normal"])), axis=1) - radius
        want = np.sign(off) * np.hypot(off, h)
    else:
        d = vector(got["axis"]["direction"])
        w = points - vector(got["axis"]["point"])
        want = np.linalg.norm(w - np.outer(w @ d, d), axis=1) - radius
    assert np.abs(deviations - want).max() < 1e-12 * max(1.0, radius) * 1e3
    rms = np.sqrt(np.mean(want ** 2))
    assert got["deviation"]["rms"] == pytest.approx(rms, rel=1e-9)
    assert got["deviation"]["min"] == pytest.approx(want.min(), rel=1e-9)
    assert got["deviation"]["max"] == pytest.approx(want.max(), rel=1e-9)


@pytest.mark.parametrize(
    "arguments,message",
    [
        (["--circles", "2"], "--circles: not for a sphere"),
        (["--tolerance", "0.1"], "--tolerance: not for a sphere"),
        (["--columns", "1,2"], "--columns wants three columns"),
    ],
)
def test_what_a_shape_in_space_does_not_take_is_a_usage_error(
        tool, examples, tmp_path, arguments, message):
    arguments = [str(tmp_path / a) if a == "out.svg" else a for a in arguments]
    status, out, err = tool.run("--shape", "sphere", "--radius", 0.0725,
                                *arguments, examples / "sphere-target.txt")
    assert status == 2 and out == "" and message in err
    assert not (tmp_path / "out.svg").exists()


def test_named_columns_and_too_few_points(tool, tmp_path):
    path = tmp_path / "named.csv"
    path.write_text("id;Z;X;Y\n1;0;1;0\n2;0;0;1\n")
    status, _, err = tool.run("--shape", "sphere", "--radius", 1,
                              "--columns", "X,Y,Z", path)
    assert status == 1 and err.startswith("arcfit: ")
    got, _ = tool.json("--shape", "sphere", "--radius", 1, "--columns", "X,Y,Z",
                       str(write_sphere(tmp_path / "four.csv")))
    assert np.abs(vector(got["centre"])).max() < 1e-12


def write_sphere(path):
    """Four points on the unit sphere about 0, columns Z;X;Y."""
    path.write_text("Z;X;Y\n0;1;0\n0;0;1\n1;0;0\n0;-1;0\n-1;0;0\n")
    return path


def test_the_readme_shows_what_the_tool_prints(tool, examples):
    """Each command of the tool manual's section on the shapes, run in
    examples/, prints the block that follows it."""
    readme = Path(os.environ.get("ARCFIT_README", examples.parent / "README.md"))
    text = (readme.parent / "doc" / "tool.md").read_text()
    section = text[text.index("## Spheres, circles in space and cylinders"):]
    section = section[: section.index("\n## ")] if "\n## " in section else section
    shown = re.findall(r"\n    arcfit ([^\n]*)\n\n```\n(.*?)```\n", section, re.S)
    assert len(shown) == 3
    for command, output in shown:
        arguments = [str(examples / a) if a.endswith((".txt", ".csv")) else a
                     for a in command.split()]
        status, out, err = tool.run(*arguments)
        assert status == 0, err
        assert out == output
