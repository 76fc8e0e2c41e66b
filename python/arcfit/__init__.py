"""arcfit: the centre of a circle of known radius from measured points.

The fitting layer of the ``arcfit`` tool, from Python with numpy: the same
reader, the same fit and the same digits as ``arcfit --json``.

    >>> import numpy as np, arcfit
    >>> angles = np.radians(np.linspace(10, 130, 25))
    >>> x = 3 + 12.5 * np.cos(angles)
    >>> y = -4 + 12.5 * np.sin(angles)
    >>> result = arcfit.fit(x, y, 12.5)
    >>> np.round(result.centre, 4)
    array([ 3., -4.])
    >>> result == arcfit.fit(np.column_stack([x, y]), radius=12.5)
    True

``fit`` finds the centre C that makes the sum of the squared orthogonal
deviations (|P - C| - R)^2 of the points P from the circle of the given
radius R smallest, or with ``reject`` or ``circles`` the same for the
points on the circle alone, leaving the others out; ``fit_groups`` fits
each group of the points on its own; ``read`` reads points from text as
the tool does; ``two_points``, ``step`` and ``step_geometric`` are the C
library's own single-precision seed and steps.

Results are immutable and can be pickled (so ``multiprocessing`` can hand
them between processes). What the tool warns of is issued as an
``ArcfitWarning`` with ``warnings.warn`` and kept in ``result.warnings``.
"""

import functools
import math
import numbers
import operator
import os
import re
import sys
import warnings as _warnings
from collections.abc import Mapping
from typing import NamedTuple, Optional

import numpy as np

from . import _arcfit
from ._table import to_frame

__version__ = _arcfit.version

__all__ = [
    "ArcfitWarning",
    "FitError",
    "FreeFit",
    "Result",
    "ShapeFreeFit",
    "ShapeResult",
    "fit",
    "fit_circle3d",
    "fit_cylinder",
    "fit_groups",
    "fit_sphere",
    "read",
    "step",
    "step_geometric",
    "to_frame",
    "two_points",
]

# Every default and bound of the options, as the C API's header writes
# them once.
_LIMITS = _arcfit.limits
# The options of a fit given none: the C API's defaults.
_DEFAULTS = (None, None, None, None, None)
# What a fit may be asked to compute beyond the centre, by the names fit's
# compute takes, as the C API's flags.
_COMPUTE = _arcfit.compute
_NOT_CONVERGED = _arcfit.not_converged
# A value still to be read from the C API's result.
_LATER = object()


class ArcfitWarning(UserWarning):
    """What the tool warns of about a fit that it still gives.

    A short arc, a radius the points do not bear out (the diameter for the
    radius?), another centre that fits as well, points off the circle. The
    text is the tool's, without its ``warning: ``; the fit's result keeps
    the same texts in ``warnings``. ``python -W error::arcfit.ArcfitWarning``
    or ``warnings.simplefilter("error", arcfit.ArcfitWarning)`` turns them
    into exceptions.
    """


class FitError(RuntimeError):
    """The points cannot be fitted (the tool's exit status 1).

    Parameters
    ----------
    message : str
        The tool's message.
    partial : Result or None
        Where the refinement stopped when it did not converge in
        ``max_iterations`` steps; None for the other failures (one point,
        coincident points, points that determine no centre, points too far
        apart, no circle found by a consensus fit).

    Examples
    --------
    >>> import arcfit
    >>> try:
    ...     arcfit.fit([[1.0, 2.0]], 1.0)
    ... except arcfit.FitError as error:
    ...     print(error.partial)
    None
    """

    def __init__(self, message: str, partial: Optional["Result"] = None):
        super().__init__(message)
        self.partial = partial

    def __reduce__(self):
        return (FitError, (str(self), self.partial))


class FreeFit(NamedTuple):
    """The least-squares circle with the radius left free too, in double
    precision.

    Attributes
    ----------
    centre : numpy.ndarray
        Its centre, two float64 (read-only).
    radius, rms : float
        Its radius and the rms of the deviations about it.
    uncertainty : float or None
        The standard uncertainty of its radius; None with fewer than four
        points.
    """

    centre: np.ndarray
    radius: float
    rms: float
    uncertainty: Optional[float]


def _frozen(array: np.ndarray) -> np.ndarray:
    array.setflags(write=False)
    return array


def _pair(value) -> Optional[np.ndarray]:
    return None if value is None else _frozen(np.array(value, dtype=np.float64))


def _mask(mask) -> Optional[np.ndarray]:
    """A consensus fit's inliers' mask from the layer, read-only; None for
    the other fits."""
    return None if mask is None else _frozen(mask)


def _same(a, b) -> bool:
    """Equal values, arrays and NaNs included (a NaN equals a NaN)."""
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        return (
            isinstance(a, np.ndarray)
            and isinstance(b, np.ndarray)
            and a.dtype == b.dtype
            and a.shape == b.shape
            and np.array_equal(a, b, equal_nan=a.dtype.kind == "f")
        )
    if isinstance(a, tuple) and isinstance(b, tuple):
        return len(a) == len(b) and all(_same(p, q) for p, q in zip(a, b))
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a):
        return math.isnan(b)
    return type(a) is type(b) and a == b


# What a result shows, read from the layer once; "deviations" is computed
# when first asked for.
_FIELDS = (
    "centre",
    "other_centre",
    "ambiguous",
    "radius",
    "points",
    "iterations",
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

# What a group that could not be fitted has: its name, its radius, its
# count of points, its error and no warnings; the others are None.
_OF_UNFITTED = ("radius", "points", "group", "error", "warnings")


class _Fitted:
    """What a Result and a ShapeResult do alike: their picture, their
    equality, their pickles and the end of their reprs. Each class says
    what it shows (_shown), everything it holds (_whole), the names it
    compares (_COMPARED), what it is a fit of (_what), its default title
    (_title), and the function that unpickles it (_restored_by)."""

    __slots__ = ()

    def to_svg(self, title: Optional[str] = None) -> str:
        """The tool's ``--svg`` picture.

        Parameters
        ----------
        title : str, optional
            Shown in the picture; by default the count of points and the
            radius, after the shape's name for a shape in space.

        Returns
        -------
        str
            The SVG document. A consensus fit's shows this circle's inliers
            and the points it left out; a circle in space is drawn in its
            plane with its deviations magnified about it, a sphere's or a
            cylinder's deviations against two angles, or an angle and the
            position along the axis.

        Raises
        ------
        ValueError
            For a group that could not be fitted, or a fit that did not
            converge (a FitError's partial).
        """
        if self.error is not None:
            raise ValueError(f"group {self.group!r} was not fitted: {self.error}")
        if self._layer().status != 0:
            raise ValueError("the fit did not converge: the tool draws no picture of it")
        if title is None:
            title = self._title()
        return self._layer().svg(title)

    def __eq__(self, other):
        if not isinstance(other, type(self)):
            return NotImplemented
        mine, theirs = self._whole(), other._whole()
        return (
            self._what() == other._what()
            and all(_same(mine[n], theirs[n]) for n in self._COMPARED)
            and _same(self.deviations, other.deviations)
        )

    __hash__ = None

    def __reduce__(self):
        stored = self._stored
        if stored is None:
            stored = {
                "values": self._whole(),
                "deviations": self.deviations,
                "json": self._report(),
                "points": self._fitted.points(),
            }
        return (self._restored_by(), (self._what(), self._recipe, stored))

    def _json(self) -> str:
        """The C API's JSON report, kept by a pickle or made now."""
        text = self._stored["json"] if self._stored is not None else self._report()
        if text is None:
            raise ValueError("the fit did not converge: the tool reports no JSON for it")
        return text

    def _repr_end(self) -> str:
        """A repr's statistics, counts and closing bracket."""
        text = "" if self.rms is None else f", rms {self.rms:.6g}"
        text += f", {self.iterations} iterations"
        if self.inliers is not None:
            text += f", {int(np.count_nonzero(self.inliers))} inliers"
        count = len(self._shown()["warnings"])
        if count:
            text += f", {count} warning{'s' if count > 1 else ''}"
        return text + ">"


class Result(_Fitted):
    """A fit: the centre and the statistics the tool reports.

    Results are immutable (their attributes cannot be set and their arrays
    are read-only), compare equal when all their values are equal, and can
    be pickled and copied; an unpickled result draws its picture by
    fitting its points again.

    Attributes
    ----------
    centre : numpy.ndarray
        The centre, two float64.
    other_centre : numpy.ndarray or None
        The other seed's centre, when it led elsewhere.
    ambiguous : bool
        The other centre fits as well.
    radius : float
        As given.
    points : int
        The count the tool reports: all the points given, a circle's own
        among several.
    iterations : int
        Algebraic and orthogonal steps.
    deviations : numpy.ndarray
        |P - C| - R of every point given, in input order.
    rms, min, max, peak_to_valley : float
        Of the deviations.
    coverage_degrees : float
        The angle the points cover about the centre.
    uncertainty : numpy.ndarray or None
        The standard uncertainty of x and of y.
    free_fit : FreeFit or None
        The circle with its radius free too.
    inliers : numpy.ndarray or None
        A boolean mask over the points given, True where the consensus fit
        kept a point; None for a plain fit.
    suspects : numpy.ndarray
        Indices of the points that lie farther from the circle than the
        others' spread explains, ascending.
    warnings : list of str
        The tool's warnings, without its ``warning: `` (a new list on each
        access; also issued as ArcfitWarning by the call that fitted).
    group : hashable or None
        The group's label, for a result of ``fit_groups``.
    error : str or None
        The tool's message for a group that cannot be fitted, whose other
        attributes are then None but ``radius``, ``points``, ``group`` and
        ``warnings`` (``[]``).

    Notes
    -----
    A result of ``fit_groups`` has the group's own points, deviations,
    inliers and suspects.

    Examples
    --------
    >>> import pickle, numpy as np, arcfit
    >>> t = np.radians(np.arange(0, 120, 10))
    >>> result = arcfit.fit(5 * np.cos(t), 5 * np.sin(t), 5)
    >>> pickle.loads(pickle.dumps(result)) == result
    True
    >>> result.centre[0] = 1
    Traceback (most recent call last):
    ...
    ValueError: assignment destination is read-only
    """

    __slots__ = ("_fitted", "_kind", "_recipe", "_group", "_read", "_centre", "_deviations", "_stored")

    def __init__(self, fitted, kind="circle", group=None, recipe=None):
        # Nothing is read from the fit yet: a caller after the centre alone
        # pays for the centre alone.
        self._fitted = fitted
        self._kind = kind
        self._recipe = recipe
        self._group = group
        self._read = None
        self._centre = _LATER
        self._deviations = None
        self._stored = None

    def _all(self) -> dict:
        """What the result shows, read from the C API's result once, when
        first asked for."""
        if self._read is None:
            self._read = _values_of(self._fitted.summary(), self._kind, self._group)
            if self._centre is not _LATER:
                self._read["centre"] = self._centre
        return self._read

    def _centre_of(self) -> Optional[np.ndarray]:
        """The centre, read alone when it is the first value asked for."""
        if self._centre is _LATER:
            read = self._read
            self._centre = read["centre"] if read is not None else self._fitted.centre()
        return self._centre

    def _inliers(self) -> Optional[np.ndarray]:
        """The inliers' mask, one flag a point, built when first asked for."""
        values = self._all()
        if values["inliers"] is _LATER:
            values["inliers"] = _mask(self._layer().inliers())
        return values["inliers"]

    def _complete(self) -> dict:
        """Every value, the mask too."""
        self._inliers()
        return self._all()

    @property
    def deviations(self) -> Optional[np.ndarray]:
        """|P - C| - R of every point given, in input order (read-only)."""
        # Computed when first asked for: a pass over every point that a
        # caller after the centre alone need not wait for.
        if self._deviations is None and not self._unfitted():
            self._deviations = _frozen(self._layer().deviations())
        return self._deviations

    def _unfitted(self) -> bool:
        """A group that could not be fitted (whose error is set), told
        without reading the other values."""
        if self._read is not None:
            return self._read["error"] is not None
        return self._kind == "group" and self._fitted.status != 0

    def _layer(self):
        """The layer's result; an unpickled one's is fitted again, from its
        points and options, when first needed."""
        if self._fitted is None:
            self._fitted = _refit(self._kind, self._recipe, self._stored["points"])
        return self._fitted

    def to_dict(self) -> dict:
        """The tool's JSON object for the same points and options.

        Returns
        -------
        dict
            The same keys and the same doubles as the tool's: the ``--json``
            object of a plain fit, the ``--reject --json`` object with
            ``reject``, one element of ``"circles"`` of ``--circles --json``,
            or one element of ``"groups"`` of ``--group --json``; without
            the members that name the document (``"schema"`` and
            ``"input"``), which describe the tool's file, not the fit.

        Raises
        ------
        ValueError
            For a fit that did not converge (a FitError's partial), of
            which the tool reports no JSON.
        """
        whole = _fit_members(self._json())
        if self._kind == "circles":
            return whole["circles"][0]
        if self._kind == "group":
            return whole["groups"][0]
        return whole

    def _json(self) -> str:
        if self._computed() is not None:
            raise ValueError(
                "the tool's JSON holds every statistic: this fit computed only "
                f"compute={self._computed()!r}"
            )
        return super()._json()

    def _computed(self):
        """The names of what a fit asked to compute less than the default
        computed; None for the default."""
        if self._kind not in ("circle", "reject") or len(self._recipe) < 3:
            return None
        return self._recipe[2]

    def _report(self) -> Optional[str]:
        """The C API's JSON report; None for a fit that did not converge,
        which it does not report (a group that was not fitted has one)."""
        if self._kind != "group" and self._fitted.status != 0:
            return None
        if self._computed() is not None:
            return None
        return self._fitted.json()

    def _title(self) -> str:
        return f"arcfit: {self.points} points, radius {_arcfit.shortest(self.radius)}"

    def _repr_svg_(self) -> Optional[str]:
        return None if self.error is not None else self.to_svg()

    _COMPARED = _FIELDS

    def _what(self) -> str:
        return self._kind

    def _shown(self) -> dict:
        return self._all()

    def _whole(self) -> dict:
        return self._complete()

    @staticmethod
    def _restored_by():
        return _restored

    def __repr__(self) -> str:
        group = "" if self.group is None else f" group {self.group!r},"
        if self.error is not None:
            return f"<arcfit.Result{group} {self.points} points, not fitted: {self.error}>"
        x, y = (_arcfit.shortest(v) for v in self.centre)
        return (
            f"<arcfit.Result{group} centre ({x}, {y}), radius {_arcfit.shortest(self.radius)}, "
            f"{self.points} points" + self._repr_end()
        )


def _values_of(s, kind, group) -> dict:
    """A result's values, by the names of _FIELDS, from the module's
    summary s (whose arrays are read-only already), which they are made
    of in place."""
    if kind == "group" and s["status"] != "fitted":
        values = dict.fromkeys(_FIELDS)
        values.update(group=group, radius=s["radius"], points=s["points"], error=s["error"], warnings=[])
        return values
    del s["status"]
    s["group"] = group
    s["error"] = None
    s["inliers"] = _LATER
    free = s["free_fit"]
    if free is not None:
        s["free_fit"] = FreeFit(*free)
    return s


def _field(name):
    if name == "inliers":
        return property(Result._inliers)
    if name == "centre":
        return property(Result._centre_of)
    if name == "warnings":
        return property(lambda self: list(self._all()["warnings"]))
    return property(lambda self: self._all()[name])


for _name in _FIELDS:
    setattr(Result, _name, _field(_name))
del _name


def _refrozen(values) -> dict:
    """A copy of a pickled result's values, their arrays (a free fit's
    too) read-only again: pickle gives writable ones."""
    values = dict(values)
    for value in values.values():
        for array in value if isinstance(value, tuple) else (value,):
            if isinstance(array, np.ndarray):
                _frozen(array)
    return values


def _restored_of(kind, stored, **own):
    """A pickled result of the class kind (Result or ShapeResult): its
    values as they were, its arrays read-only again (pickle gives writable
    ones), and the attributes own of its class; its fit is made again from
    its points when first needed."""
    result = object.__new__(kind)
    values = _refrozen(stored["values"])
    for name, value in own.items():
        setattr(result, name, value)
    result._fitted = None
    result._group = values["group"]
    result._read = values
    deviations = stored["deviations"]
    result._deviations = None if deviations is None else _frozen(deviations)
    result._stored = stored
    return result


def _restored(kind, recipe, stored) -> Result:
    """A pickled Result (the name its pickles call)."""
    result = _restored_of(Result, stored, _kind=kind, _recipe=recipe)
    result._centre = result._read["centre"]
    return result


def _refit(kind, recipe, points):
    """The layer's result for a pickled result's points, fitted again as
    the call that made it fitted them (which gives the same, bit for
    bit)."""
    xy, lines, *rest = points
    weights = rest[0] if rest else None
    radius, options = recipe[:2]
    iterations, stop, band, seed, min_points = options
    if kind == "circles":
        count, k = recipe[2:]
        found, _ = _arcfit.fit_circles(
            xy, radius, lines, iterations, stop, count, band, seed, min_points, weights
        )
        return found[k]
    if kind == "group":
        name, reject = recipe[2:]
        group_of = np.zeros(len(xy), dtype=np.uint32)
        return _arcfit.fit_groups(
            xy, lines, group_of, [name], [radius], 1, iterations, stop, reject, band, seed, min_points, weights
        )[0]
    reject = kind == "reject"
    compute = _compute_flags(recipe[2]) if len(recipe) > 2 else None
    return _arcfit.fit(xy, radius, lines, iterations, stop, reject, band, seed, min_points, weights, compute)


def _warn(texts, prefix="", level=3) -> None:
    """The tool's warnings as ArcfitWarning, from the caller's caller."""
    for text in texts:
        _warnings.warn(prefix + text, ArcfitWarning, stacklevel=level)


# inputs: arrays of numbers, real numbers, ranges


def _missing(value) -> bool:
    """None, or what pandas takes for a missing value (NA, NaT, NaN)."""
    if value is None:
        return True
    pandas = sys.modules.get("pandas")
    if pandas is None:
        return False
    missing = pandas.isna(value)
    return isinstance(missing, (bool, np.bool_)) and bool(missing)


def _is_real(value) -> bool:
    return isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_))


def _where(what, shape, flat) -> str:
    return f"{what}[{', '.join(map(str, np.unravel_index(flat, shape)))}]"


def _from_objects(array: np.ndarray, what: str) -> np.ndarray:
    """An array of Python objects (what pandas' nullable dtypes give) as
    float64, when every element is a real number; else ValueError naming
    the first that is not, a missing value as such."""
    flat = array.reshape(-1)
    if all(_is_real(v) for v in flat):
        return flat.astype(np.float64).reshape(array.shape)
    index = next(i for i, v in enumerate(flat) if not _is_real(v))
    value = flat[index]
    where = _where(what, array.shape, index)
    if _missing(value):
        raise ValueError(f"{where}: {value!r} is a missing value, not a number")
    raise ValueError(f"{where}: {value!r} is not a number")


def _numbers(value, what: str) -> np.ndarray:
    """value as a numpy array of numbers: anything numpy views as one, or
    an object with to_numpy (a pandas DataFrame or Series, of nullable
    dtypes too). ValueError for an array of something else."""
    if not isinstance(value, np.ndarray) and callable(getattr(value, "to_numpy", None)):
        value = value.to_numpy()
    array = np.asarray(value)
    if array.dtype == object:
        array = _from_objects(array, what)
    if array.dtype.kind not in "iuf":
        raise ValueError(f"{what}: an array of {array.dtype} is not one of numbers")
    return array


def _points(points, dtype, what="points", coordinates=("x", "y")) -> np.ndarray:
    """Points as an N x 2 array of dtype (N x 3 for x, y, z), any strides;
    ValueError for what is not N x 2 (3) numbers."""
    array = _numbers(points, what)
    count = len(coordinates)
    if array.ndim != 2 or array.shape[1] != count:
        raise ValueError(
            f"{what}: an array of shape {array.shape} is not N x {count} "
            f"(one {', '.join(coordinates)} row a point)"
        )
    return array.astype(dtype, copy=False)


def _coordinate(values, what) -> np.ndarray:
    array = _numbers(values, what)
    if array.ndim != 1:
        raise ValueError(f"{what}: an array of shape {array.shape} is not one value a point")
    bad = np.flatnonzero(~np.isfinite(array))
    if bad.size:
        raise ValueError(f"{what}[{bad[0]}]: {array[bad[0]]!r} is not a finite number")
    return array


def _spelled(words) -> str:
    """"x and y", "x, y and z"."""
    return ", ".join(words[:-1]) + " and " + words[-1]


def _xy(given, coordinates) -> np.ndarray:
    """Separate coordinates (x and y, or x, y and z, by name in given) as
    the N x 2 (3) points."""
    arrays = [_coordinate(given[name], name) for name in coordinates]
    if any(a.shape != arrays[0].shape for a in arrays):
        sizes = _spelled([str(a.size) for a in arrays])
        raise ValueError(
            f"{_spelled(coordinates)}: {sizes} values are not one of each a point"
        )
    return np.column_stack([a.astype(np.float64) for a in arrays])


def _real(name, value) -> float:
    """A real number as a float; TypeError for anything else (a string, a
    bool, None)."""
    if isinstance(value, np.ndarray) and value.ndim == 0 and value.dtype.kind in "iuf":
        value = value.item()
    if not _is_real(value):
        raise TypeError(f"{name}: {value!r} is not a real number")
    return float(value)


def _whole(name, value) -> int:
    """A whole number (TypeError for anything else); the C API checks its
    range."""
    return operator.index(value)


def _optional_real(name, value) -> Optional[float]:
    return None if value is None else _real(name, value)


def _optional_whole(name, value) -> Optional[int]:
    return None if value is None else _whole(name, value)


def _seed(seed) -> Optional[int]:
    """The seed of the random pairs, which C holds in 64 bits."""
    if seed is None:
        return None
    value = _whole("seed", seed)
    if not 0 <= value <= 2**64 - 1:
        raise ValueError(f"seed: {value} is not in the range 0 to {2**64 - 1}")
    return value


def _circles(circles) -> int:
    """circles as the C API counts them: 'all' is its ARCFIT_CIRCLES_ALL,
    and its 0 (one circle, no consensus) is spelled None here."""
    if isinstance(circles, str) and circles == "all":
        return _LIMITS["circles_all"]
    try:
        count = 0 if isinstance(circles, bool) else operator.index(circles)
    except TypeError:
        count = 0
    if count < 1:
        raise ValueError(f"circles: {circles!r} is neither a whole number of at least 1 nor 'all'")
    return count


def _options(max_iterations, tolerance, band, seed, min_points) -> tuple:
    """The options common to every fit, their types checked, None where
    the C API's default holds; the API checks their ranges and
    combinations."""
    return (
        _whole("max_iterations", max_iterations),
        _optional_real("tolerance", tolerance),
        _optional_real("band", band),
        _seed(seed),
        _optional_whole("min_points", min_points),
    )


def _lines(lines, count) -> np.ndarray:
    """The input line of each point, as uint32 (None: the rows from 1)."""
    if lines is None:
        return None
    array = _numbers(lines, "lines")
    if array.dtype.kind not in "iu" or array.shape != (count,):
        raise ValueError(f"lines: not {count} whole numbers, one a point")
    if count and (array.min() < 0 or array.max() > 0xFFFFFFFF):
        raise ValueError("lines: a line number is not in the range 0 to 4294967295")
    return np.ascontiguousarray(array, dtype=np.uint32)


def _weights(weights, count):
    """Each point's weight as float64 (None: unweighted); ValueError, naming
    the first, for one that is not a positive finite number."""
    if weights is None:
        return None
    array = _numbers(weights, "weights")
    if array.shape != (count,):
        raise ValueError(f"weights: an array of shape {array.shape} is not one weight a point ({count})")
    array = np.ascontiguousarray(array, dtype=np.float64)
    bad = np.flatnonzero(~(np.isfinite(array) & (array > 0)))
    if bad.size:
        i = int(bad[0])
        raise ValueError(f"weights[{i}]: {array[i]!r} is not a positive finite number")
    return array


def _input(array, lines):
    if array.shape[0] == 0:
        raise ValueError("no points in the array")
    return array.astype(np.float64, copy=False), _lines(lines, array.shape[0])


# The forms a fit takes its points and radius in, by what is given by
# position: the coordinates and a radius; else for two arguments, two
# arrays are x and y, an array and a number points and a radius.
def _positional_names(arguments, coordinates, named):
    count = len(arguments)
    if count == len(coordinates) + 1:
        return (*coordinates, "radius")
    if count == 2 and np.ndim(arguments[1]) == 0:
        return ("points", "radius")
    if count == 1 and not named:
        return ("points",)
    return coordinates[:count]


def _fit_points(arguments, given, function="fit", coordinates=("x", "y")):
    """A fit's points (N x 2 float64, or N x 3 for x, y, z) and radius from
    function(points, radius), function(x, y, radius) (with z) or their
    keyword forms; given holds the keywords' values."""
    if len(arguments) > len(coordinates) + 1:
        raise TypeError(
            f"{function}() takes (points, radius) or ({', '.join(coordinates)}, radius), "
            f"not {len(arguments)} arguments by position"
        )
    given = dict(given)
    named = any(given[c] is not None for c in coordinates[1:])
    for name, value in zip(_positional_names(arguments, coordinates, named), arguments):
        if given[name] is not None:
            raise TypeError(f"{function}() got multiple values for argument '{name}'")
        given[name] = value
    if given["radius"] is None:
        raise TypeError(f"{function}() missing the radius")
    if given["points"] is not None:
        if any(given[c] is not None for c in coordinates):
            raise TypeError(f"{function}() takes points, or {_spelled(coordinates)}, not both")
        return _points(given["points"], np.float64, coordinates=coordinates), given["radius"]
    if any(given[c] is None for c in coordinates):
        every = "both" if len(coordinates) == 2 else "all of"
        raise TypeError(f"{function}() takes points, or {every} {_spelled(coordinates)}")
    return _xy(given, coordinates), given["radius"]


def _plain_first(whole):
    """fit with its plain call, fit(points, radius) on an N x 2 float64
    array and a float radius (compute, if given, a tuple of names it was
    given before), straight to the C API: at ten points the whole path's
    shaping of the arguments took a fifth of the call. The C API gives
    the fit and whether it has nothing to warn of, or None for what whole
    must shape first; its result is whole's, bit for bit."""

    def fit(*arguments, **options):
        if len(arguments) == 2:
            known = _NOTHING_ASKED if not options else _asked_alone(options)
            if known is not None:
                plain = _arcfit.fit_plain(*arguments, known[1])
                if plain is not None:
                    fitted, quiet = plain
                    asked, radius = known[0], arguments[1]
                    recipe = (radius, _DEFAULTS) if asked is None else (radius, _DEFAULTS, asked)
                    return Result(fitted, "circle", None, recipe) if quiet else _one(fitted, "circle", recipe)
        return whole(*arguments, **options)

    return functools.update_wrapper(fit, whole)


@_plain_first
def fit(
    *arguments,
    points=None,
    x=None,
    y=None,
    radius=None,
    lines=None,
    weights=None,
    reject=False,
    band=None,
    seed=None,
    circles=None,
    min_points=None,
    max_iterations=_LIMITS["max_iterations_default"],
    tolerance=None,
    compute=None,
):
    """Fits a circle of the given radius to the points, as ``arcfit --json``.

    Called as ``fit(points, radius)`` or ``fit(x, y, radius)``, or with the
    same names as keywords (``fit(points=p, radius=r)``,
    ``fit(x=xs, y=ys, radius=r)``).

    Parameters
    ----------
    *arguments
        ``points, radius`` or ``x, y, radius`` by position.
    points : array_like
        N x 2 numbers, one (x, y) row a point: anything numpy views as
        such (float64, float32, integers, C or Fortran order, strided), a
        pandas DataFrame (nullable dtypes too) or any object with
        ``to_numpy``. Coordinates are used as doubles.
    x, y : array_like
        Instead of points: N x and N y coordinates, each one-dimensional
        (numpy arrays, pandas Series, lists).
    radius : real number
        The circle's radius, positive and finite.
    lines : array_like of int, optional
        The input line of each point (as ``read`` gives them), by which
        the warnings and ``suspect_lines`` name points; by default the
        rows are numbered from 1.
    weights : array_like of float, optional
        Each point's weight, the reciprocal of its variance, positive and
        finite (``--weights``); only their ratios count, and equal weights
        give the unweighted digits. The centre, the covariance (that is
        (J^T W J)^-1 s^2, s^2 the weighted residuals' sum over N - 2) and
        the free fit are weighted; ``rms``, ``min`` and ``max`` stay of the
        deviations themselves. With ``reject`` or ``circles`` the inliers
        are chosen as without weights and fitted with theirs.
    reject : bool, default False
        The consensus fit of one circle (``--reject``): candidate centres
        through pairs of points, scored over all of them, the best refined
        on its inliers; the points off the circle are left out. The result
        has ``inliers``, and ``to_dict()`` is the tool's ``--reject --json``
        object.
    band : real number, optional
        For ``reject`` or ``circles``: inliers lie within ``band``
        (positive) of the circle; by default 3 times a robust estimate of
        the points' scatter.
    seed : int, optional
        For ``reject`` or ``circles``: fixes the random choice of pairs
        (0 to 2**64 - 1, by default ``arcfit._arcfit.limits["seed_default"]``).
    circles : int or "all", optional
        Up to this many circles of the radius, or all there are
        (``--circles``, which implies ``reject``): a list of Results, one a
        circle in the order found, each with its inliers among the points
        given and ``to_dict()`` the circle's element of the tool's
        ``"circles"``.
    min_points : int, optional
        For ``reject`` or ``circles``: a circle needs at least this many
        inliers.
    max_iterations : int
        The most refinement steps from each seed, in each of its two
        stages (algebraic, then orthogonal), as the tool's
        ``--max-iterations``.
    tolerance : real number, optional
        Stop a stage when a step is no longer than this length, in the
        points' units (``--tolerance``); by default when single precision
        no longer gains in the fit's local frame.
    compute : iterable of str, optional
        What to compute beyond the centre and the other centre, of
        ``"statistics"`` (rms, min, max, peak_to_valley, coverage_degrees,
        uncertainty and the warnings drawn from them), ``"free_fit"`` and
        ``"suspects"``; by default all three. What is left out is not
        computed at all, and is None in the result: ``compute=()`` fits
        the centre alone, several times faster. Such a result has no
        ``to_dict()``, which is the tool's whole report; not with
        ``circles``.

    Returns
    -------
    Result or list of Result
        A list with ``circles``. Each of its warnings is also issued as an
        ``ArcfitWarning``.

    Raises
    ------
    TypeError
        A radius, band or tolerance that is not a real number (a string, a
        bool), a count that is not a whole number, or the points given in
        no form above.
    ValueError
        Points of another shape, a NaN, an infinity or a missing value
        (the message names the first), no points, or options that the C
        API's check refuses, with its message: a value out of its range,
        or band, seed or min_points other than their defaults without
        reject or circles.
    FitError
        With the tool's message, when the points cannot be fitted or the
        consensus fit finds no circle.

    Notes
    -----
    The GIL is released while the fit runs.

    Examples
    --------
    >>> import numpy as np, arcfit
    >>> t = np.radians(np.arange(0, 100, 10))
    >>> arcfit.fit(10 * np.cos(t), 10 * np.sin(t), 10).centre.round(6) + 0
    array([0., 0.])
    """
    array, radius = _fit_points(arguments, {"points": points, "x": x, "y": y, "radius": radius})
    array, numbers = _input(array, lines)
    weighing = _weights(weights, array.shape[0])
    value = _real("radius", radius)
    options = _options(max_iterations, tolerance, band, seed, min_points)
    asked, flags = _asked_flags(compute)
    if circles is not None:
        if asked is not None:
            raise ValueError("compute: not with circles, whose circles are judged by all of it")
        count = _circles(circles)
        found, error = _arcfit.fit_circles(array, value, numbers, *options[:2], count, *options[2:], weighing)
        if not found:
            raise FitError(error)
        results = [Result(one, "circles", recipe=(value, options, count, k)) for k, one in enumerate(found)]
        for k, result in enumerate(results):
            _warn(result.warnings, f"circle {k + 1}: ", level=4)
        return results
    kind = "reject" if reject else "circle"
    fitted = _arcfit.fit(array, value, numbers, *options[:2], bool(reject), *options[2:], weighing, flags)
    recipe = (value, options) if asked is None else (value, options, asked)
    return _one(fitted, kind, recipe, level=5)


def _asked(compute) -> Optional[tuple]:
    """fit's compute as a sorted tuple of its names, or None for what the C
    API computes by default; TypeError for what is not an iterable of
    strings, ValueError for a name fit does not know."""
    if compute is None:
        return None
    if isinstance(compute, (str, bytes)):
        raise TypeError(f"compute: {compute!r} is not a collection of names (put it in a tuple)")
    try:
        names = tuple(compute)
    except TypeError:
        raise TypeError(f"compute: {compute!r} is not a collection of names") from None
    for name in names:
        if not isinstance(name, str) or name not in _COMPUTE:
            raise ValueError(f"compute: {name!r} is none of {', '.join(map(repr, _COMPUTE))}")
    asked = tuple(sorted(set(names)))
    return None if _compute_flags(asked) == _arcfit.compute_default else asked


# compute's tuples of names as fit was given them, and what they ask (as
# _asked_flags gives it): a fit of ten points takes a few microseconds, of
# which reading the names again took a tenth. Only tuples of str are
# kept, which no other tuple equals.
_ASKED: dict = {}


def _asked_flags(compute) -> tuple:
    """What compute asks (see _asked) and its flags (None for the
    default), kept for a tuple of names."""
    asked = _asked(compute)
    known = (asked, None if asked is None else _compute_flags(asked))
    if type(compute) is tuple and all(type(name) is str for name in compute) and len(_ASKED) < 64:
        _ASKED[compute] = known
    return known


# What fit computes given no compute, as _asked_flags gives it.
_NOTHING_ASKED = (None, None)


def _asked_alone(options) -> Optional[tuple]:
    """What fit's keywords ask, as _asked_flags gave it before, when they
    are compute alone, a tuple seen before; else None."""
    if len(options) != 1 or "compute" not in options:
        return None
    compute = options["compute"]
    if type(compute) is not tuple:
        return None
    try:
        return _ASKED.get(compute)
    except TypeError:
        return None


def _compute_flags(names) -> int:
    flags = 0
    for name in names:
        flags |= _COMPUTE[name]
    return flags


def _one(fitted, kind, recipe, level=4) -> "Result":
    """The result of one fit, its warnings issued (from the frame level
    up, as _warn counts: fit's caller when fit calls _one); FitError when
    it was not fitted."""
    if fitted.status == 0:
        warned = fitted.warnings()
        if warned:
            _warn(warned, level=level)
        return Result(fitted, kind, recipe=recipe)
    stopped = fitted.status == _NOT_CONVERGED
    raise FitError(fitted.error, Result(fitted, kind, recipe=recipe) if stopped else None)


# groups


def _group_name(label) -> bytes:
    """A label as the group column's text: a string's UTF-8, bytes as they
    are, anything else as str() writes it."""
    if isinstance(label, bytes):
        return label
    return str(label).encode("utf-8", "surrogateescape")


def _missing_label(label) -> bool:
    if isinstance(label, (float, np.floating)):
        return math.isnan(label)
    return _missing(label)


def _groups(groups, count):
    """Each point's index among the distinct labels, in the order they
    first appear, and those labels. A numpy array of numbers or strings is
    sorted by numpy; anything else is taken one Python object at a time,
    so that its labels keep their own types. A missing label (None, NaN,
    pandas' NA) is a ValueError naming the first."""
    if not isinstance(groups, np.ndarray) and callable(getattr(groups, "to_numpy", None)):
        groups = groups.to_numpy()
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
    bad = next((i for i, label in enumerate(groups) if _missing_label(label)), None)
    if bad is not None:
        raise ValueError(f"groups[{bad}]: {groups[bad]!r} is a missing value, not a label")
    index = {}
    group_of = np.fromiter(
        (index.setdefault(label, len(index)) for label in groups), dtype=np.uint32, count=count
    )
    return group_of, list(index)


def _radius_of_each(radius, labels, group_of, groups) -> list:
    """One radius a group, in the order of labels: the same for all, from
    a mapping or a pandas Series indexed by label, or from one radius a
    point (equal within a group)."""
    if isinstance(radius, Mapping):
        return [_radius_of(radius, label) for label in labels]
    if isinstance(radius, (str, bytes)) or np.ndim(radius) == 0:
        return [_group_radius("radius", radius)] * len(labels)
    if _is_series(radius) and _by_label(radius, labels, groups):
        values = _numbers(radius, "radius")
        return [_radius_of(dict(zip(radius.index, values)), label) for label in labels]
    return _radius_of_points(_numbers(radius, "radius"), labels, group_of)


def _is_series(value) -> bool:
    """A pandas Series, or anything else with an index and to_numpy."""
    index = getattr(value, "index", None)
    return index is not None and not callable(index) and callable(getattr(value, "to_numpy", None))


def _by_label(series, labels, groups) -> bool:
    """A Series of radii is by label when its index holds every label, but
    for one a point beside groups of the same index; ValueError when it
    could be either."""
    index = series.index
    if not all(label in index for label in labels):
        return False
    if _is_series(groups) and len(groups.index) == len(index) and (groups.index == index).all():
        return False
    if len(index) == len(groups):
        raise ValueError(
            "radius: a Series of one radius a point whose index holds every label could be "
            "either; give a dict (label: radius) or its to_numpy() (one a point)"
        )
    return True


def _radius_of(mapping, label) -> float:
    if label not in mapping:
        raise ValueError(f"radius: no radius for group {label!r}")
    return _group_radius(f"radius of group {label!r}", mapping[label])


def _group_radius(name, value) -> float:
    """A real number that the C API takes for a radius; else its message,
    naming the radius as name."""
    number = _real(name, value)
    refused = _arcfit.radius_refused(number)
    if refused:
        raise ValueError(name + refused.removeprefix("radius"))
    return number


def _radius_of_points(radii, labels, group_of) -> list:
    count = len(group_of)
    if radii.shape != (count,):
        raise ValueError(
            f"radius: an array of shape {radii.shape} is not one radius a point ({count})"
        )
    radii = radii.astype(np.float64)
    # Each distinct value checked once by the C API; the first point of a
    # value refused is named.
    values, first_of = np.unique(radii, return_index=True)
    for k in np.argsort(first_of, kind="stable"):
        refused = _arcfit.radius_refused(float(values[k]))
        if refused:
            raise ValueError(f"radius[{first_of[k]}]" + refused.removeprefix("radius"))
    earliest = np.full(len(labels), count)
    np.minimum.at(earliest, group_of, np.arange(count))
    first = radii[earliest]
    differs = np.flatnonzero(radii != first[group_of])
    if differs.size:
        k = differs[0]
        g = group_of[k]
        raise ValueError(
            f"radius: group {labels[g]!r} has more than one radius ({first[g]!r} and "
            f"{radii[k]!r} at point {k})"
        )
    return first.tolist()


def _threads(threads) -> int:
    """threads as the C API counts them, whose 0 (a core each) is None
    here; the API checks the most."""
    if threads is None:
        return 0
    count = _whole("threads", threads)
    # In Python's terms, whose None is the C API's 0.
    most = _LIMITS["threads_most"]
    if not 1 <= count <= most:
        raise ValueError(f"threads: {count} is not in the range 1 to {most}")
    return count


def fit_groups(
    points,
    groups,
    radius,
    *,
    lines=None,
    weights=None,
    reject=False,
    band=None,
    seed=None,
    min_points=None,
    threads=None,
    max_iterations=_LIMITS["max_iterations_default"],
    tolerance=None,
    shape="circle",
):
    """Fits each group of the points on its own, as ``arcfit --group --json``.

    Parameters
    ----------
    points : array_like
        As for ``fit``: N x 2 numbers, a DataFrame, anything with
        ``to_numpy``; N x 3 for a shape in space.
    groups : array_like
        One label a point (str, bytes, whole numbers, or any hashable
        values; a pandas Series): the points of one label are one feature.
        In the tool's JSON a label is its text (``str()`` of a number).
    radius : real number, mapping, pandas Series or array_like
        One radius for every group; a mapping (or a Series indexed by
        label) from each label to its group's radius; or one radius a
        point, equal within each group.
    lines, max_iterations, tolerance
        As for ``fit``.
    weights : array_like of float, optional
        As for ``fit``, one a point: each group is fitted with the weights
        of its points.
    reject : bool, default False
        Each group by the consensus fit of one circle, as ``fit``'s
        (``--group --reject``).
    band, seed, min_points
        As for ``fit``; other than their defaults, they need reject.
    threads : int, optional
        The most threads the call works on, the groups fitted side by side
        and a large group's passes alike, by default one a core the process
        may use; the results are the same for any number.
    shape : str, default "circle"
        ``"sphere"``, ``"circle3d"`` or ``"cylinder"``: each group is that
        shape, fitted as ``fit_sphere`` and the others fit it
        (``--shape SHAPE --group``), with ``reject`` its consensus fit;
        the shapes take no weights and no tolerance.

    Returns
    -------
    dict
        From each label to its Result (its ShapeResult for a shape in
        space), in the order the labels first appear; ``to_dict()`` of
        each is its element of the tool's ``"groups"``. A group that cannot be fitted raises nothing: its
        Result's ``error`` holds the tool's message and its ``warnings`` is
        empty. The warnings of the others are also issued as
        ``ArcfitWarning`` (``group 'label': ...``).

    Raises
    ------
    TypeError
        A radius that is not a real number (nor a mapping or an array of
        them).
    ValueError
        As for ``fit``; labels not one a point; a missing label (None, NaN,
        NA), named by its index; a group without a radius, or with two; a
        shape that is none of those named, or an option the C API's check
        refuses for it (``weights: not for a sphere``).

    Notes
    -----
    The GIL is released while the groups are fitted.

    Examples
    --------
    >>> import numpy as np, arcfit
    >>> t = np.radians(np.arange(0, 180, 20))
    >>> ring = np.column_stack([np.cos(t), np.sin(t)])
    >>> points = np.vstack([3 * ring, 5 * ring + (20, 0)])
    >>> found = arcfit.fit_groups(points, ["a"] * 9 + ["b"] * 9, {"a": 3, "b": 5})
    >>> [(found[g].centre.round(6) + 0).tolist() for g in found]
    [[0.0, 0.0], [20.0, 0.0]]
    """
    space = _shape_number(shape)
    coordinates = ("x", "y") if space is None else ("x", "y", "z")
    array, numbers = _input(_points(points, np.float64, coordinates=coordinates), lines)
    weighing = _weights(weights, array.shape[0])
    group_of, labels = _groups(groups, array.shape[0])
    radii = _radius_of_each(radius, labels, group_of, groups)
    options = _options(max_iterations, tolerance, band, seed, min_points)
    count = _threads(threads)
    names = [_group_name(label) for label in labels]
    iterations, stop, band, seed, min_points = options
    given = (group_of, names, radii, count, iterations, stop, bool(reject), band, seed, min_points, weighing)
    if space is None:
        fitted = _arcfit.fit_groups(array, numbers, *given)
    else:
        fitted = _arcfit.fit_space_groups(space, array, numbers, *given)
    results = {}
    for label, name, value, one in zip(labels, names, radii, fitted):
        recipe = (value, options, name, bool(reject))
        if space is None:
            results[label] = Result(one, "group", label, recipe)
        else:
            results[label] = ShapeResult(one, shape, recipe, label)
    for label, result in results.items():
        _warn(result.warnings, f"group {label!r}: ")
    return results


def _shape_number(shape) -> Optional[int]:
    """The C API's number of a shape in space by the name the tool's
    --shape gives it; None for a circle in the plane."""
    if isinstance(shape, str) and shape == "circle":
        return None
    if isinstance(shape, str) and shape in _SHAPES:
        return _SHAPES[shape]
    names = ", ".join(repr(name) for name in ("circle", *_SHAPES))
    raise ValueError(f"shape: {shape!r} is none of {names}")


# shapes in space


class ShapeFreeFit(NamedTuple):
    """The shape with its radius left free too, in double precision.

    Attributes
    ----------
    centre : numpy.ndarray
        Its centre (a cylinder's axis point), three float64 (read-only).
    direction : numpy.ndarray or None
        Its unit normal (a circle) or axis (a cylinder); None for a
        sphere.
    radius, rms : float
        Its radius and the rms of the deviations about it.
    uncertainty : float or None
        The standard uncertainty of its radius; None with too few points.
    """

    centre: np.ndarray
    direction: Optional[np.ndarray]
    radius: float
    rms: float
    uncertainty: Optional[float]


# What a ShapeResult shows, read from the layer once; "deviations" is
# computed when first asked for. normal and axis are direction by its
# name for the shape.
_SHAPE_FIELDS = (
    "centre",
    "direction",
    "other_centre",
    "other_direction",
    "ambiguous",
    "radius",
    "points",
    "iterations",
    "rms",
    "min",
    "max",
    "peak_to_valley",
    "uncertainty",
    "covariance",
    "direction_covariance",
    "free_fit",
    "inliers",
    "warnings",
    "group",
    "error",
)

# The shapes by their names as the tool's --shape spells them.
_SHAPES = _arcfit.shapes


def _shape_free_fit(free) -> Optional[ShapeFreeFit]:
    return None if free is None else ShapeFreeFit(_pair(free[0]), _pair(free[1]), *free[2:])


class ShapeResult(_Fitted):
    """The fit of a sphere, a circle in space or a cylinder of known radius:
    the shape and the statistics the tool reports with ``--shape``.

    Results are immutable (their attributes cannot be set and their arrays
    are read-only), compare equal when all their values are equal, and can
    be pickled and copied; an unpickled result draws its picture by fitting
    its points again.

    Attributes
    ----------
    shape : str
        ``"sphere"``, ``"circle3d"`` or ``"cylinder"``.
    centre : numpy.ndarray
        Three float64: the centre of a sphere or a circle; for a cylinder
        the point of its axis nearest the points' centroid.
    direction : numpy.ndarray or None
        The unit normal of a circle or the unit axis of a cylinder, its
        first nonzero of z, y, x positive; None for a sphere.
    normal, axis : numpy.ndarray or None
        The direction under the shape's own name: ``normal`` of a circle,
        ``axis`` of a cylinder; None for the other shapes.
    other_centre, other_direction : numpy.ndarray or None
        The other candidate, when another seed led to another shape.
    ambiguous : bool
        The other candidate fits as well.
    radius : float
        As given.
    points : int
        The count the tool reports: the points given (a group's own), with
        ``reject`` too (``inliers`` counts those kept).
    iterations : int
        Passes over the points of the best candidate's refinement.
    deviations : numpy.ndarray
        The deviation of every point given from the shape, in input order,
        positive outside: |P - C| - R for a sphere, the distance from the
        circle signed as its part in the plane, dist(P, axis) - R for a
        cylinder.
    rms, min, max, peak_to_valley : float or None
        Of the deviations; None for a fit that did not converge.
    uncertainty : numpy.ndarray or None
        The standard uncertainties of the centre's x, y and z; None with
        too few points.
    covariance : numpy.ndarray or None
        3 x 3, of the centre (the axis point), in squared units.
    direction_covariance : numpy.ndarray or None
        3 x 3, of the unit direction; None for a sphere.
    free_fit : ShapeFreeFit or None
        The shape with its radius free too.
    inliers : numpy.ndarray or None
        With ``reject``: a boolean mask over the points given, True where
        the consensus fit kept a point; None for a plain fit.
    warnings : list of str
        The tool's warnings, without its ``warning: `` (a new list on each
        access; also issued as ArcfitWarning by the call that fitted).
    group : hashable or None
        The group's label, for a result of ``fit_groups(..., shape=)``,
        whose points, deviations and inliers are then its group's own.
    error : str or None
        The tool's message for a group that cannot be fitted, whose other
        attributes are then None but ``radius``, ``points``, ``group`` and
        ``warnings`` (``[]``).

    Examples
    --------
    >>> import pickle, numpy as np, arcfit
    >>> rng = np.random.default_rng(1)
    >>> d = rng.normal(size=(40, 3))
    >>> points = 10 + 2.5 * d / np.linalg.norm(d, axis=1)[:, None]
    >>> result = arcfit.fit_sphere(points, 2.5)
    >>> result.centre.round(9) + 0
    array([10., 10., 10.])
    >>> pickle.loads(pickle.dumps(result)) == result
    True
    """

    __slots__ = ("_fitted", "_shape", "_recipe", "_group", "_read", "_deviations", "_stored")

    def __init__(self, fitted, shape, recipe, group=None):
        self._fitted = fitted
        self._shape = shape
        self._recipe = recipe
        self._group = group
        self._read = _shape_values(fitted.summary(), fitted.inliers(), group)
        self._deviations = None
        self._stored = None

    @property
    def shape(self) -> str:
        """``"sphere"``, ``"circle3d"`` or ``"cylinder"``."""
        return self._shape

    @property
    def normal(self) -> Optional[np.ndarray]:
        """A circle's unit normal; None for the other shapes."""
        return self._read["direction"] if self._shape == "circle3d" else None

    @property
    def axis(self) -> Optional[np.ndarray]:
        """A cylinder's unit axis; None for the other shapes."""
        return self._read["direction"] if self._shape == "cylinder" else None

    @property
    def deviations(self) -> Optional[np.ndarray]:
        """The deviation of every point given, in input order (read-only)."""
        if self._deviations is None and self._read["error"] is None:
            self._deviations = _frozen(self._layer().deviations())
        return self._deviations

    def _layer(self):
        """The layer's result; an unpickled one's is fitted again, from its
        points and options, when first needed."""
        if self._fitted is None:
            self._fitted = _shape_refit(self._shape, self._recipe, self._stored["points"])
        return self._fitted

    def _report(self) -> Optional[str]:
        """The C API's JSON report; None for a fit that did not converge
        (a group that was not fitted has one)."""
        if self._group is None and self._fitted.status != 0:
            return None
        return self._fitted.json()

    def to_dict(self) -> dict:
        """The tool's JSON object for the same points and options.

        Returns
        -------
        dict
            The same keys and the same doubles as ``arcfit --shape SHAPE
            --json``: ``"centre"`` (with ``"normal"`` for a circle) or
            ``"axis"``, the deviations, ``"covariance"``, the free fit and
            the other candidate; with ``reject`` that of ``--reject
            --json``, with the consensus's band, scale, samples, rounds,
            settled and rejected lines; for a group its element of
            ``"groups"`` of ``--group --json``; without the members that
            name the document (``"schema"`` and ``"input"``).

        Raises
        ------
        ValueError
            For a fit that did not converge (a FitError's partial), of
            which the tool reports no JSON.
        """
        whole = _fit_members(self._json())
        return whole if self._group is None else whole["groups"][0]

    def _title(self) -> str:
        return f"arcfit: {self._shape}, {self.points} points, radius {_arcfit.shortest(self.radius)}"

    def _repr_svg_(self) -> Optional[str]:
        return self.to_svg() if self.error is None and self._layer().status == 0 else None

    _COMPARED = _SHAPE_FIELDS

    def _what(self) -> str:
        return self._shape

    def _shown(self) -> dict:
        return self._read

    _whole = _shown

    @staticmethod
    def _restored_by():
        return _shape_restored

    def __repr__(self) -> str:
        group = "" if self.group is None else f" group {self.group!r},"
        if self.error is not None:
            return f"<arcfit.ShapeResult {self._shape}{group} {self.points} points, not fitted: {self.error}>"
        centre = ", ".join(_arcfit.shortest(v) for v in self.centre)
        text = f"<arcfit.ShapeResult {self._shape}{group} centre ({centre})"
        if self.direction is not None:
            direction = ", ".join(_arcfit.shortest(v) for v in self.direction)
            text += f", {'normal' if self._shape == 'circle3d' else 'axis'} ({direction})"
        text += f", radius {_arcfit.shortest(self.radius)}, {self.points} points"
        return text + self._repr_end()


def _matrix(value) -> Optional[np.ndarray]:
    return None if value is None else _frozen(np.array(value, dtype=np.float64))


def _shape_values(s, inliers, group) -> dict:
    if group is not None and s["status"] != "fitted":
        values = dict.fromkeys(_SHAPE_FIELDS)
        values.update(radius=s["radius"], points=s["points"], group=group, error=s["error"], warnings=[])
        return values
    return {
        "centre": _pair(s["centre"]),
        "direction": _pair(s["direction"]),
        "other_centre": _pair(s["other_centre"]),
        "other_direction": _pair(s["other_direction"]),
        "ambiguous": s["ambiguous"],
        "radius": s["radius"],
        "points": s["points"],
        "iterations": s["iterations"],
        "rms": s["rms"],
        "min": s["min"],
        "max": s["max"],
        "peak_to_valley": s["peak_to_valley"],
        "uncertainty": _pair(s["uncertainty"]),
        "covariance": _matrix(s["covariance"]),
        "direction_covariance": _matrix(s["direction_covariance"]),
        "free_fit": _shape_free_fit(s["free_fit"]),
        "inliers": _mask(inliers),
        "warnings": list(s["warnings"]),
        "group": group,
        "error": None,
    }


def _shape_field(name):
    if name == "warnings":
        return property(lambda self: list(self._read["warnings"]))
    return property(lambda self: self._read[name])


for _name in _SHAPE_FIELDS:
    setattr(ShapeResult, _name, _shape_field(_name))
del _name


def _shape_restored(shape, recipe, stored) -> ShapeResult:
    """A pickled ShapeResult (the name its pickles call)."""
    return _restored_of(ShapeResult, stored, _shape=shape, _recipe=recipe)


def _shape_refit(shape, recipe, points):
    """The layer's result for a pickled result's points, fitted again as
    the call that made it fitted them (which gives the same, bit for
    bit)."""
    xyz, lines = points
    radius, options = recipe[:2]
    iterations, stop, band, seed, min_points = options
    if len(recipe) == 4:
        name, reject = recipe[2:]
        group_of = np.zeros(len(xyz), dtype=np.uint32)
        return _arcfit.fit_space_groups(
            _SHAPES[shape], xyz, lines, group_of, [name], [radius], 1, iterations, stop, reject, band, seed,
            min_points
        )[0]
    return _arcfit.fit_space(
        _SHAPES[shape], xyz, radius, lines, iterations, stop, recipe[2], band, seed, min_points
    )


def _fit_shape(shape, arguments, given, lines, options, reject) -> ShapeResult:
    """The fit of shape to the points, as fit_sphere and the others take
    them; its warnings issued, FitError when it was not fitted."""
    function = "fit_" + shape
    array, radius = _fit_points(arguments, given, function, ("x", "y", "z"))
    array, numbers = _input(array, lines)
    value = _real("radius", radius)
    fitted = _arcfit.fit_space(_SHAPES[shape], array, value, numbers, *options[:2], bool(reject), *options[2:])
    recipe = (value, options, bool(reject))
    if fitted.status == 0:
        _warn(fitted.warnings(), level=4)
        return ShapeResult(fitted, shape, recipe)
    stopped = fitted.status == _NOT_CONVERGED
    raise FitError(fitted.error, ShapeResult(fitted, shape, recipe) if stopped else None)


_SHAPE_DOC = """Fits {a} of the given radius to points in space, as
    ``arcfit --shape {shape} --json``.

    {what}

    Called as ``{function}(points, radius)`` or ``{function}(x, y, z,
    radius)``, or with the same names as keywords.

    Parameters
    ----------
    *arguments
        ``points, radius`` or ``x, y, z, radius`` by position.
    points : array_like
        N x 3 numbers, one (x, y, z) row a point: anything numpy views as
        such, a pandas DataFrame (``df[["x", "y", "z"]]``, nullable dtypes
        too) or any object with ``to_numpy``. Coordinates are used as
        doubles.
    x, y, z : array_like
        Instead of points: N coordinates each, one-dimensional (numpy
        arrays, pandas Series, lists).
    radius : real number
        The {noun}'s radius, positive and finite.
    lines : array_like of int, optional
        The input line of each point (as ``read`` gives them); by default
        the rows are numbered from 1.
    max_iterations : int
        The most passes of the refinement from each seed, as the tool's
        ``--max-iterations``.
    reject, band, seed, min_points, tolerance
        As for ``fit``, where the C API takes them for the shape; it
        refuses those it does not (a ValueError with its message).

    Returns
    -------
    ShapeResult
        Each of its warnings is also issued as an ``ArcfitWarning``.

    Raises
    ------
    TypeError
        A radius that is not a real number (a string, a bool), a count
        that is not a whole number, or the points given in no form above.
    ValueError
        Points of another shape, a NaN, an infinity or a missing value
        (the message names the first), no points, or options that the C
        API's check refuses for the shape, with its message.
    FitError
        With the tool's message, when the points cannot be fitted (too
        few, on one line); its ``partial`` is where the refinement stopped
        when it did not converge.

    Notes
    -----
    The GIL is released while the fit runs.

    Examples
    --------
    {example}
    """


def _shape_function(shape, a, noun, what, example):
    def fitting(
        *arguments,
        points=None,
        x=None,
        y=None,
        z=None,
        radius=None,
        lines=None,
        reject=False,
        band=None,
        seed=None,
        min_points=None,
        max_iterations=_LIMITS["max_iterations_default"],
        tolerance=None,
    ):
        options = _options(max_iterations, tolerance, band, seed, min_points)
        given = {"points": points, "x": x, "y": y, "z": z, "radius": radius}
        return _fit_shape(shape, arguments, given, lines, options, reject)

    fitting.__name__ = fitting.__qualname__ = "fit_" + shape
    fitting.__doc__ = _SHAPE_DOC.format(
        a=a, shape=shape, function="fit_" + shape, noun=noun, what=what, example=example
    )
    return fitting


fit_sphere = _shape_function(
    "sphere",
    "a sphere",
    "sphere",
    "The centre C that makes the sum of (|P - C| - R)^2 over the points P\n"
    "    smallest (a scanner's sphere target, a reference sphere); a cap that\n"
    "    does not decide the side gives both candidates.",
    """>>> import numpy as np, arcfit
    >>> t = np.radians(np.arange(0, 360, 30))
    >>> ring = np.column_stack([np.cos(t), np.sin(t), np.zeros_like(t)])
    >>> points = np.vstack([ring, [[0, 0, 1], [0, 0, -1]]]) * 72.5 + (1, 2, 3)
    >>> arcfit.fit_sphere(points, 72.5).centre.round(9) + 0
    array([1., 2., 3.])""",
)

fit_circle3d = _shape_function(
    "circle3d",
    "a circle in space",
    "circle",
    "The plane and the centre in it that make the sum of the squared\n"
    "    distances of the points from the circle smallest (a hole probed on an\n"
    "    inclined face): the centre and the unit normal.",
    """>>> import numpy as np, arcfit
    >>> t = np.radians(np.arange(0, 360, 30))
    >>> points = np.column_stack([6 * np.cos(t), 6 * np.sin(t) * 0.8, 6 * np.sin(t) * 0.6])
    >>> result = arcfit.fit_circle3d(points, 6)
    >>> result.normal.round(9) + 0
    array([ 0. , -0.6,  0.8])""",
)

fit_cylinder = _shape_function(
    "cylinder",
    "a cylinder",
    "cylinder",
    "The axis (a point and a unit direction) that makes the sum of\n"
    "    (dist(P, axis) - R)^2 smallest (a pipe, a shaft, a tunnel lining);\n"
    "    the point is the axis's nearest the points' centroid.",
    """>>> import numpy as np, arcfit
    >>> t = np.radians(np.arange(0, 360, 30))
    >>> points = np.array([[0.15 * np.cos(a), 0.15 * np.sin(a), h] for a in t for h in (0, 1, 2)])
    >>> arcfit.fit_cylinder(points, 0.15).axis.round(9) + 0
    array([0., 0., 1.])""",
)


# reading


def _column(column) -> str:
    """One column for the reader: a number from 0, or a header name."""
    if isinstance(column, str):
        name = column.strip(" \t")
        if "," in name or (name and name.isascii() and name.isdigit()):
            raise ValueError(
                f"columns: {column!r} cannot be chosen by name (the reader takes a name of "
                "digits for a number and splits at a comma); give its number from 0"
            )
        return column
    if isinstance(column, (bool, np.bool_)):
        raise TypeError(f"columns: {column!r} is neither a column number nor a header name")
    try:
        number = operator.index(column)
    except TypeError:
        raise TypeError(
            f"columns: {column!r} is neither a column number nor a header name"
        ) from None
    if number < 0:
        raise ValueError(f"columns: {number} is not a column number (they count from 0)")
    return str(number + 1)


def _columns(columns, dimensions) -> str:
    if columns is None:
        return ""
    what = "a pair (x, y)" if dimensions == 2 else "a triple (x, y, z)"
    if isinstance(columns, (str, bytes)):
        raise TypeError(
            f"columns: {columns!r} is one string, not {what} of column numbers or names"
        )
    chosen = list(columns)
    if len(chosen) != dimensions:
        names = "two columns (x and y)" if dimensions == 2 else "three columns (x, y and z)"
        raise ValueError(f"columns: {columns!r} is not {names}")
    return ",".join(_column(c) for c in chosen)


def _fit_members(text: str) -> dict:
    """The members of the tool's JSON document but those that name the
    document ("schema" and "input"): they describe the tool's file, not
    the fit."""
    import json

    whole = json.loads(text)
    del whole["schema"], whole["input"]
    return whole


def _from_0(match) -> str:
    return f"{match.group(1)}{int(match.group(2)) - 1}"


# The reader's messages about the choice of columns, as Python says them:
# "columns", and columns counted from 0.
_CHOICE = [
    (re.compile(r"^no column (\d+); (.*)$", re.S), lambda m: f"no column {int(m[1]) - 1} (counting from 0); {m[2]}"),
    (re.compile(r"^column (\d+) is not a column number \(columns count from 1\)$", re.S), lambda m: f"column {int(m[1]) - 1} is beyond the columns the reader takes"),
    (re.compile(r"^(more than one column is named '.*': )(.*)$", re.S), lambda m: m[1] + re.sub(r"(^|, )(\d+)(?= ')", _from_0, m[2])),
]


def _in_python_terms(message: str, name: str) -> str:
    """The reader's message with its columns counted from 0, as read()
    counts them, and the option named as read() names it."""
    for option in ("--columns", "--weights"):
        if not message.startswith(option):
            continue
        rest = message[len(option) :].removeprefix(": ")
        for pattern, said in _CHOICE:
            match = pattern.match(rest)
            if match:
                return option[2:] + ": " + said(match)
        return option[2:] + ": " + re.sub(r"^column (\d+)(?= is the )", lambda m: f"column {int(m[1]) - 1}", rest)
    place = re.compile("(" + re.escape(name) + r":\d+: column )(\d+)(?=: )")
    return place.sub(_from_0, message, count=1) if message.startswith(name) else message


def _reading(call, *arguments):
    try:
        return call(*arguments)
    except ValueError as error:
        if len(error.args) != 2:
            raise
        message, name = error.args
    raise ValueError(_in_python_terms(message, name))


def _weights_column(weights) -> str:
    """The weights column for the reader, as a column of columns is."""
    if weights is None:
        return ""
    try:
        return _column(weights)
    except (TypeError, ValueError) as error:
        raise type(error)("weights" + str(error)[len("columns") :]) from None


def read(path_or_file, columns=None, decimal_comma=None, dimensions=2, weights=None):
    """Reads points from text with the tool's reader.

    One point a line, separated by ';', tabs, ',' or blanks, with quotes,
    comments, an optional header, CRLF and a byte-order mark, as README.md
    describes.

    Parameters
    ----------
    path_or_file : str, bytes, os.PathLike or file object
        A path ("-" is standard input), or a file object opened in binary
        or text mode, read to its end.
    columns : pair (triple) of int or str, optional
        The x and y columns (and z with ``dimensions=3``), each a number
        counted from 0 or a header name (matched exactly, else ignoring
        case), as ``(2, 3)`` or ``("East", "North")``; by default the first
        two (three).
    decimal_comma : bool, optional
        None detects a decimal comma in files separated by ';' or tabs;
        True reads every comma in a field as one; False reads only decimal
        points.
    dimensions : {2, 3}
        2 for x and y; 3 for x, y and z, the points of ``fit_sphere``,
        ``fit_circle3d`` and ``fit_cylinder``.
    weights : int or str, optional
        A column of each point's weight (a number counted from 0 or a
        header name, as in ``columns``), for ``fit(..., weights=)``; each
        must be a positive number. Points in the plane only.

    Returns
    -------
    points : numpy.ndarray
        N x 2 (N x 3) float64, writable.
    lines : numpy.ndarray
        The input line of each point, from 1 as editors count them
        (uint32).
    weights : numpy.ndarray
        Only with ``weights``: each point's weight (float64), a third
        element.

    Raises
    ------
    ValueError
        With the reader's one-line message (columns counted from 0), or
        "no points in NAME" when there are none.
    TypeError
        Columns that are not a pair (triple) of numbers or names (one
        string), dimensions that is not a whole number.

    Examples
    --------
    >>> import io, arcfit
    >>> points, lines = arcfit.read(io.StringIO("id;E;N\\nA;1,5;2\\nB;3;4\\n"), columns=("E", "N"))
    >>> points.tolist(), lines.tolist()
    ([[1.5, 2.0], [3.0, 4.0]], [2, 3])
    """
    count = _whole("dimensions", dimensions)
    if count not in (2, 3):
        raise ValueError(f"dimensions: {count!r} is neither 2 nor 3")
    chosen = _columns(columns, count)
    weighing = _weights_column(weights)
    decimal = 0 if decimal_comma is None else (1 if decimal_comma else -1)
    if hasattr(path_or_file, "read"):
        text = path_or_file.read()
        if isinstance(text, str):
            text = text.encode("utf-8")
        name = getattr(path_or_file, "name", None)
        name = name if isinstance(name, str) else "<file>"
        return _reading(_arcfit.read_text, bytes(text), name, chosen, decimal, count, weighing)
    return _reading(_arcfit.read_file, os.fsencode(path_or_file), chosen, decimal, count, weighing)


# the library's steps


def _single_pair(value, what) -> tuple:
    pair = np.asarray(value, dtype=np.float32)
    if pair.shape != (2,):
        raise ValueError(f"{what}: an array of shape {pair.shape} is not one (x, y) point")
    return float(pair[0]), float(pair[1])


def _single(name, value) -> float:
    return float(np.float32(_real(name, value)))


def two_points(p1, p2, radius):
    """Both centres of the circle of the radius through two points, as the
    C library's Arcfit_2_Points gives them, bit for bit.

    Parameters
    ----------
    p1, p2 : array_like
        Two (x, y) points, rounded to single precision (to nearest, as
        numpy's float32 conversion does), the precision the C function
        takes.
    radius : real number
        Rounded likewise.

    Returns
    -------
    tuple of numpy.ndarray
        Two float32 arrays of 2: the centre on the left of the direction
        p1 -> p2, then the one on the right.

    Raises
    ------
    TypeError
        A radius that is not a real number.
    ValueError
        When the points coincide or the radius is shorter than half their
        distance.

    Examples
    --------
    >>> import arcfit
    >>> [c.tolist() for c in arcfit.two_points((0, 0), (2, 0), 1)]
    [[1.0, 0.0], [1.0, 0.0]]
    """
    x1, y1 = _single_pair(p1, "p1")
    x2, y2 = _single_pair(p2, "p2")
    code, *centres = _arcfit.two_points(x1, y1, x2, y2, _single("radius", radius))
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
    cx, cy, length = _arcfit.step(local, _single("radius", radius), x, y, geometric)
    return np.array([cx, cy], dtype=np.float32), np.float32(length)


def step(points, radius, centre):
    """One Gauss-Newton step of the C library's Arcfit_N_Points (algebraic
    residuals |P - C|^2 - R^2) from centre over the points, bit for bit.

    Parameters
    ----------
    points : array_like
        N x 2, rounded to single precision (to nearest) as the C function
        takes them.
    radius : real number
        Rounded likewise.
    centre : array_like
        The (x, y) to step from, rounded likewise.

    Returns
    -------
    centre : numpy.ndarray
        The new centre, float32.
    length : numpy.float32
        The step's length; NaN, with the centre kept, when no step can be
        formed (no points, a correction that is not finite), as in C.

    Raises
    ------
    TypeError
        A radius that is not a real number.
    ValueError
        Points that are not N x 2 numbers, a centre that is not a point.

    Examples
    --------
    >>> import arcfit
    >>> centre, length = arcfit.step([[1, 0], [0, 1], [-1, 0]], 1, (0.5, 0.5))
    >>> bool(length > 0)
    True
    """
    return _step(points, radius, centre, False)


def step_geometric(points, radius, centre):
    """One Gauss-Newton step of Arcfit_N_Points_Geometric (orthogonal
    deviations |P - C| - R) from centre over the points, bit for bit.

    Parameters
    ----------
    points, radius, centre
        As for ``step``, rounded to single precision.

    Returns
    -------
    centre : numpy.ndarray
        The new centre, float32.
    length : numpy.float32
        The step's length; NaN, with the centre kept, when no step can be
        formed (as well when a point lies on the centre).

    Raises
    ------
    TypeError, ValueError
        As for ``step``.

    Examples
    --------
    A point on the centre gives no step:

    >>> import arcfit
    >>> arcfit.step_geometric([[0, 0], [1, 0]], 1, (0, 0))
    (array([0., 0.], dtype=float32), nan)
    """
    return _step(points, radius, centre, True)
