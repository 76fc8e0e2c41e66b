"""The package as a user meets it: the README's example, the docstrings,
the stubs and the version."""

import ast
import doctest
import inspect
import os
import re
import subprocess
import sys
from pathlib import Path

import arcfit

TOP = Path(__file__).resolve().parents[2]


def readme_python_section():
    text = Path(os.environ.get("ARCFIT_README", TOP / "README.md")).read_text()
    return text[text.index("\n## Python\n") :].split("\n## ", 2)[1]


def test_the_readme_example_prints_what_the_readme_shows():
    section = readme_python_section()
    code, shown = re.search(r"```python\n(.*?)```\n\n```\n(.*?)```", section, re.S).groups()
    ran = subprocess.run(
        [sys.executable, "-c", code], cwd=TOP, capture_output=True, text=True, check=False
    )
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout == shown


def test_the_module_s_example_runs():
    failed, tried = doctest.testmod(arcfit)
    assert tried > 0 and failed == 0


def test_help_names_every_argument():
    for function in (arcfit.fit, arcfit.fit_groups, arcfit.read, arcfit.two_points, arcfit.step, arcfit.step_geometric):
        doc = inspect.getdoc(function)
        for name in inspect.signature(function).parameters:
            assert name in doc, f"{function.__name__}: {name}"


def stub():
    path = Path(arcfit.__file__).with_name("__init__.pyi")
    assert Path(arcfit.__file__).with_name("py.typed").exists()
    return ast.parse(path.read_text())


def test_the_stubs_declare_what_the_package_has():
    tree = stub()
    names = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    assert names == set(arcfit.__all__)
    result = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Result")
    declared = {n.target.id for n in result.body if isinstance(n, ast.AnnAssign)}
    attributes = {s.lstrip("_") for s in arcfit.Result.__slots__} - {"fitted", "kind"}
    assert declared == attributes
    for function in (arcfit.fit, arcfit.fit_groups, arcfit.read, arcfit.step):
        # The last of a function's overloads, as they all take the same.
        node = [n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == function.__name__][-1]
        arguments = [a.arg for a in node.args.args + node.args.kwonlyargs]
        assert arguments == list(inspect.signature(function).parameters)


def test_the_version_is_the_project_s():
    cmake = (TOP / "CMakeLists.txt").read_text()
    assert arcfit.__version__ == re.search(r"project\(arcfit VERSION ([0-9.]+)", cmake).group(1)
