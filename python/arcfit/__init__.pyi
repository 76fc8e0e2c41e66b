# Types of the arcfit package; the docstrings are in __init__.py.
import os
from typing import IO, Any, Hashable, Literal, NamedTuple, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

class FitError(RuntimeError):
    partial: Optional[Result]
    def __init__(self, message: str, partial: Optional[Result] = ...) -> None: ...

class FreeFit(NamedTuple):
    centre: npt.NDArray[np.float64]
    radius: float
    rms: float
    uncertainty: Optional[float]

class Result:
    centre: npt.NDArray[np.float64]
    other_centre: Optional[npt.NDArray[np.float64]]
    ambiguous: bool
    radius: float
    points: int
    iterations: int
    deviations: npt.NDArray[np.float64]
    rms: float
    min: float
    max: float
    peak_to_valley: float
    coverage_degrees: float
    uncertainty: Optional[npt.NDArray[np.float64]]
    free_fit: Optional[FreeFit]
    inliers: Optional[npt.NDArray[np.bool_]]
    suspects: npt.NDArray[np.intp]
    warnings: list[str]
    group: Optional[Hashable]
    error: Optional[str]
    def to_dict(self) -> dict[str, Any]: ...
    def to_svg(self, title: Optional[str] = ...) -> str: ...
    def _repr_svg_(self) -> Optional[str]: ...

_Lines = Optional[npt.ArrayLike]

@overload
def fit(
    points: npt.ArrayLike,
    radius: float,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[float] = ...,
    seed: Optional[int] = ...,
    circles: None = ...,
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[float] = ...,
) -> Result: ...
@overload
def fit(
    points: npt.ArrayLike,
    radius: float,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[float] = ...,
    seed: Optional[int] = ...,
    circles: Union[int, Literal["all"]],
    min_points: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[float] = ...,
) -> list[Result]: ...
def fit_groups(
    points: npt.ArrayLike,
    groups: Union[Sequence[Hashable], npt.ArrayLike],
    radius: float,
    *,
    lines: _Lines = ...,
    reject: bool = ...,
    band: Optional[float] = ...,
    seed: Optional[int] = ...,
    min_points: Optional[int] = ...,
    threads: Optional[int] = ...,
    max_iterations: int = ...,
    tolerance: Optional[float] = ...,
) -> dict[Hashable, Result]: ...

_Columns = Union[str, Sequence[Union[int, str]], None]

def read(
    path_or_file: Union[str, bytes, os.PathLike[str], os.PathLike[bytes], IO[bytes], IO[str]],
    columns: _Columns = ...,
    decimal_comma: Optional[bool] = ...,
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.uint32]]: ...

_Pair = Union[Sequence[float], npt.NDArray[Any]]

def two_points(
    p1: _Pair, p2: _Pair, radius: float
) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def step(
    points: npt.ArrayLike, radius: float, centre: _Pair
) -> Tuple[npt.NDArray[np.float32], np.float32]: ...
def step_geometric(
    points: npt.ArrayLike, radius: float, centre: _Pair
) -> Tuple[npt.NDArray[np.float32], np.float32]: ...
