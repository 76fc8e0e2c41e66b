"""arcfit: the centre of a circle of known radius from measured points.

The fitting layer of the ``arcfit`` tool, from Python with numpy: the same
reader, the same fit and the same digits as ``arcfit --json``.

    >>> import numpy as np, arcfit
    >>> angles = np.radians(np.linspace(10, 130, 25))
    >>> points = np.column_stack([3 + 12.5 * np.cos(angles),
    ...                           -4 + 12.5 * np.sin(angles)])
    >>> result = arcfit.fit(points, 12.5)
    >>> np.round(result.centre, 4)
    array([ 3., -4.])

``fit`` finds the centre C that makes the sum of the squared orthogonal
deviations (|P - C| - R)^2 of the points P from the circle of the given
radius R smallest; ``read`` reads points from text as the tool does;
``two_points``, ``step`` and ``step_geometric`` are the C library's own
single-precision seed and steps.
"""

import math
import operator
import os
from typing import NamedTuple, Optional

import numpy as np

from . import _arcfit

__version__ = _arcfit.version

__all__ = [
    "FitError",
    "FreeFit",
    "Result",
    "fit",
    "fit_groups",
    "read",
    "step",
    "step_geometric",
    "two_points",
]

# The tool's bound on --max-iterations.
_MOST_ITERATIONS = 1_000_000


class FitError(RuntimeError):
    """The points cannot be fitted (the tool's exit status 1).

    The message is the tool's. ``partial`` is a Result about where the
    refinement stopped when it did not converge in ``max_iterations``
    steps, and None for the other failures (one point, coincident points,
    points that determine no centre, points too far apart)."""

    def __init__(self, message: str, partial: Optional["Result"] = None):
        super().__init__(message)
        self.partial = partial


class FreeFit(NamedTuple):
    """The least-squares circle with the radius left free too, in double
    precision: ``uncertainty`` is the standard uncertainty of its radius
    (None with fewer than four points)."""

    centre: np.ndarray
    radius: float
    rms: float
    uncertainty: Optional[float]


def _pair(value) -> Optional[np.ndarray]:
    return None if value is None else np.array(value, dtype=np.float64)


class Result:
    """A fit: the centre and the statistics the tool reports.

    Attributes: ``centre`` (2 doubles), ``other_centre`` (the other seed's
    centre, or None), ``ambiguous`` (it fits as well), ``radius`` (as
    given), ``points`` (count), ``iterations`` (algebraic and orthogonal
    steps), ``deviations`` (|P - C| - R of every point, in input order),
    ``rms``, ``min``, ``max``, ``peak_to_valley``, ``coverage_degrees``,
    ``uncertainty`` (standard uncertainty of x and y, or None), ``free_fit``
    (a FreeFit, or None), ``inliers`` (a boolean mask when rejecting, else
    None), ``suspects`` (indices of suspect points), ``warnings`` (the
    tool's warnings, without its "warning: ")."""

    __slots__ = (
        "_fitted",
        "centre",
        "other_centre",
        "ambiguous",
        "radius",
        "points",
        "iterations",
        "_deviations",
        "rms",
        "min",
        "max",
        "peak_to_valley",
        "coverage_degrees",
        "uncertainty",
        "free_fit",
        "inliers",
        "suspects",
        "warnings",
    )

    def __init__(self, fitted):
        s = fitted.summary()
        self._fitted = fitted
        self.centre = _pair(s["centre"])
        self.other_centre = _pair(s["other_centre"])
        self.ambiguous = s["ambiguous"]
        self.radius = s["radius"]
        self.points = s["points"]
        self.iterations = s["iterations"]
        self._deviations = None
        self.rms = s["rms"]
        self.min = s["min"]
        self.max = s["max"]
        self.peak_to_valley = s["peak_to_valley"]
        self.coverage_degrees = s["coverage_degrees"]
        self.uncertainty = _pair(s["uncertainty"])
        free = s["free_fit"]
        self.free_fit = None if free is None else FreeFit(_pair(free[0]), *free[1:])
        self.inliers = None
        self.suspects = np.empty(0, dtype=np.intp)
        self.warnings = list(s["warnings"])

    @property
    def deviations(self) -> np.ndarray:
        # Computed when first asked for: a pass over every point that a
        # caller after the centre alone need not wait for.
        if self._deviations is None:
            self._deviations = self._fitted.deviations()
        return self._deviations

    def to_dict(self) -> dict:
        """The tool's ``--json`` object for the same points and options,
        as Python values: the same keys, and the same doubles."""
        import json

        return json.loads(self._fitted.json())

    def to_svg(self, title: Optional[str] = None) -> str:
        """The tool's ``--svg`` picture as a string; ``title`` is shown in
        it (by default the count of points and the radius)."""
        if title is None:
            title = f"arcfit: {self.points} points, radius {_arcfit.shortest(self.radius)}"
        return self._fitted.svg(title)

    def _repr_svg_(self) -> str:
        return self.to_svg()

    def __repr__(self) -> str:
        x, y = (_arcfit.shortest(v) for v in self.centre)
        text = (
            f"<arcfit.Result centre ({x}, {y}), radius {_arcfit.shortest(self.radius)}, "
            f"{self.points} points, rms {self.rms:.6g}, {self.iterations} iterations"
        )
        if self.warnings:
            text += f", {len(self.warnings)} warning{'s' if len(self.warnings) > 1 else ''}"
        return text + ">"


def _points(points, dtype) -> np.ndarray:
    """Points as an N x 2 array of dtype, any strides; ValueError for what
    is not N x 2 numbers."""
    array = np.asarray(points)
    if array.dtype.kind not in "iuf":
        raise ValueError(f"points: an array of {array.dtype} is not one of numbers")
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(
            f"points: an array of shape {array.shape} is not N x 2 (one x, y row a point)"
        )
    return array.astype(dtype, copy=False)


def _radius(radius) -> float:
    value = float(radius)
    if not (math.isfinite(value) and value > 0):
        raise ValueError(f"radius: {radius!r} is not a positive finite number")
    return value


def _tolerance(tolerance) -> float:
    if tolerance is None:
        return 0.0
    value = float(tolerance)
    if not (math.isfinite(value) and value >= 0):
        raise ValueError(f"tolerance: {tolerance!r} is not a finite number of at least 0")
    return value


def _iterations(max_iterations) -> int:
    value = operator.index(max_iterations)
    if not 1 <= value <= _MOST_ITERATIONS:
        raise ValueError(
            f"max_iterations: {value} is not in the range 1 to {_MOST_ITERATIONS}"
        )
    return value


# The consensus fit (the tool's --reject and --circles: a fit that sets
# points aside) and the fit of groups (--group) are not in this build's
# fitting layer yet. Their arguments are accepted, and checked here, the
# one place where they will be handed to the layer; until then asking for
# any of them raises NotImplementedError.
def _consensus(reject, band, seed, circles, min_points) -> None:
    asked = [
        name
        for name, value in (
            ("reject", reject),
            ("band", band),
            ("seed", seed),
            ("circles", circles),
            ("min_points", min_points),
        )
        if value is not None and value is not False
    ]
    if asked:
        raise NotImplementedError(
            f"{', '.join(asked)}: the consensus fit is not in this build of arcfit"
        )


def fit(
    points,
    radius,
    *,
    reject=False,
    band=None,
    seed=None,
    circles=None,
    min_points=None,
    max_iterations=100,
    tolerance=None,
) -> Result:
    """Fits a circle of the given radius to the points, as ``arcfit --json``.

    points
        Anything numpy views as an N x 2 array of numbers, one (x, y) row a
        point: float64, float32 or integers, in C or Fortran order or
        strided. Coordinates are used as doubles. Another shape, a NaN or
        an infinity (the message names the first), or no points raise
        ValueError.
    radius
        The circle's radius, a positive finite number (else ValueError).
    reject, band, seed, circles, min_points
        The consensus fit: reject points that do not lie on the circle
        (``reject``), within ``band`` of it, from random samples drawn with
        ``seed``; find up to ``circles`` circles of at least ``min_points``
        points each. Not in this build yet: any of them raises
        NotImplementedError.
    max_iterations
        The most refinement steps from each seed, in each of its two stages
        (algebraic, then orthogonal): 1 to 1000000 (the tool's
        ``--max-iterations``).
    tolerance
        Stop a stage when a step is no longer than this length, in the
        points' units (``--tolerance``); None, the default, leaves it to
        single precision's resolution in the fit's local frame.

    Returns a Result. Raises FitError (a RuntimeError) with the tool's
    message when the points cannot be fitted. The GIL is released while the
    fit runs."""
    _consensus(reject, band, seed, circles, min_points)
    array = _points(points, np.float64)
    if array.shape[0] == 0:
        raise ValueError("no points in the array")
    fitted = _arcfit.fit(
        array, _radius(radius), _iterations(max_iterations), _tolerance(tolerance)
    )
    s = fitted.summary()
    if s["status"] == "fitted":
        return Result(fitted)
    partial = Result(fitted) if s["status"] == "not_converged" else None
    raise FitError(s["error"], partial)


def fit_groups(points, radius, groups, **options):
    """Fits each group of the points on its own (the tool's ``--group``):
    not in this build yet, so it raises NotImplementedError."""
    raise NotImplementedError("fit_groups: the fit of groups is not in this build of arcfit")


def _columns(columns) -> str:
    if columns is None:
        return ""
    if isinstance(columns, str):
        return columns
    chosen = [str(c) for c in columns]
    if len(chosen) != 2:
        raise ValueError(f"columns: {columns!r} is not two columns (x and y)")
    return ",".join(chosen)


def read(path_or_file, columns=None, decimal_comma=None):
    """Reads points from text with the tool's reader: one point a line,
    separated by ';', tabs, ',' or blanks, with quotes, comments, an
    optional header, CRLF and a byte-order mark, as README.md describes.

    path_or_file
        A path (str, bytes or os.PathLike; "-" is standard input), or a
        file object opened in binary or text mode, read to its end.
    columns
        The x and y columns: "A,B" as the tool's ``--columns``, or a pair of
        column numbers (from 1, as the tool counts) or header names; None,
        the default, takes the first two.
    decimal_comma
        None detects a decimal comma in files separated by ';' or tabs;
        True reads every comma in a field as one (``--decimal-comma``);
        False reads only decimal points (``--decimal-point``).

    Returns (points, lines): an N x 2 float64 array and the 1-based input
    line of each point (uint32). Raises ValueError with the reader's
    one-line message, or "no points in NAME" when there are none."""
    chosen = _columns(columns)
    decimal = 0 if decimal_comma is None else (1 if decimal_comma else -1)
    if hasattr(path_or_file, "read"):
        text = path_or_file.read()
        if isinstance(text, str):
            text = text.encode("utf-8")
        name = getattr(path_or_file, "name", None)
        return _arcfit.read_text(
            bytes(text), name if isinstance(name, str) else "<file>", chosen, decimal
        )
    return _arcfit.read_file(os.fsencode(path_or_file), chosen, decimal)


def _single_pair(value, what) -> tuple:
    pair = np.asarray(value, dtype=np.float32)
    if pair.shape != (2,):
        raise ValueError(f"{what}: an array of shape {pair.shape} is not one (x, y) point")
    return float(pair[0]), float(pair[1])


def two_points(p1, p2, radius):
    """Both centres of the circle of the radius through p1 and p2, as the C
    library's Arcfit_2_Points gives them, bit for bit: the first on the
    left of the direction p1 -> p2, the second on the right.

    The coordinates and the radius are rounded to single precision (to
    nearest, as numpy's float32 conversion does), the precision the C
    function takes. Returns two float32 arrays of 2. Raises ValueError when
    the points coincide or the radius is shorter than half their
    distance."""
    x1, y1 = _single_pair(p1, "p1")
    x2, y2 = _single_pair(p2, "p2")
    code, *centres = _arcfit.two_points(x1, y1, x2, y2, float(np.float32(radius)))
    if code == -1:
        raise ValueError("p1 and p2 coincide: they determine no centre")
    if code == -2:
        raise ValueError(
            f"the radius {radius!r} is shorter than half the distance between the points"
        )
    return (
        np.array(centres[:2], dtype=np.float32),
        np.array(centres[2:], dtype=np.float32),
    )


def _step(points, radius, centre, geometric):
    local = np.ascontiguousarray(_points(points, np.float32))
    x, y = _single_pair(centre, "centre")
    cx, cy, length = _arcfit.step(local, float(np.float32(radius)), x, y, geometric)
    return np.array([cx, cy], dtype=np.float32), np.float32(length)


def step(points, radius, centre):
    """One Gauss-Newton step of the C library's Arcfit_N_Points (algebraic
    residuals |P - C|^2 - R^2) from centre over the points, bit for bit.

    Points (N x 2), radius and centre are rounded to single precision (to
    nearest), as the C function takes them. Returns (new centre, step
    length) as float32; when no step can be formed (no points, a
    correction that is not finite) the centre is kept and the length is
    NaN, as in C."""
    return _step(points, radius, centre, False)


def step_geometric(points, radius, centre):
    """One Gauss-Newton step of Arcfit_N_Points_Geometric (orthogonal
    deviations |P - C| - R) from centre over the points, bit for bit.

    points, radius and centre are rounded to single precision as for step,
    and the results are the same: (new centre, step length) as float32, the
    centre kept and the length NaN when no step can be formed (as well when
    a point lies on the centre)."""
    return _step(points, radius, centre, True)
