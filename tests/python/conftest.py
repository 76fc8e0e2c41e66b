"""What the Python suite shares: the built tool, the C library and the
examples, found through the environment CTest sets (ARCFIT_TOOL,
ARCFIT_C_LIBRARY, ARCFIT_EXAMPLES), and the points it fits."""

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

TESTS = Path(__file__).resolve().parents[1]


def _required(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set: run the suite through ctest, or set it by hand")
    return value


@pytest.fixture(scope="session")
def examples():
    return Path(_required("ARCFIT_EXAMPLES"))


@pytest.fixture(scope="session")
def c_library():
    return _required("ARCFIT_C_LIBRARY")


class Tool:
    """The arcfit program, run on a file or on text through standard input."""

    def __init__(self, path):
        self.path = path

    def run(self, *arguments, text=None):
        ran = subprocess.run(
            [self.path, *map(str, arguments)],
            input=text,
            capture_output=True,
            check=False,
        )
        return ran.returncode, ran.stdout.decode(), ran.stderr.decode()

    def json(self, *arguments, text=None):
        status, out, err = self.run("--json", *arguments, text=text)
        assert status == 0, err
        document = json.loads(out)
        # What names the document, not the fit: a result's to_dict() has
        # the fit's members alone.
        assert list(document)[:2] == ["schema", "input"]
        del document["schema"], document["input"]
        return document, err


@pytest.fixture(scope="session")
def tool():
    return Tool(_required("ARCFIT_TOOL"))


def write_points(path, points):
    """One "x,y" line a point, with the shortest digits that read back as
    the same doubles."""
    lines = (f"{float(x)!r},{float(y)!r}\n" for x, y in points)
    Path(path).write_text("".join(lines))
    return path


def arc(n, radius, centre=(0.0, 0.0), first=0.0, last=120.0, noise=0.0, seed=1):
    """n points over an arc from first to last degrees, each moved along
    its radius by normal noise of the given deviation."""
    rng = np.random.default_rng(seed)
    angles = np.radians(np.linspace(first, last, n))
    r = radius + noise * rng.standard_normal(n)
    return np.column_stack(
        [centre[0] + r * np.cos(angles), centre[1] + r * np.sin(angles)]
    )
