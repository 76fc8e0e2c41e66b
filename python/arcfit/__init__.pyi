# Types of the arcfit package; the docstrings are in __init__.py.
import os
from typing import IO, Any, Hashable, Iterable, Literal, Mapping, NamedTuple, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

class ArcfitWarning(UserWarning): ...

class FitError(RuntimeError):
    partial: Optional[Result]
    def __init__(self, message: str, partial: Optional[Result] = ...) -> None: ...

class FreeFit(NamedTuple):
    centre: npt.NDArray[np.float64]
    radius: float
    rms: float
    uncertainty: Optional[float]

# Read-only: a result cannot be changed. What a group that could not be
# fitted lacks is None (all but radius, points, group, error and warnings,
# which is then []).
class Result:
    @property
    def centre(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def other_centre(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def ambiguous(self) -> Optional[bool]: ...
    @property
    def radius(self) -> float: ...
    @property
    def points(self) -> int: ...
    @property
    def iterations(self) -> Optional[int]: ...
    @property
    def deviations(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def rms(self) -> Optional[float]: ...
    @property
    def min(self) -> Optional[float]: ...
    @property
    def max(self) -> Optional[float]: ...
    @property
    def peak_to_valley(self) -> Optional[float]: ...
    @property
    def coverage_degrees(self) -> Optional[float]: ...
    @property
    def uncertainty(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def free_fit(self) -> Optional[FreeFit]: ...
    @property
    def inliers(self) -> Optional[npt.NDArray[np.bool_]]: ...
    @property
    def suspects(self) -> Optional[npt.NDArray[np.intp]]: ...
    @property
    def warnings(self) -> list[str]: ...
    @property
    def group(self) -> Optional[Hashable]: ...
    @property
    def error(self) -> Optional[str]: ...
    def to_dict(self) -> dict[str, Any]: ...
    def to_svg(self, title: Optional[str] = ...) -> str: ...
    def _repr_svg_(self) -> Optional[str]: ...
    def __eq__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

class ShapeFreeFit(NamedTuple):
    centre: npt.NDArray[np.float64]
    direction: Optional[npt.NDArray[np.float64]]
    radius: float
    rms: float
    uncertainty: Optional[float]

# Read-only. What a fit that did not converge (a FitError's partial) lacks
# is None: the statistics, the uncertainties and the free fit.
class ShapeResult:
    @property
    def shape(self) -> Literal["sphere", "circle3d", "cylinder"]: ...
    @property
    def centre(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def direction(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def normal(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def axis(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def other_centre(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def other_direction(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def ambiguous(self) -> Optional[bool]: ...
    @property
    def radius(self) -> float: ...
    @property
    def points(self) -> int: ...
    @property
    def iterations(self) -> Optional[int]: ...
    @property
    def deviations(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def rms(self) -> Optional[float]: ...
    @property
    def min(self) -> Optional[float]: ...
    @property
    def max(self) -> Optional[float]: ...
    @property
    def peak_to_valley(self) -> Optional[float]: ...
    @property
    def uncertainty(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def covariance(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def direction_covariance(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def free_fit(self) -> Optional[ShapeFreeFit]: ...
    @property
    def inliers(self) -> Optional[npt.NDArray[np.bool_]]: ...
    @property
    def warnings(self) -> list[str]: ...
    @property
    def group(self) -> Optional[Hashable]: ...
    @property
    def error(self) -> Optional[str]: ...
    def to_dict(self) -> dict[str, Any]: ...
    def to_svg(self, title: Optional[str] = ...) -> str: ...
    def _repr_svg_(self) -> Optional[str]: ...
    def __eq__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

_Lines = Optional[npt.ArrayLike]
_Real = Union[float, int, np.floating[Any], np.integer[Any]]

# fit(points, radius) or fit(x, y, radius), by position or by name; a list
# of results with circles.
@overload
def fit(
    points: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    weights: Optional[npt.ArrayLike] = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    circles: None = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
    compute: Optional[Iterable[Literal["statistics", "free_fit", "suspects"]]] = ...,
) -> Result: ...
@overload
def fit(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    weights: Optional[npt.ArrayLike] = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    circles: None = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
    compute: Optional[Iterable[Literal["statistics", "free_fit", "suspects"]]] = ...,
) -> Result: ...
@overload
def fit(
    points: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    weights: Optional[npt.ArrayLike] = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    circles: Union[int, Literal["all"]],
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> list[Result]: ...
@overload
def fit(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    weights: Optional[npt.ArrayLike] = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    circles: Union[int, Literal["all"]],
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> list[Result]: ...
@overload
def fit_groups(
    points: npt.ArrayLike,
    groups: Union[Sequence[Hashable], npt.ArrayLike],
    radius: Union[_Real, Mapping[Hashable, _Real], npt.ArrayLike],
    *,
    lines: _Lines = ...,
    weights: Optional[npt.ArrayLike] = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    threads: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
    shape: Literal["circle"] = ...,
) -> dict[Hashable, Result]: ...
@overload
def fit_groups(
    points: npt.ArrayLike,
    groups: Union[Sequence[Hashable], npt.ArrayLike],
    radius: Union[_Real, Mapping[Hashable, _Real], npt.ArrayLike],
    *,
    lines: _Lines = ...,
    weights: Optional[npt.ArrayLike] = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    threads: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
    shape: Literal["sphere", "circle3d", "cylinder"],
) -> dict[Hashable, ShapeResult]: ...

# fit_sphere(points, radius) or fit_sphere(x, y, z, radius), by position or
# by name; fit_circle3d and fit_cylinder alike.
@overload
def fit_sphere(
    points: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> ShapeResult: ...
@overload
def fit_sphere(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    z: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> ShapeResult: ...
@overload
def fit_circle3d(
    points: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> ShapeResult: ...
@overload
def fit_circle3d(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    z: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> ShapeResult: ...
@overload
def fit_cylinder(
    points: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> ShapeResult: ...
@overload
def fit_cylinder(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    z: npt.ArrayLike,
    radius: _Real,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[_Real] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[_Real] = ...,
) -> ShapeResult: ...

# A pair (x, y), or with dimensions 3 a triple (x, y, z), of column numbers
# from 0 or header names.
_Columns = Optional[Sequence[Union[int, str]]]

@overload
def read(
    path_or_file: Union[str, bytes, os.PathLike[str], os.PathLike[bytes], IO[bytes], IO[str]],
    columns: _Columns = ...,
    decimal_comma: Optional[bool] = ...,
    dimensions: Literal[2, 3] = ...,
    weights: None = ...,
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.uint32]]: ...
@overload
def read(
    path_or_file: Union[str, bytes, os.PathLike[str], os.PathLike[bytes], IO[bytes], IO[str]],
    columns: _Columns = ...,
    decimal_comma: Optional[bool] = ...,
    dimensions: Literal[2] = ...,
    *,
    weights: Union[int, str],
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.uint32], npt.NDArray[np.float64]]: ...

_Pair = Union[Sequence[float], npt.NDArray[Any]]

def two_points(
    p1: _Pair, p2: _Pair, radius: _Real
) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def step(
    points: npt.ArrayLike, radius: _Real, centre: _Pair
) -> Tuple[npt.NDArray[np.float32], np.float32]: ...
def step_geometric(
    points: npt.ArrayLike, radius: _Real, centre: _Pair
) -> Tuple[npt.NDArray[np.float32], np.float32]: ...

def to_frame(results: Union[Mapping[Hashable, Result], Iterable[Result]]) -> Any: ...
