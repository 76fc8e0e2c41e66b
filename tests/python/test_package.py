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


SHAPES = (arcfit.fit_sphere, arcfit.fit_circle3d, arcfit.fit_cylinder)
PUBLIC = (arcfit.fit, arcfit.fit_groups, arcfit.read, arcfit.two_points, arcfit.step, arcfit.step_geometric, *SHAPES)


def test_help_names_every_argument():
    for function in PUBLIC:
        doc = inspect.getdoc(function)
        for name in inspect.signature(function).parameters:
            assert name in doc, f"{function.__name__}: {name}"


def test_the_docstrings_are_numpydoc():
    for function in PUBLIC:
        doc = inspect.getdoc(function)
        for section in ("Parameters", "Returns", "Raises", "Examples"):
            assert f"\n{section}\n{'-' * len(section)}\n" in doc, f"{function.__name__}: {section}"
    for kind in (arcfit.Result, arcfit.FreeFit, arcfit.ShapeResult, arcfit.ShapeFreeFit):
        assert "\nAttributes\n----------\n" in inspect.getdoc(kind)
    assert "\nParameters\n----------\n" in inspect.getdoc(arcfit.FitError)


def stub():
    path = Path(arcfit.__file__).with_name("__init__.pyi")
    assert Path(arcfit.__file__).with_name("py.typed").exists()
    return ast.parse(path.read_text())


def test_the_stubs_declare_what_the_package_has():
    tree = stub()
    names = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    assert names == set(arcfit.__all__)
    for kind in (arcfit.Result, arcfit.ShapeResult):
        result = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == kind.__name__)
        declared = {
            n.name
            for n in result.body
            if isinstance(n, ast.FunctionDef) and any(getattr(d, "id", "") == "property" for d in n.decorator_list)
        }
        attributes = {name for name in dir(kind) if isinstance(getattr(kind, name), property)}
        assert declared == attributes, kind.__name__
    for function in (arcfit.fit, arcfit.fit_groups, arcfit.read, arcfit.step, *SHAPES):
        overloads = [n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == function.__name__]
        parameters = inspect.signature(function).parameters
        named = {name for name, p in parameters.items() if p.kind != p.VAR_POSITIONAL}
        # Every overload's names are the function's, and together they are
        # all of them.
        declared = [{a.arg for a in n.args.args + n.args.kwonlyargs} for n in overloads]
        assert all(names <= named for names in declared), function.__name__
        assert set().union(*declared) == named, function.__name__
    forms = [[a.arg for a in n.args.args] for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == "fit"]
    assert sorted(map(tuple, forms)) == [("points", "radius")] * 2 + [("x", "y", "radius")] * 2
    for function in SHAPES:
        forms = [[a.arg for a in n.args.args] for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == function.__name__]
        assert sorted(map(tuple, forms)) == [("points", "radius"), ("x", "y", "z", "radius")]


def test_the_version_is_the_project_s():
    cmake = (TOP / "CMakeLists.txt").read_text()
    assert arcfit.__version__ == re.search(r"project\(arcfit VERSION ([0-9.]+)", cmake).group(1)
