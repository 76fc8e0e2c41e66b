"""What the Python suite shares: the built tool, the C library and the
examples, found through the environment CTest sets (ARCFIT_TOOL,
ARCFIT_C_LIBRARY, ARCFIT_EXAMPLES), the points it fits, and the habits
that results of circles and of shapes keep alike."""

import copy
import json
import os
import pickle
import subprocess
import threading
import time
import warnings
from pathlib import Path

import numpy as np
import pytest

import arcfit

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


# habits that a Result and a ShapeResult keep alike


def longest_wait_beside(work):
    """Runs work on a thread of its own while this thread wakes every
    millisecond; the longest wait between two wakes, and how long work
    took. Were the GIL held for the whole of work, the wait would be as
    long as the work."""
    done = threading.Event()
    timing = {}

    def timed():
        start = time.perf_counter()
        work()
        timing["work"] = time.perf_counter() - start
        done.set()

    worker = threading.Thread(target=timed)
    beats = [time.perf_counter()]
    worker.start()
    while not done.is_set():
        time.sleep(0.001)
        beats.append(time.perf_counter())
    worker.join()
    return max(np.diff(beats)), timing["work"]


def outcome(call, *arguments):
    """What the call gives, or its ValueError's message."""
    try:
        return call(*arguments)
    except ValueError as error:
        return f"ValueError: {error}"


# Where a result of either kind has an array (a circle has no direction).
ARRAYS_OF_A_RESULT = (
    "centre", "direction", "other_centre", "other_direction", "covariance", "direction_covariance",
    "deviations", "inliers", "uncertainty", "suspects",
)  # fmt: skip


def assert_every_copy_is_the_result(result):
    """The result pickled, pickled twice, deep-copied and copied: equal to
    it, with its repr, its report and its picture (drawn by fitting its
    points again, or refused alike), read-only arrays and attributes that
    cannot be set; for a group that was not fitted, no warnings and no
    deviations."""
    for again in (
        pickle.loads(pickle.dumps(result)),
        pickle.loads(pickle.dumps(pickle.loads(pickle.dumps(result)))),
        copy.deepcopy(result),
        copy.copy(result),
    ):
        assert again == result and not again != result
        assert repr(again) == repr(result)
        assert outcome(again.to_dict) == outcome(result.to_dict)
        assert outcome(again.to_svg, "t") == outcome(result.to_svg, "t")
        np.testing.assert_array_equal(again.deviations, result.deviations)
        assert (again.inliers is None) == (result.inliers is None)
        arrays = [getattr(again, name, None) for name in ARRAYS_OF_A_RESULT]
        if again.free_fit is not None:
            arrays.append(again.free_fit.centre)
        for array in arrays:
            if array is not None:
                assert not array.flags.writeable
                with pytest.raises(ValueError, match="read-only"):
                    array.flat[0] = 1
        with pytest.raises(AttributeError):
            again.radius = 1.0
        if result.error is not None:
            assert again.warnings == [] and again.deviations is None


def assert_a_fit_error_pickles(raised):
    """A FitError pickled: of its class, its message and where it stopped."""
    again = pickle.loads(pickle.dumps(raised))
    assert type(again) is arcfit.FitError and str(again) == str(raised)
    assert again.partial == raised.partial
    return again


def assert_warns_and_keeps(call, filename, phrase=""):
    """call's warnings: ArcfitWarnings issued from the caller's line, in
    filename, kept as the result's warnings (a new list on each access),
    one with phrase; and an exception under the error filter."""
    with pytest.warns(arcfit.ArcfitWarning) as record:
        result = call()
    texts = [str(w.message) for w in record]
    assert texts and texts == result.warnings
    assert any(phrase in text for text in texts)
    assert all(w.filename == filename for w in record)
    result.warnings.clear()
    assert result.warnings == texts
    with warnings.catch_warnings():
        warnings.simplefilter("error", arcfit.ArcfitWarning)
        with pytest.raises(arcfit.ArcfitWarning, match=phrase):
            call()
    return result
