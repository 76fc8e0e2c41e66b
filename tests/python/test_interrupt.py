"""Ctrl-C during a long fit: the fit stops within a moment, KeyboardInterrupt
reaches the caller, and the module goes on fitting as before. A fit on
another thread, where Python delivers no signal, is fitted as on the main
one, to the last digit."""

import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import arcfit

# Each child makes its points, says "fitting", and fits for two seconds or
# more unless interrupted (0.3 s in); after KeyboardInterrupt it fits a
# small arc again and prints its centre, for the parent to compare with its
# own. The module asks for signals every 50 ms, and the fit polls at
# least every few tenths of a second: three seconds are ample for the
# child to say it stopped, even on a loaded machine; a fit that ends
# unstopped says "finished" instead.
CHILD = r"""
import sys, time
import numpy as np
import arcfit
rng = np.random.default_rng(3)
kind = sys.argv[1]
if kind == "plain":
    t = rng.uniform(0, 2 * np.pi, 6_000_000)
    points = np.c_[100 * np.cos(t), 100 * np.sin(t)] + rng.normal(0, 0.01, (len(t), 2))
    call = lambda: arcfit.fit(points, 100.0)
elif kind == "circles":
    # Scattered points, no circle among them: every point a candidate.
    points = rng.uniform(0, 550, (300_000, 2))
    call = lambda: arcfit.fit(points, 1.0, circles="all", band=1)
else:
    points = rng.uniform(0, 1700, (3_000_000, 2))
    groups = np.arange(len(points)) // 20
    call = lambda: arcfit.fit_groups(points, groups, 1.0, reject=True)
print("fitting", flush=True)
try:
    try:
        call()
    except arcfit.FitError:
        pass
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
t = np.radians(np.arange(0, 200, 10))
arc = np.c_[3 + 2 * np.cos(t), -1 + 2 * np.sin(t)]
print(repr(tuple(arcfit.fit(arc, 2.0).centre)), flush=True)
"""


def arc_centre():
    t = np.radians(np.arange(0, 200, 10))
    arc = np.c_[3 + 2 * np.cos(t), -1 + 2 * np.sin(t)]
    return repr(tuple(arcfit.fit(arc, 2.0).centre))


@pytest.mark.parametrize("kind", ["circles", "groups", "plain"])
def test_ctrl_c_stops_a_long_fit_at_once(kind):
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, kind],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=os.environ,
    )
    try:
        assert child.stdout.readline() == "fitting\n"
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        first = child.stdout.readline()
        took = time.monotonic() - sent
        # Read through the same buffered pipe: communicate() would read
        # past what readline() has already taken in.
        out = child.stdout.read()
        err = child.stderr.read()
        child.wait(timeout=30)
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 0, err
    assert first == "interrupted\n", first + out
    assert out.splitlines()[0] == arc_centre()
    # Up to the line that says so: the child's own exit, which a loaded
    # machine slows, is no part of stopping.
    assert took < 3.0, f"the fit went on {took:.2f} s after Ctrl-C"


def test_a_fit_on_another_thread_has_the_digits_of_the_main_threads():
    rng = np.random.default_rng(8)
    t = rng.uniform(0, 2 * np.pi, 60)
    points = np.r_[np.c_[4 + np.cos(t), 2 + np.sin(t)] + rng.normal(0, 1e-3, (60, 2)), rng.uniform(-5, 10, (140, 2))]
    calls = {
        "circles": lambda: [r.to_dict() for r in arcfit.fit(points, 1.0, circles="all")],
        "reject": lambda: arcfit.fit(points, 1.0, reject=True).to_dict(),
        "groups": lambda: [r.to_dict() for r in arcfit.fit_groups(points, np.arange(200) % 4, 1.0, reject=True).values()],
    }
    for name, call in calls.items():
        here = call()
        there = {}
        worker = threading.Thread(target=lambda: there.update(result=call()))
        worker.start()
        worker.join()
        assert repr(there["result"]) == repr(here), name
