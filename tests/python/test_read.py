"""arcfit.read against the tool: the points and lines its --residuals name
for the same text, and its messages for text it refuses, in Python's terms
(columns counted from 0, as read() counts them)."""

import io
import pathlib

import numpy as np
import pytest

import arcfit

# Five points on the circle of radius 5 about the origin, in the forms the
# README's reading rules describe.
TEXTS = {
    "commas": (b"0,5\n3,4\n5,0\n4,-3\n0,-5\n", {}, []),
    "blanks and comments": (b"# probe 1\n0 5\n3\t4   # hit\n\n5 0\n4 -3\n0 -5\n", {}, []),
    "semicolons, decimal commas": (b"0;5\n3,0;4\n5;0\n4;-3\n0;-5,0\n", {}, []),
    "tabs, decimal points": (b"0\t5\n3.0\t4\n5\t0\n4\t-3\n0\t-5\n", {}, []),
    "a header named": (
        b"id,X [mm],Y [mm]\nA,0,5\nB,3,4\nC,5,0\nD,4,-3\nE,0,-5\n",
        {"columns": ("X [mm]", "Y [mm]")},
        ["--columns", "X [mm],Y [mm]"],
    ),
    "columns by number, from 0": (
        b"A,0,5\nB,3,4\nC,5,0\nD,4,-3\nE,0,-5\n",
        {"columns": (1, 2)},
        ["--columns", "2,3"],
    ),
    "names ignoring case": (
        b"n;east;north\n1;0;5\n2;3;4\n3;5;0\n4;4;-3\n5;0;-5\n",
        {"columns": ("East", "North")},
        ["--columns", "East,North"],
    ),
    "numpy integers, a list": (
        b"A,0,5\nB,3,4\nC,5,0\nD,4,-3\nE,0,-5\n",
        {"columns": [np.int64(1), np.uint8(2)]},
        ["--columns", "2,3"],
    ),
    "a number and a name": (
        b"n;east;north\n1;0;5\n2;3;4\n3;5;0\n4;4;-3\n5;0;-5\n",
        {"columns": (1, "North")},
        ["--columns", "2,North"],
    ),
    "quoted, CRLF, byte-order mark": (
        b'\xef\xbb\xbf"x","y"\r\n"0","5"\r\n"3","4"\r\n5,0\r\n"4","-3"\r\n0,-5\r\n',
        {},
        [],
    ),
    "decimal comma asked for": (
        b'"0,0","5"\n"3,0","4"\n5,0\n"4","-3"\n"0","-5"\n',
        {"decimal_comma": True},
        ["--decimal-comma"],
    ),
    "decimal point asked for": (b"0;5\n3.0;4\n5;0\n4;-3\n0;-5\n", {"decimal_comma": False}, ["--decimal-point"]),
}


def tool_reading(tool, path, arguments):
    """The points and lines of the tool's --residuals."""
    report, _ = tool.json("--radius", "5", "--residuals", *arguments, path)
    rows = report["residuals"]
    return [[r["x"], r["y"]] for r in rows], [r["line"] for r in rows]


@pytest.mark.parametrize("name", TEXTS)
def test_the_points_and_lines_the_tool_reads(name, tool, tmp_path):
    text, options, arguments = TEXTS[name]
    path = tmp_path / "points.txt"
    path.write_bytes(text)
    points, lines = arcfit.read(path, **options)
    expected_points, expected_lines = tool_reading(tool, path, arguments)
    assert points.dtype == np.float64 and points.shape == (5, 2)
    assert lines.dtype == np.uint32
    assert points.tolist() == expected_points
    assert lines.tolist() == expected_lines
    assert points.tolist() == [[0, 5], [3, 4], [5, 0], [4, -3], [0, -5]]


@pytest.mark.parametrize(
    "source",
    [
        lambda path: str(path),
        lambda path: pathlib.Path(path),
        lambda path: bytes(str(path), "utf-8"),
        lambda path: open(path, "rb"),
        lambda path: open(path, encoding="utf-8"),
        lambda path: io.BytesIO(pathlib.Path(path).read_bytes()),
        lambda path: io.StringIO(pathlib.Path(path).read_text()),
    ],
    ids=["str", "Path", "bytes", "binary file", "text file", "BytesIO", "StringIO"],
)
def test_every_kind_of_source_reads_alike(source, examples):
    path = examples / "survey-curve.csv"
    expected = arcfit.read(path, columns=("Easting", "Northing"))
    given = source(path)
    points, lines = arcfit.read(given, columns=("Easting", "Northing"))
    if hasattr(given, "close"):
        given.close()
    np.testing.assert_array_equal(points, expected[0])
    np.testing.assert_array_equal(lines, expected[1])
    assert len(points) == 16


def test_the_array_read_is_writable_and_outlives_nothing(examples):
    points, lines = arcfit.read(examples / "bore-arc.csv")
    points[0, 0] += 1  # the array owns its storage
    assert arcfit.read(examples / "bore-arc.csv")[0][0, 0] == points[0, 0] - 1
    assert points.flags.c_contiguous and lines.flags.c_contiguous


# Text the reader refuses, with the tool's arguments for the same, and the
# message in Python's terms where it differs from the tool's ({name} is the
# file's): read() counts columns from 0 and has no --columns.
REFUSED = {
    "not a number": (b"1,2\n3,l.25\n", {}, [], "{name}:2: column 1: 'l.25' is not a number"),
    "not finite": (b"1,2\nnan,3\n", {}, [], "{name}:2: column 0: 'nan' is not a finite number"),
    "out of range": (b"1,2\n1e999,3\n", {}, [], "{name}:2: column 0: '1e999' is out of double-precision range"),
    "a mixed decimal mark": (
        b"1,5;2\n1.5;2\n",
        {},
        [],
        "{name}:2: column 0: '1.5' has a decimal point, but line 1 has a decimal comma",
    ),
    "fields against the header": (b"x,y\n1,25,3,5\n", {}, [], None),
    "an open quote": (b'"1,2\n', {}, [], "{name}:1: column 0: the quoted field does not end"),
    "no such column": (b"1,2\n", {"columns": (1, 2)}, ["--columns", "2,3"], "{name}:1: column 2: no value"),
    "no such column in the header": (
        b"x,y\n1,2\n",
        {"columns": (0, 2)},
        ["--columns", "1,3"],
        "columns: no column 2 (counting from 0); the header on line 1 names 2",
    ),
    "a column beyond the line's, however far": (
        b"1,2\n",
        {"columns": (100000, 0)},
        ["--columns", "100001,1"],
        "{name}:1: column 100000: no value",
    ),
    "a column beyond any number": (
        b"1,2\n",
        {"columns": (2**64, 0)},
        ["--columns", str(2**64 + 1) + ",1"],
        f"columns: column {2**64} is beyond the columns the reader takes",
    ),
    "no such name": (
        b"x,y\n1,2\n",
        {"columns": ("a", "b")},
        ["--columns", "a,b"],
        "columns: no column named 'a'; the header names: x, y",
    ),
    "a name without a header": (
        b"1,2\n",
        {"columns": ("x", "y")},
        ["--columns", "x,y"],
        "columns: 'x' is a column name, but the input has no header line",
    ),
    "a name twice": (
        b"X,X,y\n1,2,3\n",
        {"columns": ("x", "y")},
        ["--columns", "x,y"],
        "columns: more than one column is named 'x': 0 'X', 1 'X'",
    ),
    "one column twice": (
        b"x,y\n1,2\n",
        {"columns": (0, "X")},
        ["--columns", "1,X"],
        "columns: x and y are the same column",
    ),
    "a point with a decimal comma asked for": (
        b"1.5;2\n",
        {"decimal_comma": True},
        ["--decimal-comma"],
        "{name}:1: column 0: '1.5' is not a number",
    ),
    "no points": (b"# nothing\n\n", {}, [], None),
    "a line longer than 1 MiB": (b"1" * (1 << 20 | 1) + b",2\n", {}, [], None),
}


@pytest.mark.parametrize("name", REFUSED)
def test_what_the_reader_refuses_is_a_value_error_in_python_s_terms(name, tool, tmp_path):
    text, options, arguments, message = REFUSED[name]
    path = tmp_path / "bad points.csv"
    path.write_bytes(text)
    status, _, stderr = tool.run("--radius", "1", *arguments, path)
    assert status == 2
    with pytest.raises(ValueError) as raised:
        arcfit.read(path, **options)
    said = str(raised.value)
    if message is None:
        assert f"arcfit: {said}\n" == stderr
    else:
        assert said == message.format(name=path)
        assert stderr != f"arcfit: {said}\n"  # the case is one the terms change
    assert "--" not in said
    # The same text from a file object names the file as the object does.
    with open(path, "rb") as file, pytest.raises(ValueError) as again:
        arcfit.read(file, **options)
    assert str(again.value) == said


def test_a_missing_file_is_named_as_the_tool_names_it(tool, tmp_path):
    path = tmp_path / "missing.csv"
    _, _, stderr = tool.run("--radius", "1", path)
    with pytest.raises(ValueError) as raised:
        arcfit.read(path)
    assert f"arcfit: {raised.value}\n" == stderr
    assert "No such file" in stderr


def test_an_object_without_a_name_is_a_file_in_messages():
    with pytest.raises(ValueError, match=r"^<file>:2: column 1: 'x' is not a number$"):
        arcfit.read(io.BytesIO(b"1,2\n3,x\n"))
    with pytest.raises(ValueError, match=r"^no points in <file>$"):
        arcfit.read(io.StringIO(""))


@pytest.mark.parametrize(
    "columns, error, message",
    [
        ((1, 2, 3), ValueError, r"^columns: \(1, 2, 3\) is not two columns \(x and y\)$"),
        ([0], ValueError, "is not two columns"),
        ("x,y", TypeError, r"^columns: 'x,y' is one string, not a pair"),
        (b"x,y", TypeError, "is one string"),
        ((-1, 0), ValueError, r"^columns: -1 is not a column number \(they count from 0\)$"),
        ((1.0, 2), TypeError, r"^columns: 1.0 is neither a column number nor a header name$"),
        ((True, 1), TypeError, "True is neither"),
        ((None, 1), TypeError, "None is neither"),
        (("2019", "y"), ValueError, r"^columns: '2019' cannot be chosen by name .* give its number from 0$"),
        (("a,b", "c"), ValueError, "'a,b' cannot be chosen by name"),
    ],
)
def test_a_column_choice_is_two_numbers_from_0_or_names(columns, error, message):
    with pytest.raises(error, match=message):
        arcfit.read(io.BytesIO(b"a,b,c\n1,2,3\n"), columns=columns)
