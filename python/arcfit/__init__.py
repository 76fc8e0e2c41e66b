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
radius R smallest, or with ``reject`` or ``circles`` the same for the
points on the circle alone, leaving the others out; ``fit_groups`` fits
each group of the points on its own; ``read`` reads points from text as
the tool does; ``two_points``, ``step`` and ``step_geometric`` are the C
library's own single-precision seed and steps.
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
    given), ``points`` (the count the tool reports: all the points given, a
    circle's own among several), ``iterations`` (algebraic and orthogonal
    steps), ``deviations`` (|P - C| - R of every point given, in input
    order), ``rms``, ``min``, ``max``, ``peak_to_valley``,
    ``coverage_degrees``, ``uncertainty`` (standard uncertainty of x and y,
    or None), ``free_fit`` (a FreeFit, or None), ``inliers`` (a boolean
    mask over the points given, True where the consensus fit kept a point;
    None for a plain fit), ``suspects`` (indices of the points that lie
    farther from the circle than the others' spread explains, ascending),
    ``warnings`` (the tool's warnings, without its "warning: ").

    A result of ``fit_groups`` has ``group`` (the group's label) and
    ``error`` (None, or the tool's message for a group that cannot be
    fitted, whose other attributes are then None but ``points``); its
    points, deviations, inliers and suspects are the group's own."""

    __slots__ = (
        "_fitted",
        "_kind",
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
        "group",
        "error",
    )

    def __init__(self, fitted, kind="circle", group=None):
        s = fitted.summary()
        self._fitted = fitted
        self._kind = kind
        self.group = group
        self.error = None
        self.radius = s["radius"]
        self.points = s["points"]
        self._deviations = None
        if kind == "group" and s["status"] != "fitted":
            self.error = s["error"]
            for name in _UNFITTED:
                setattr(self, name, None)
            return
        self.centre = _pair(s["centre"])
        self.other_centre = _pair(s["other_centre"])
        self.ambiguous = s["ambiguous"]
        self.iterations = s["iterations"]
        self.rms = s["rms"]
        self.min = s["min"]
        self.max = s["max"]
        self.peak_to_valley = s["peak_to_valley"]
        self.coverage_degrees = s["coverage_degrees"]
        self.uncertainty = _pair(s["uncertainty"])
        free = s["free_fit"]
        self.free_fit = None if free is None else FreeFit(_pair(free[0]), *free[1:])
        self.inliers = s["inliers"]
        self.suspects = s["suspects"]
        self.warnings = list(s["warnings"])

    @property
    def deviations(self) -> Optional[np.ndarray]:
        # Computed when first asked for: a pass over every point that a
        # caller after the centre alone need not wait for.
        if self._deviations is None and self.error is None:
            self._deviations = self._fitted.deviations()
        return self._deviations

    def to_dict(self) -> dict:
        """The tool's JSON object for the same points and options, as
        Python values: the same keys, and the same doubles. That is the
        ``--json`` object of a plain fit, the ``--reject --json`` object
        with ``reject``, one element of ``"circles"`` of ``--circles
        --json``, and one element of ``"groups"`` of ``--group --json``."""
        import json

        whole = json.loads(self._fitted.json())
        if self._kind == "circles":
            return whole["circles"][0]
        if self._kind == "group":
            return whole["groups"][0]
        return whole

    def to_svg(self, title: Optional[str] = None) -> str:
        """The tool's ``--svg`` picture as a string; ``title`` is shown in
        it (by default the count of points and the radius). A consensus
        fit's shows this circle's inliers and the points it left out. A
        group that could not be fitted has none (ValueError)."""
        if self.error is not None:
            raise ValueError(f"group {self.group!r} was not fitted: {self.error}")
        if title is None:
            title = f"arcfit: {self.points} points, radius {_arcfit.shortest(self.radius)}"
        return self._fitted.svg(title)

    def _repr_svg_(self) -> Optional[str]:
        return None if self.error is not None else self.to_svg()

    def __repr__(self) -> str:
        group = "" if self.group is None else f" group {self.group!r},"
        if self.error is not None:
            return f"<arcfit.Result{group} {self.points} points, not fitted: {self.error}>"
        x, y = (_arcfit.shortest(v) for v in self.centre)
        text = (
            f"<arcfit.Result{group} centre ({x}, {y}), radius {_arcfit.shortest(self.radius)}, "
            f"{self.points} points, rms {self.rms:.6g}, {self.iterations} iterations"
        )
        if self.inliers is not None:
            text += f", {int(np.count_nonzero(self.inliers))} inliers"
        if self.warnings:
            text += f", {len(self.warnings)} warning{'s' if len(self.warnings) > 1 else ''}"
        return text + ">"


# What a group that could not be fitted has not: all but its name, its
# radius, its count of points and its error.
_UNFITTED = tuple(
    name
    for name in Result.__slots__
    if not name.startswith("_") and name not in ("radius", "points", "group", "error")
)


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


# The bounds the tool puts on --min-points, --circles and --threads.
_FEWEST_POINTS = 3
_MOST_POINTS = 1 << 30
_MOST_CIRCLES = 1_000_000
_MOST_THREADS = 1024


def _in_range(name, value, low, high) -> int:
    value = operator.index(value)
    if not low <= value <= high:
        raise ValueError(f"{name}: {value} is not in the range {low} to {high}")
    return value


def _consensus_arguments(band, seed, circles, min_points):
    """The consensus options for the layer, each checked as the tool checks
    its own; circles -1 asks for one circle holding most points (reject)."""
    arguments = _arcfit.Consensus_Arguments()
    if band is not None:
        value = float(band)
        if not (math.isfinite(value) and value > 0):
            raise ValueError(f"band: {band!r} is not a positive finite number")
        arguments.band = value
    if seed is not None:
        arguments.seed = _in_range("seed", seed, 0, 2**64 - 1)
    if min_points is not None:
        arguments.min_points = _in_range("min_points", min_points, _FEWEST_POINTS, _MOST_POINTS)
    if circles is not None:
        if isinstance(circles, str) and circles == "all":
            arguments.circles = 0
        else:
            try:
                count = 0 if isinstance(circles, bool) else operator.index(circles)
            except TypeError:
                count = 0
            if not 1 <= count <= _MOST_CIRCLES:
                raise ValueError(
                    f"circles: {circles!r} is neither a whole number of at least 1 nor 'all'"
                )
            arguments.circles = count
    return arguments


def _without_consensus(band, seed, min_points, needed="reject or circles") -> None:
    """The tool's rule: the consensus options need a consensus fit."""
    for name, value in (("band", band), ("seed", seed), ("min_points", min_points)):
        if value is not None:
            raise ValueError(f"{name} needs {needed}")


def _lines(lines, count) -> np.ndarray:
    """The input line of each point, as uint32 (empty: the rows from 1)."""
    if lines is None:
        return np.empty(0, dtype=np.uint32)
    array = np.asarray(lines)
    if array.dtype.kind not in "iu" or array.shape != (count,):
        raise ValueError(f"lines: not {count} whole numbers, one a point")
    if count and (array.min() < 0 or array.max() > 0xFFFFFFFF):
        raise ValueError("lines: a line number is not in the range 0 to 4294967295")
    return np.ascontiguousarray(array, dtype=np.uint32)


def _input(points, lines):
    array = _points(points, np.float64)
    if array.shape[0] == 0:
        raise ValueError("no points in the array")
    return array, _lines(lines, array.shape[0])


def fit(
    points,
    radius,
    *,
    lines=None,
    reject=False,
    band=None,
    seed=None,
    circles=None,
    min_points=None,
    max_iterations=100,
    tolerance=None,
):
    """Fits a circle of the given radius to the points, as ``arcfit --json``.

    points
        Anything numpy views as an N x 2 array of numbers, one (x, y) row a
        point: float64, float32 or integers, in C or Fortran order or
        strided. Coordinates are used as doubles. Another shape, a NaN or
        an infinity (the message names the first), or no points raise
        ValueError.
    radius
        The circle's radius, a positive finite number (else ValueError).
    lines
        The input line of each point (N whole numbers, as ``read`` gives
        them), which the warnings and ``suspect_lines`` name points by;
        None, the default, numbers the rows from 1.
    reject
        The consensus fit of one circle (``--reject``): candidate centres
        through pairs of points, scored over all of them, the best refined
        on its inliers; the points off the circle are left out. The result
        has ``inliers``, and ``to_dict()`` is the tool's ``--reject --json``
        object.
    circles
        Up to this many circles of the radius (a whole number from 1 to
        1000000), or "all" there are (``--circles``, which implies
        ``reject``): a list of Results, one a circle in the order found,
        each with its inliers among the points given and ``to_dict()`` the
        circle's element of the tool's ``--circles --json`` "circles".
    band, seed, min_points
        For ``reject`` or ``circles`` only (else ValueError): inliers lie
        within ``band`` (positive) of the circle, by default 3 times a
        robust estimate of the points' scatter; ``seed`` (0 to 2^64 - 1,
        default 1) fixes the random choice of pairs; a circle needs at
        least ``min_points`` inliers (3 to 2^30, default 5).
    max_iterations
        The most refinement steps from each seed, in each of its two stages
        (algebraic, then orthogonal): 1 to 1000000 (the tool's
        ``--max-iterations``).
    tolerance
        Stop a stage when a step is no longer than this length, in the
        points' units (``--tolerance``); None, the default, leaves it to
        single precision's resolution in the fit's local frame.

    Returns a Result, or a list of them with ``circles``. Raises FitError
    (a RuntimeError) with the tool's message when the points cannot be
    fitted, or when the consensus fit finds no circle. The GIL is released
    while the fit runs."""
    array, numbers = _input(points, lines)
    value = _radius(radius)
    iterations = _iterations(max_iterations)
    stop = _tolerance(tolerance)
    if reject or circles is not None:
        arguments = _consensus_arguments(band, seed, circles, min_points)
        found, error = _arcfit.consensus(array, numbers, value, iterations, stop, arguments)
        if not found:
            raise FitError(error)
        if circles is None:
            return Result(found[0], "reject")
        return [Result(one, "circles") for one in found]
    _without_consensus(band, seed, min_points)
    fitted = _arcfit.fit(array, numbers, value, iterations, stop)
    s = fitted.summary()
    if s["status"] == "fitted":
        return Result(fitted)
    partial = Result(fitted) if s["status"] == "not_converged" else None
    raise FitError(s["error"], partial)


def _group_name(label) -> bytes:
    """A label as the group column's text: a string's UTF-8, bytes as they
    are, anything else as str() writes it."""
    if isinstance(label, bytes):
        return label
    return str(label).encode("utf-8", "surrogateescape")


def _groups(groups, count):
    """Each point's index among the distinct labels, in the order they
    first appear, and those labels. A numpy array of numbers or strings is
    sorted by numpy; anything else is taken one Python object at a time,
    so that its labels keep their own types."""
    if isinstance(groups, np.ndarray):
        if groups.ndim != 1 or groups.shape[0] != count:
            raise ValueError(
                f"groups: an array of shape {groups.shape} is not one label a point ({count})"
            )
        if groups.dtype.kind in "iubUS":
            labels, first, inverse = np.unique(groups, return_index=True, return_inverse=True)
            order = np.argsort(first, kind="stable")
            rank = np.empty(len(order), dtype=np.uint32)
            rank[order] = np.arange(len(order), dtype=np.uint32)
            return rank[inverse.reshape(-1)], [labels[i].item() for i in order]
        groups = groups.tolist()
    else:
        groups = list(groups)
        if len(groups) != count:
            raise ValueError(f"groups: {len(groups)} labels are not one a point ({count})")
    index = {}
    group_of = np.fromiter(
        (index.setdefault(label, len(index)) for label in groups), dtype=np.uint32, count=count
    )
    return group_of, list(index)


def _threads(threads) -> int:
    if threads is None:
        return 0
    return _in_range("threads", threads, 1, _MOST_THREADS)


def fit_groups(
    points,
    groups,
    radius,
    *,
    lines=None,
    reject=False,
    band=None,
    seed=None,
    min_points=None,
    threads=None,
    max_iterations=100,
    tolerance=None,
):
    """Fits each group of the points on its own, as ``arcfit --group --json``.

    points, radius, lines, max_iterations, tolerance
        As for ``fit``.
    groups
        One label a point (str, bytes or whole numbers, or any hashable
        values): the points of one label are one feature. In the tool's
        JSON a label is its text (``str()`` of a number).
    reject, band, seed, min_points
        Each group by the consensus fit of one circle, as ``fit``'s
        (``--group --reject``); band, seed and min_points need reject.
    threads
        The groups are fitted on this many threads (1 to 1024), by default
        one a core; the results are the same for any number.

    Returns a dict from each label to its Result, in the order the labels
    first appear. A group that cannot be fitted raises nothing: its
    Result's ``error`` holds the tool's message, and its ``to_dict()`` is
    the tool's (``group``, ``points``, ``error``). ``to_dict()`` of each is
    its element of the tool's "groups". The GIL is released while the
    groups are fitted."""
    array, numbers = _input(points, lines)
    group_of, labels = _groups(groups, array.shape[0])
    value = _radius(radius)
    iterations = _iterations(max_iterations)
    stop = _tolerance(tolerance)
    count = _threads(threads)
    if not reject:
        _without_consensus(band, seed, min_points, "reject")
    arguments = _consensus_arguments(band, seed, None, min_points)
    fitted = _arcfit.fit_groups(
        array,
        numbers,
        group_of,
        [_group_name(label) for label in labels],
        value,
        iterations,
        stop,
        count,
        bool(reject),
        arguments,
    )
    return {label: Result(one, "group", label) for label, one in zip(labels, fitted)}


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
