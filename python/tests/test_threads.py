"""Computations run without the GIL: Python threads go on during a call, calls on separate
complexes in two threads run side by side, and they give what they give one after the other."""

import os
import threading
import time

import numpy as np
import pytest

import quarn


def torus(n):
    """The torus as an n x n grid of squares, each cut into two triangles."""
    triangles = []
    for i in range(n):
        for j in range(n):
            a, b = i * n + j, ((i + 1) % n) * n + j
            c, d = ((i + 1) % n) * n + (j + 1) % n, i * n + (j + 1) % n
            triangles += [tuple(sorted((a, b, c))), tuple(sorted((a, d, c)))]
    return quarn.SimplicialComplex(triangles)


def holed_box(k):
    """A k x k x k box of cubes with a cavity and a tunnel, so every dimension has generators."""
    voxels = np.ones((k, k, k), dtype=bool)
    voxels[k // 2, k // 2, k // 2] = False
    voxels[1, 1, :] = False
    return quarn.CubicalComplex.from_voxels(voxels)


def run_in_threads(calls):
    """Runs every call in a thread of its own, all at once; their results in order."""
    results = [None] * len(calls)
    failures = []

    def work(k):
        try:
            results[k] = calls[k]()
        except BaseException as error:  # noqa: B036 - reported below
            failures.append(error)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(calls))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures
    return results


def summary(result):
    """What a result holds, as plain texts: generators, cycles, A-W decomposition."""
    generators = [str(g) for g in result.generators]
    cycles = [[str(c) for c in result.incl(g)] for g in result.generators]
    decomposition = [(str(h), [(str(a), str(b)) for a, b in pairs])
                     for h, pairs in quarn.cup_decomposition(
                         result, "subdivision" if result.complex._cubical else None)]
    return generators, cycles, decomposition


@pytest.mark.parametrize("algorithm,reduce", [(2, False), (3, False), (2, True)])
def test_threads_give_the_results_of_calls_one_after_another(algorithm, reduce):
    # The subdivision diagonal reads point numbers and algorithm 3 the modulus and the pivot
    # sequence: each call must have its own, as a program run has.
    makers = [lambda: holed_box(6), lambda: torus(12), lambda: holed_box(5)]
    alone = [summary(quarn.homology(make(), algorithm=algorithm, reduce=reduce))
             for make in makers]
    together = run_in_threads(
        [lambda make=make: summary(quarn.homology(make(), algorithm=algorithm, reduce=reduce))
         for make in makers])
    assert together == alone


def test_calls_on_one_complex_from_two_threads_take_turns():
    K = holed_box(6)
    first, second = run_in_threads(
        [lambda: summary(quarn.homology(K, algorithm=3, reduce=False)),
         lambda: summary(quarn.homology(K, algorithm=3, reduce=False))])
    assert first == second == summary(quarn.homology(holed_box(6), algorithm=3, reduce=False))


def random_image():
    return np.random.default_rng(2).random((150, 150, 150)) < 0.6


# Each takes a second or more.
LONG_CALLS = {
    "algorithm 1": lambda: (lambda K: lambda: quarn.homology(K, algorithm=1, reduce=False))(
        torus(70)),
    "packing voxels": lambda: (lambda a: lambda: [quarn.CubicalComplex.from_voxels(a[:, ::-1].T)
                                                  for _ in range(4)])(
        np.random.default_rng(2).integers(0, 2, (400, 400, 400), dtype=np.uint8)),
    # One thread: with every core on the grid's collapses the ticker would be measuring the
    # scheduler, not the lock.
    "an image on the grid": lambda: (lambda K: lambda: quarn.homology(K, threads=1))(
        quarn.CubicalComplex.from_voxels(random_image())),
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_a_python_thread_runs_during_a_call(name):
    call = LONG_CALLS[name]()
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    t = threading.Thread(target=ticker)
    t.start()
    time.sleep(0.05)
    start = time.monotonic()
    call()
    end = time.monotonic()
    stop.set()
    t.join()
    during = [x for x in ticks if start < x < end]
    # With the GIL held for the call the ticker would not advance at all; free, it ticks about
    # every 10 ms, and a loaded machine still leaves it a good share of that.
    assert end - start > 0.5, "the call is too short to tell"
    assert len(during) >= 0.2 * (end - start) / 0.01


def usable_cores():
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()


@pytest.mark.skipif((usable_cores() or 1) < 2,
                    reason="two threads can run side by side only on two cores or more")
def test_two_calls_in_two_threads_take_little_more_than_one():
    A, B = torus(70), torus(70)

    def one_after_another():
        start = time.monotonic()
        quarn.homology(A, algorithm=1, reduce=False)
        quarn.homology(B, algorithm=1, reduce=False)
        return time.monotonic() - start

    def side_by_side():
        start = time.monotonic()
        run_in_threads([lambda: quarn.homology(A, algorithm=1, reduce=False),
                        lambda: quarn.homology(B, algorithm=1, reduce=False)])
        return time.monotonic() - start

    # Other processes may take a core now and then: the best of up to five rounds, each measuring
    # both ways right after each other, decides.
    ratios = []
    for _ in range(5):
        ratios.append(side_by_side() / one_after_another())
        if ratios[-1] <= 0.6:
            break
    if min(ratios) > 0.6 and os.getloadavg()[0] > (os.cpu_count() or 1) - 2:
        pytest.skip("the machine was too busy to leave two cores free (ratios %s)" % ratios)
    assert min(ratios) <= 0.6, ratios


def cavities(k):
    """A k x k x k box with a cavity at every cube of odd coordinates: many 2-generators."""
    voxels = np.ones((k, k, k), dtype=bool)
    voxels[1::2, 1::2, 1::2] = False
    return quarn.CubicalComplex.from_voxels(voxels)


def spheres(k):
    """k disjoint boundaries of tetrahedra: k 2-generators."""
    return quarn.SimplicialComplex([tuple(4 * i + v for v in range(4) if v != skip)
                                    for i in range(k) for skip in range(4)])


@pytest.mark.parametrize("name,make,diagonal", [
    ("an image on its grid", lambda: (cavities(9), True), "serre"),
    ("its cubes, reduced", lambda: (quarn.CubicalComplex._wrap(cavities(9)._data), True),
     "subdivision"),
    ("simplicial spheres, exact path", lambda: (spheres(6), False), None),
])
def test_the_a_w_step_and_the_check_give_the_same_on_any_number_of_threads(name, make, diagonal):
    complex, reduce = make()
    one = quarn.homology(complex, reduce=reduce, threads=1)
    many = quarn.homology(complex, reduce=reduce, threads=4)
    expected = quarn.cup_decomposition(one, diagonal)
    assert len(expected) > 1
    assert quarn.cup_decomposition(many, diagonal) == expected
    assert quarn.cup_decomposition(one, diagonal, threads=3) == expected
    assert many.verify() == one.verify(threads=1)
    assert all(one.verify().values())


@pytest.mark.parametrize("threads,error", [(-1, ValueError), (1025, ValueError), (True, TypeError),
                                           (1.5, TypeError)])
def test_a_wrong_number_of_threads_is_refused(threads, error):
    with pytest.raises(error):
        quarn.homology(torus(3), threads=threads)
    result = quarn.homology(torus(3))
    with pytest.raises(error):
        quarn.cup_decomposition(result, threads=threads)
    with pytest.raises(error):
        result.verify(threads=threads)
