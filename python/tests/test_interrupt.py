"""Ctrl-C during a long call raises KeyboardInterrupt within a second and leaves the module
usable: every long part of a computation reaches a point where the signal is seen."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import quarn

from test_threads import holed_box, summary, torus


def interrupted_after(seconds, call):
    """Sends SIGINT to this process `seconds` after the call starts; the time from the signal to
    the KeyboardInterrupt, or None if the call ended first."""
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return time.monotonic() - start - seconds
    finally:
        timer.cancel()
    return None


def big_box_file(tmp_path):
    # 120^3 cubes: reading and closing take a few seconds.
    path = tmp_path / "box.cub"
    k = 120
    with open(path, "w") as out:
        out.writelines("(%d,%d,%d)\n" % (i, j, l)
                       for i in range(k) for j in range(k) for l in range(k))
    return path


def cavities(k):
    """A k x k x k box of cubes with a cavity at every cube of odd coordinates: thousands of
    2-dimensional generators for the A-W step."""
    voxels = np.ones((k, k, k), dtype=bool)
    voxels[1::2, 1::2, 1::2] = False
    return quarn.CubicalComplex.from_voxels(voxels)


# Each call runs for several seconds (most of them far longer) unless it is stopped.
CASES = {
    "reading and closing": lambda tmp: (lambda path: lambda: quarn.read(path))(big_box_file(tmp)),
    "algorithm 0": lambda tmp: (lambda K: lambda: quarn.homology(K, algorithm=0, reduce=False))(torus(30)),
    "algorithm 1": lambda tmp: (lambda K: lambda: quarn.homology(K, algorithm=1, reduce=False))(torus(160)),
    "algorithm 2": lambda tmp: (lambda K: lambda: quarn.homology(K, algorithm=2, reduce=False))(torus(300)),
    "algorithm 3": lambda tmp: (lambda K: lambda: quarn.homology(K, algorithm=3, reduce=False))(torus(120)),
    "the verification": lambda tmp: (lambda r: r.verify)(quarn.homology(torus(200), reduce=True)),
    "the A-W step": lambda tmp: (lambda r: lambda: quarn.cup_decomposition(r, "subdivision"))(
        quarn.homology(quarn.CubicalComplex._wrap(cavities(90)._data), reduce=True)),
    "an image on the grid": lambda tmp: (lambda K: lambda: quarn.homology(K))(
        quarn.CubicalComplex.from_voxels(np.random.default_rng(1).random((200,) * 3) < 0.6)),
    "the A-W step on the grid": lambda tmp: (
        lambda r: lambda: quarn.cup_decomposition(r, "subdivision"))(
        quarn.homology(cavities(90), reduce=True)),
}


@pytest.mark.parametrize("name", CASES)
def test_ctrl_c_stops_a_long_call_within_a_second(name, tmp_path):
    call = CASES[name](tmp_path)
    latency = interrupted_after(0.5, call)
    assert latency is not None, "the call ended before the signal"
    assert latency < 1.0
    # The module works on: the same kind of call, small, and the interrupted complex's own
    # results where there is a complex.
    assert quarn.homology(torus(5), algorithm=3, reduce=False).betti == [1, 2, 1]
    assert quarn.homology(holed_box(4)).betti == [1, 1, 1, 0]


def test_an_interrupted_complex_computes_as_a_fresh_one():
    K = holed_box(20)
    assert interrupted_after(0.3, lambda: quarn.homology(K, algorithm=1, reduce=False)) is not None
    assert summary(quarn.homology(K, algorithm=2, reduce=False)) == summary(
        quarn.homology(holed_box(20), algorithm=2, reduce=False))
