"""Results as a pandas DataFrame: one row a result, one column a value of
it. arcfit.to_frame gives it on one machine and arcfit.dask.fit_groups
joins its partitions' tables into the same frame."""

import numpy as np

# The columns, in order, and each one's dtype: a value that is not
# available is NaN in a float column, <NA> in the nullable ones, None in
# "error".
COLUMNS = {
    "group": None,  # as pandas infers it from the labels
    "points": "int64",
    "radius": "float64",
    "centre_x": "float64",
    "centre_y": "float64",
    "iterations": "Int64",
    "rms": "float64",
    "min": "float64",
    "max": "float64",
    "peak_to_valley": "float64",
    "coverage_degrees": "float64",
    "uncertainty_x": "float64",
    "uncertainty_y": "float64",
    "free_centre_x": "float64",
    "free_centre_y": "float64",
    "free_radius": "float64",
    "free_rms": "float64",
    "free_uncertainty": "float64",
    "other_centre_x": "float64",
    "other_centre_y": "float64",
    "ambiguous": "boolean",
    "inliers": "Int64",
    "suspects": object,
    "warnings": object,
    "error": object,
}

_NAN = float("nan")


def _pandas():
    try:
        import pandas
    except ImportError as error:
        raise ImportError("arcfit.to_frame needs pandas (Debian: python3-pandas)") from error
    return pandas


def _pair(pair):
    return (_NAN, _NAN) if pair is None else (float(pair[0]), float(pair[1]))


def _number(value):
    return _NAN if value is None else value


def _row(result) -> tuple:
    """One result's values, in the order of COLUMNS."""
    v = result._all()
    free = v["free_fit"]
    if free is None:
        free_values = (_NAN,) * 5
    else:
        free_values = (*_pair(free.centre), free.radius, free.rms, _number(free.uncertainty))
    inliers = result._inliers() if v["error"] is None else None
    suspects = v["suspects"]
    return (
        v["group"],
        v["points"],
        v["radius"],
        *_pair(v["centre"]),
        v["iterations"],
        _number(v["rms"]),
        _number(v["min"]),
        _number(v["max"]),
        _number(v["peak_to_valley"]),
        _number(v["coverage_degrees"]),
        *_pair(v["uncertainty"]),
        *free_values,
        *_pair(v["other_centre"]),
        v["ambiguous"],
        None if inliers is None else int(np.count_nonzero(inliers)),
        [] if suspects is None else suspects.tolist(),
        list(v["warnings"]),
        v["error"],
    )


# pandas' own dtypes, which hold <NA>; the others are numpy's.
_NULLABLE = ("Int64", "boolean")


def _column(pandas, values, dtype):
    if dtype is None:
        return pandas.Series(values, dtype=None if values else object)
    if dtype is object:
        column = np.empty(len(values), dtype=object)
        column[:] = values
        return pandas.Series(column, dtype=object)
    if dtype in _NULLABLE:
        return pandas.Series(pandas.array(values, dtype=dtype))
    return pandas.Series(np.array(values, dtype=dtype))


def _frame_of(pandas, columns):
    """The frame of COLUMNS' values, each a list of one value a row."""
    return pandas.DataFrame(
        {name: _column(pandas, values, dtype) for (name, dtype), values in zip(COLUMNS.items(), columns)}
    )


def to_frame(results):
    """Results as a pandas DataFrame, one row a result in the order given.

    Parameters
    ----------
    results : dict or iterable of Result
        What ``fit_groups`` returns (its values are taken, in their
        order), or Results of ``fit``.

    Returns
    -------
    pandas.DataFrame
        With a RangeIndex and these columns: ``group`` (the labels, of the
        dtype pandas infers from them; None for a result not of a group),
        ``points`` (int64), ``radius``, ``centre_x``, ``centre_y``,
        ``iterations`` (Int64), ``rms``, ``min``, ``max``,
        ``peak_to_valley``, ``coverage_degrees``, ``uncertainty_x``,
        ``uncertainty_y``, ``free_centre_x``, ``free_centre_y``,
        ``free_radius``, ``free_rms``, ``free_uncertainty``,
        ``other_centre_x``, ``other_centre_y``, ``ambiguous`` (boolean),
        ``inliers`` (Int64, the count a consensus fit kept), ``suspects``
        (a list of the indices among the result's points), ``warnings``
        (a list of str) and ``error`` (str, or None for a result that was
        fitted). The floats are float64, each the Result's value; one that
        is not available is NaN, an Int64 or boolean one <NA>.

    Raises
    ------
    ImportError
        Without pandas.

    Examples
    --------
    >>> import numpy as np, arcfit
    >>> t = np.radians(np.arange(0, 180, 20))
    >>> ring = np.column_stack([np.cos(t), np.sin(t)])
    >>> points = np.vstack([3 * ring + (0, 0), 5 * ring + (20, 0), [[9, 9]]])
    >>> found = arcfit.fit_groups(points, ["a"] * 9 + ["b"] * 9 + ["c"], {"a": 3, "b": 5, "c": 1})
    >>> table = arcfit.to_frame(found)
    >>> table[["group", "points", "iterations"]]
      group  points  iterations
    0     a       9           6
    1     b       9           6
    2     c       1        <NA>
    >>> table.error[2]
    'one point cannot determine a centre; at least two are needed'
    >>> table.centre_x.round(6).tolist()
    [-0.0, 20.0, nan]
    """
    pandas = _pandas()
    if hasattr(results, "values") and callable(results.values):
        results = results.values()
    rows = [_row(r) for r in results]
    columns = [list(c) for c in zip(*rows)] if rows else [[] for _ in COLUMNS]
    return _frame_of(pandas, columns)


def joined(tables):
    """The tables of parts of one call's groups, one after the other, as
    to_frame gives them for all the groups at once: the labels' dtype is
    inferred from all of them."""
    pandas = _pandas()
    tables = [t for t in tables if len(t)]
    if not tables:
        return to_frame([])
    # Taken from each table: concat's common dtype can round them (int64
    # and uint64 make float64).
    labels = [label for t in tables for label in t["group"].tolist()]
    whole = pandas.concat(tables, ignore_index=True)
    whole["group"] = pandas.Series(labels)
    return whole
