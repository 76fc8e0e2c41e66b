"""arcfit.dask: ``fit_groups`` over a Dask DataFrame, where its partitions
live, on whatever scheduler dask uses (a ``distributed`` cluster, or this
machine's processes or threads).

    >>> import numpy as np, pandas as pd, dask.dataframe as dd
    >>> import arcfit, arcfit.dask
    >>> t = np.radians(np.arange(0, 180, 20))
    >>> table = pd.DataFrame({"x": np.r_[3 * np.cos(t), 20 + 5 * np.cos(t)],
    ...                       "y": np.r_[3 * np.sin(t), 5 * np.sin(t)],
    ...                       "bore": ["a"] * 9 + ["b"] * 9})
    >>> frame = dd.from_pandas(table, npartitions=4)
    >>> found = arcfit.dask.fit_groups(frame, x="x", y="y", group="bore", radius={"a": 3, "b": 5})
    >>> found[["group", "points"]]
      group  points
    0     a       9
    1     b       9
    >>> found.equals(arcfit.to_frame(arcfit.fit_groups(table[["x", "y"]], table.bore, {"a": 3, "b": 5})))
    True

It needs dask (Debian: python3-dask; python3-distributed for a cluster).
"""

import operator
import warnings as _warnings
from collections.abc import Mapping
from typing import NamedTuple

import numpy as np

try:
    import dask
    import dask.dataframe as _dd
    import pandas as _pandas
except ImportError as _missing:
    raise ImportError(
        f"arcfit.dask needs dask and pandas, which are not installed ({_missing}); "
        "on Debian: apt-get install python3-dask python3-distributed"
    ) from _missing

import arcfit

from . import _table

__all__ = ["fit_groups"]

# Rows are numbered as the C API numbers the points of one call without
# lines: row i (from 0, over the whole frame) is line i + 1, in 32 bits.
_LINES = 1 << 32


class _Labels(NamedTuple):
    """What a partition holds, from its group column alone."""

    rows: int
    labels: list  # its distinct labels, in the order they first appear
    missing: tuple  # (row, value) of its first missing label, or ()


def _labels_of(column) -> _Labels:
    values = column.to_numpy()
    try:
        _, labels = arcfit._groups(values, len(values))
    except ValueError:
        row = next(i for i, v in enumerate(values.tolist()) if arcfit._missing_label(v))
        return _Labels(len(values), [], (row, values[row]))
    return _Labels(len(values), labels, ())


def _line_numbers(first: int, count: int) -> np.ndarray:
    rows = np.arange(first + 1, first + 1 + count, dtype=np.uint64)
    return (rows % _LINES).astype(np.uint32)


def _split(part, number, first, sends):
    """A partition's rows by the partition that fits their group: a dict
    from that partition's number to (rows, their lines); sends maps each
    label fitted elsewhere to where."""
    lines = _line_numbers(first, len(part))
    if not sends:
        return {number: (part, lines)}
    group_of, labels = arcfit._groups(part.iloc[:, 2].to_numpy(), len(part))
    owner_of_label = np.array([sends.get(label, number) for label in labels], dtype=np.int64)
    owner = owner_of_label[group_of]
    return {int(o): (part[owner == o], lines[owner == o]) for o in np.unique(owner)}


def _fit_pieces(pieces, x, y, group, radius, options):
    """The table of the groups in the pieces (rows and lines, in the
    frame's order), fitted by arcfit.fit_groups; the warnings are issued
    by the caller's process, not here."""
    pieces = [p for p in pieces if len(p[0])]
    if not pieces:
        return _table.to_frame([])
    rows = pieces[0][0] if len(pieces) == 1 else _pandas.concat([p[0] for p in pieces])
    lines = np.concatenate([p[1] for p in pieces])
    with _warnings.catch_warnings():
        _warnings.simplefilter("ignore", arcfit.ArcfitWarning)
        found = arcfit.fit_groups(rows[[x, y]], rows[group], radius, lines=lines, **options)
    return _table.to_frame(found)


def _frame_columns(frame, x, y, group):
    """The frame's x, y and group columns, the group from the index when
    the index bears its name."""
    if not isinstance(frame, _dd.DataFrame):
        raise TypeError(
            f"frame: a {type(frame).__name__} is not a Dask DataFrame "
            "(arcfit.fit_groups fits a pandas one)"
        )
    if group not in frame.columns and frame.index.name == group:
        frame = frame.reset_index()
    for name, column in (("x", x), ("y", y), ("group", group)):
        if column not in frame.columns:
            raise ValueError(f"{name}: no column {column!r} in the frame")
    return frame[[x, y, group]]


def _radius_by_label(radius):
    """A radius as fit_groups takes it for a partition: a number as it is,
    a mapping or a pandas Series by label as a dict; TypeError else."""
    if isinstance(radius, Mapping):
        return dict(radius)
    if isinstance(radius, _pandas.Series):
        return dict(zip(radius.index, arcfit._numbers(radius, "radius")))
    if isinstance(radius, (str, bytes)) or np.ndim(radius) != 0:
        raise TypeError(
            f"radius: a {type(radius).__name__} is neither a number nor a mapping or a "
            "pandas Series from label to radius"
        )
    return radius


def _checked_options(radius, options) -> dict:
    """The options, a thread a task unless given, after fit_groups' own
    checks on one point: a wrong option fails here, before any work."""
    if "lines" in options:
        raise TypeError("lines: the points are numbered by their row in the frame, from 1")
    options = {"threads": 1, **options}
    one = radius if not isinstance(radius, dict) else 1.0
    arcfit.fit_groups(np.zeros((1, 2)), [0], one, **options)
    return options


def _owners(summaries):
    """Where each label's group is fitted: the first partition it is in;
    and for each partition the labels it holds that are fitted elsewhere."""
    owner = {}
    sends = []
    for number, summary in enumerate(summaries):
        elsewhere = {}
        for label in summary.labels:
            where = owner.setdefault(label, number)
            if where != number:
                elsewhere[label] = where
        sends.append(elsewhere)
    return owner, sends


def _first_missing(summaries, group):
    first = 0
    for summary in summaries:
        if summary.missing:
            row, value = summary.missing
            raise ValueError(f"{group}[{first + row}]: {value!r} is a missing value, not a label")
        first += summary.rows


def fit_groups(frame, *, x, y, group, radius, **options):
    """Fits each group of a Dask DataFrame's points on its own, as
    ``arcfit.fit_groups`` does on one machine, where the partitions live.

    Parameters
    ----------
    frame : dask.dataframe.DataFrame
        One point a row.
    x, y : str
        The names of the coordinates' columns.
    group : str
        The name of the labels' column (or of the index): the rows of one
        label are one feature.
    radius : real number, mapping or pandas.Series
        One radius for every group, or a radius for each label (a Series
        indexed by label).
    **options
        Those of ``arcfit.fit_groups`` but ``lines``: ``reject``, ``band``,
        ``seed``, ``min_points``, ``max_iterations``, ``tolerance``, and
        ``threads``, the threads of each partition's fit, by default 1 (the
        cluster's workers share out the partitions).

    Returns
    -------
    pandas.DataFrame
        ``arcfit.to_frame(arcfit.fit_groups(points, labels, radius,
        **options))`` of the whole frame's rows, bit for bit: the same
        columns and dtypes, a row a group in the order the labels first
        appear in the frame (by partition, then by row), each group's
        points in the frame's order and named by their row from 1, as
        there. A group that cannot be fitted has its ``error``. The
        warnings are issued as ``ArcfitWarning`` too, in the groups' order.

    Raises
    ------
    TypeError
        A frame that is not a Dask DataFrame, a radius that is neither a
        number, a mapping nor a Series, ``lines``, or an option that
        ``fit_groups`` refuses as such.
    ValueError
        A column that the frame has not, a missing label (named by its row
        in the frame), a group without a radius, no rows, or an option
        that ``fit_groups`` refuses.

    Notes
    -----
    Two passes over the frame: the first reads the group column alone
    (from Parquet, only that column is read) to find which partitions
    hold each label; the second fits each group in the first partition
    that holds it. The rows of a group that spans partitions are sent
    there from the later ones; nothing else moves, so a frame whose
    groups lie within partitions (read from files of whole groups, or
    indexed by group) is fitted in place, and one cut through contiguous
    groups moves only the groups at the cuts. Labels scattered over many
    partitions are all moved, as by a shuffle; ``frame.shuffle(group)``
    first does the same with dask's own. Each partition's pieces are
    held in memory while it is fitted: memory follows the partitions'
    size, not the frame's.

    Examples
    --------
    >>> import numpy as np, pandas as pd, dask.dataframe as dd, arcfit.dask
    >>> t = np.radians(np.arange(0, 360, 30))
    >>> table = pd.DataFrame({"x": np.tile(np.cos(t), 3) + np.repeat([0, 10, 20], 12),
    ...                       "y": np.tile(np.sin(t), 3), "g": np.repeat([7, 8, 9], 12)})
    >>> found = arcfit.dask.fit_groups(dd.from_pandas(table, npartitions=5), x="x", y="y", group="g", radius=1)
    >>> found[["group", "centre_x"]].round(9)
       group  centre_x
    0      7       0.0
    1      8      10.0
    2      9      20.0
    """
    frame = _frame_columns(frame, x, y, group)
    radius = _radius_by_label(radius)
    options = _checked_options(radius, options)
    summaries = dask.compute(*[dask.delayed(_labels_of)(c) for c in frame[group].to_delayed()])
    _first_missing(summaries, group)
    owner, sends = _owners(summaries)
    if not owner:
        raise ValueError("no points in the frame")
    if isinstance(radius, dict):
        # Every group's radius checked as fit_groups checks it, in the
        # groups' order, before the points are read again.
        labels = sorted(owner, key=owner.__getitem__)
        radius = dask.delayed(dict(zip(labels, arcfit._radius_of_each(radius, labels, None, None))))
    tables = dask.compute(*_fits(frame, summaries, sends, x, y, group, radius, options))
    found = _table.joined(tables)
    for label, texts in zip(found["group"].tolist(), found["warnings"]):
        arcfit._warn(texts, f"group {label!r}: ")
    return found


def _fits(frame, summaries, sends, x, y, group, radius, options) -> list:
    """A delayed table a partition: the groups that first appear in it,
    with their rows from the later partitions."""
    firsts = np.concatenate([[0], np.cumsum([s.rows for s in summaries])])
    split = [
        dask.delayed(_split, pure=True)(part, number, int(firsts[number]), sends[number])
        for number, part in enumerate(frame.to_delayed())
    ]
    senders = [[] for _ in split]
    for number, elsewhere in enumerate(sends):
        for where in sorted(set(elsewhere.values())):
            senders[where].append(number)
    fit = dask.delayed(_fit_pieces, pure=True)
    piece = dask.delayed(operator.getitem, pure=True)
    tables = []
    for number, parts in enumerate(split):
        own = piece(parts, number) if summaries[number].rows else None
        received = [piece(split[j], number) for j in senders[number]]
        pieces = ([own] if own is not None and _owns(summaries[number], sends[number]) else []) + received
        tables.append(fit(pieces, x, y, group, radius, options))
    return tables


def _owns(summary, elsewhere) -> bool:
    """Whether any group first appears in the partition."""
    return len(summary.labels) > len(elsewhere)
