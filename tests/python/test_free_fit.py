"""The free fit (centre and radius both free) against the true optimum of
sum w (|P - C| - r)^2, found in 50 digits: Newton's method on the exact
gradient and Hessian in mpmath, from scipy's double solution. On short arcs
the sum is so flat along the arc that a fit stopping where the sum's
rounding hides its fall lands some 10^-10 of the radius off; what double
precision resolves is the optimum rounded to the coordinates' digits."""

import math
import warnings

import mpmath
import numpy as np
import pytest
from scipy.optimize import least_squares

import arcfit

DIGITS = 50


def scipy_free_fit(points, weights):
    """scipy's weighted least squares, from the points' first, as the
    start of the high-precision one."""
    origin = points[0]
    p = points - origin
    root = np.sqrt(weights)
    mean = p.mean(axis=0)
    start = [mean[0], mean[1], np.hypot(*(p - mean).T).mean()]

    def residuals(v):
        return root * (np.hypot(p[:, 0] - v[0], p[:, 1] - v[1]) - v[2])

    v = least_squares(residuals, start, method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15).x
    return v[0] + origin[0], v[1] + origin[1], v[2]


def true_optimum(points, weights, start):
    """(x, y, r) where the gradient of sum w (|P - C| - r)^2 vanishes, in
    DIGITS digits, the points and weights taken exactly as the doubles
    they are; checked to be a minimum (the Hessian positive definite)."""
    with mpmath.workdps(DIGITS):
        P = [(mpmath.mpf(float(x)), mpmath.mpf(float(y))) for x, y in points]
        W = [mpmath.mpf(float(w)) for w in weights]
        v = [mpmath.mpf(float(s)) for s in start]
        for _ in range(50):
            g = mpmath.matrix(3, 1)
            H = mpmath.matrix(3, 3)
            for (x, y), w in zip(P, W):
                dx, dy = v[0] - x, v[1] - y
                d = mpmath.sqrt(dx * dx + dy * dy)
                ux, uy, e = dx / d, dy / d, d - v[2]
                J = (ux, uy, -1)
                for i in range(3):
                    g[i] += w * e * J[i]
                    for k in range(3):
                        H[i, k] += w * J[i] * J[k]
                # e's own curvature in the centre: (I - u u^T) / d
                H[0, 0] += w * e * uy * uy / d
                H[1, 1] += w * e * ux * ux / d
                H[0, 1] -= w * e * ux * uy / d
                H[1, 0] -= w * e * ux * uy / d
            step = mpmath.lu_solve(H, -g)
            v = [v[i] + step[i] for i in range(3)]
            if max(abs(s) for s in step) < mpmath.mpf(10) ** (10 - DIGITS) * v[2]:
                break
        else:
            pytest.fail("the high-precision Newton did not converge")
        mpmath.cholesky(H)  # raises unless positive definite
        return v


def distance_from(optimum, x, y, r):
    """How far the circle (x, y, r) lies from the optimum, in radii: the
    larger of the centres' distance and the radii's difference."""
    with mpmath.workdps(DIGITS):
        off = max(
            mpmath.hypot(mpmath.mpf(x) - optimum[0], mpmath.mpf(y) - optimum[1]),
            abs(mpmath.mpf(r) - optimum[2]),
        )
        return float(off / optimum[2])


def resolved(points, radius):
    """What double precision resolves, in radii: 10^-12 of the radius
    beside two units in the last place of the largest coordinate, the
    spacing of the doubles the centre is written in."""
    return 1e-12 + 2 * math.ulp(float(np.abs(points).max())) / radius


def arc_points(degrees, radius, centre, seed, n=25):
    """n points over an arc, each moved along its radius by noise of
    5 * 10^-5 of it, and their weights: each point's own uncertainty
    drawn between 2 and 20 * 10^-5 of the radius, as two probes' or two
    instruments' would differ."""
    rng = np.random.default_rng(seed)
    t = np.radians(np.linspace(15, 15 + degrees, n))
    r = radius * (1 + 5e-5 * rng.standard_normal(n))
    sigma = radius * rng.uniform(2e-5, 2e-4, n)
    points = np.column_stack([centre[0] + r * np.cos(t), centre[1] + r * np.sin(t)])
    return points, 1 / sigma**2


LOCAL = ((3.0, -2.0), 40.0)
SURVEY = ((512345.67, 6104567.89), 300.0)
CASES = [
    (f"{degrees} degrees {where}{' weighted' if weighted else ''}", degrees, frame, weighted)
    for degrees in (2, 5, 10, 30, 60, 120)
    for where, frame in (("local", LOCAL), ("survey offsets", SURVEY))
    for weighted in (False, True)
]


@pytest.mark.parametrize("name, degrees, frame, weighted", CASES, ids=[c[0] for c in CASES])
def test_the_free_fit_is_the_true_optimum_to_what_double_precision_resolves(
    name, degrees, frame, weighted
):
    (centre, radius) = frame
    points, weights = arc_points(degrees, radius, centre, seed=degrees)
    if not weighted:
        weights = np.ones(len(points))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        free = arcfit.fit(points, radius, weights=weights if weighted else None).free_fit
    relative = weights / weights.max()
    optimum = true_optimum(points, relative, scipy_free_fit(points, relative))
    off = distance_from(optimum, free.centre[0], free.centre[1], free.radius)
    assert off <= resolved(points, radius), f"{off:.3g} radii from the optimum"


def test_the_tools_free_fit_of_the_survey_curve_is_the_true_optimum(tool, examples):
    """43 degrees of R = 250 in survey coordinates, as the tool reads the
    file's text and writes its JSON."""
    path = examples / "survey-curve.csv"
    j, _ = tool.json("--radius", "250", "--columns", "2,3", path)
    free = j["free_fit"]
    points, _ = arcfit.read(path, columns=(1, 2))
    weights = np.ones(len(points))
    optimum = true_optimum(points, weights, scipy_free_fit(points, weights))
    off = distance_from(optimum, free["centre"]["x"], free["centre"]["y"], free["radius"])
    assert off <= resolved(points, 250.0), f"{off:.3g} radii from the optimum"
