# Types of arcfit.dask; the docstrings are in dask.py.
from collections.abc import Hashable, Mapping
from typing import Any, Union

_Real = Union[int, float]

def fit_groups(
    frame: Any,
    *,
    x: str,
    y: str,
    group: str,
    radius: Union[_Real, Mapping[Hashable, _Real], Any],
    **options: Any,
) -> Any: ...
