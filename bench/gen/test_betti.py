#!/usr/bin/env python3
"""Checks of the Betti-number oracle, the shipped examples and the generators.

    python3 bench/gen/test_betti.py      (or python3 -m unittest discover bench/gen)
"""

import os
import random
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
sys.path.insert(0, HERE)

import betti  # noqa: E402

FORMATS = {
    "c": (betti.read_cubical, betti.cube_dim, betti.cube_faces),
    "s": (betti.read_simplex, betti.simplex_dim, betti.simplex_faces),
}


def analyse(text, kind):
    """(cells read, cells total, counts by dimension, Betti numbers, accepted by the filter)."""
    read_one, dim_of, faces_of = FORMATS[kind]
    cells = betti.read_cells(text, read_one)
    order, _, accepted = betti.close_under_faces(cells, faces_of)
    counts, numbers = betti.betti_numbers(order, dim_of, faces_of)
    return len(cells), len(order), counts, numbers, accepted


def generate(script, *args):
    return subprocess.run([sys.executable, os.path.join(HERE, script)] + list(map(str, args)),
                          check=True, capture_output=True, text=True).stdout


class KnownSpaces(unittest.TestCase):
    CASES = [
        # name, format, text, counts by dimension, Betti numbers
        ("solid tetrahedron", "s", "(0,1,2,3)", [4, 6, 4, 1], [1, 0, 0, 0]),
        ("hollow tetrahedron", "s", "(0,1,2) (0,1,3) (0,2,3) (1,2,3)", [4, 6, 4], [1, 0, 1]),
        ("two circles joined at 2", "s", "(0,1)(1,2)(0,2)(2,3)(3,4)(2,4)", [5, 6], [1, 2]),
        ("two points", "s", "(4) (-7)", [2], [2]),
        ("5-vertex Moebius strip", "s", "(0,1,2)(1,2,3)(2,3,4)(0,3,4)(0,1,4)", [5, 10, 5],
         [1, 1, 0]),
        ("solid square", "c", "[0,1]x[0,1]", [4, 4, 1], [1, 0, 0]),
        ("unit cube, full-cube form", "c", "(0,0,0)", [8, 12, 6, 1], [1, 0, 0, 0]),
        ("square ring of 8 squares", "c",
         "(0,0)(1,0)(2,0)(0,1)(2,1)(0,2)(1,2)(2,2)", [16, 24, 8], [1, 1, 0]),
        ("two cubes meeting in a vertex", "c", "(0,0,0) (1,1,1)", [15, 24, 12, 2], [1, 0, 0, 0]),
        ("cycle of four edges", "c", "[0,1]x[0] [1]x[0,1] [0,1]x[1] [0]x[0,1]", [4, 4], [1, 1]),
    ]

    def test_betti_numbers_of_known_spaces(self):
        for name, kind, text, counts, numbers in self.CASES:
            with self.subTest(name):
                self.assertEqual(analyse(text, kind)[2:4], (counts, numbers))

    def test_relabelling_the_vertices_changes_nothing(self):
        # A relabelling permutes the rows and columns of every boundary matrix, so the
        # reduction takes another path; a fault in the pivots or the clearing would show here.
        text = generate("random_simplicial.py", 300, 3)
        simplices = betti.read_cells(text, betti.read_simplex)
        labels = list(range(1000))
        random.Random(5).shuffle(labels)
        relabelled = " ".join("(%s)" % ",".join(str(v) for v in sorted(labels[u] for u in s))
                              for s in simplices)
        self.assertEqual(analyse(relabelled, "s")[2:4], analyse(text, "s")[2:4])

    def test_the_examples_have_the_betti_numbers_their_comments_state(self):
        names = sorted(n for n in os.listdir(EXAMPLES) if n.endswith((".cub", ".sim")))
        self.assertEqual(len(names), 8)
        for name in names:
            with self.subTest(name):
                with open(os.path.join(EXAMPLES, name)) as f:
                    text = f.read()
                stated = re.search(r"^; Betti numbers over Z_2: (.*?)[.(]", text, re.M).group(1)
                stated = [int(b) for b in re.findall(r"b\d+ = (\d+)", stated)]
                _, _, _, numbers, accepted = analyse(text, name[-3])
                self.assertEqual(numbers, stated)
                self.assertTrue(accepted)


class Reading(unittest.TestCase):
    def test_cells_read_as_the_programs_read_them(self):
        cases = [
            # format, text, the cells read
            ("c", "(0,2)", [((0, 2), (1, 3))]),
            ("c", "(0 2) [0,1]x[2]", [((0, 2), (1, 3)), ((0, 2), (1, 2))]),
            ("c", "[2,0]", [((2,), (0,))]),
            ("c", "[0,1] x[2]", [((0,), (1,))]),
            ("c", "; a comment\n[0,1]x[0,1]\n[0,1]x[0,1]\nrest", [((0, 0), (1, 1))]),
            ("c", "[0] [] [1]", [((0,), (0,))]),
            ("s", "( 0 , 1 ) (0 1 2) (0,,1)", [(0, 1), (0, 1, 2)]),
            ("s", "(-3,0,7)\n;(8)\nabc (9)", [(-3, 0, 7)]),
            ("s", "(5) () (6)", [(5,)]),
        ]
        for kind, text, cells in cases:
            with self.subTest(text):
                self.assertEqual(betti.read_cells(text, FORMATS[kind][0]), cells)

    def test_reading_errors(self):
        cases = [
            ("c", "[0;1]", "Can't read a cubical cell."),
            ("c", "[x]", "Can't read a cubical cell."),
            ("c", "[0,x]", "Can't read a cubical cell."),
            ("c", "[0,]", "Can't read a cubical cell."),
            ("c", "[0,1]x(2)", "An interval expected for a cubical cell."),
            ("c", "(1;2)", "Can't read a full cube."),
            ("c", "x".join(["[0]"] * 26), "Dimension too high."),
            ("c", "x".join(["[0]"] * 27), "Too high dimension of a cubical cell."),
            ("c", "(%s)" % ",".join(["0"] * 27), "Too high dimension of a cubical cell."),
            ("s", "(2,1)", "Simplex reading error: wrong vertices."),
            ("s", "(1,1)", "Simplex reading error: wrong vertices."),
            ("s", "(1,2", "Simplex reading error: ')' expected."),
            ("s", "(1,x)", "Simplex reading error: ')' expected."),
            ("s", "(", "Simplex reading error: ')' expected."),
        ]
        for kind, text, message in cases:
            with self.subTest(text):
                with self.assertRaises(betti.ReadError) as caught:
                    betti.read_cells(text, FORMATS[kind][0])
                self.assertEqual(str(caught.exception), message)
        self.assertEqual(len(betti.read_cells("x".join(["[0]"] * 25), betti.read_cubical)), 1)


class FilterOrder(unittest.TestCase):
    def test_which_files_the_programs_accept(self):
        cases = [
            ("c", "[0,1]x[0,1]", True),
            ("c", "[0,1]x[0] [0,1]x[0,1]", False),
            ("c", "[0,1]x[0,1] [0,1]x[0]", True),
            ("c", "[0,1]x[0,1] [0]x[0]", False),
            ("s", "(0,1,2,3) (3,4)", False),
            ("s", "(3,4) (0,1,2,3)", False),
            ("s", "(0,1,2,3) (0,1,2) (0,1)", False),
            ("s", "(0,1,2) (0,1) (0,2) (1,2) (0) (1) (2)", True),
            ("s", "(0,1,2) (1,2) (0,2) (0,1) (2) (1) (0)", True),
        ]
        for kind, text, accepted in cases:
            with self.subTest(text):
                self.assertEqual(analyse(text, kind)[4], accepted)

    def test_a_square_closes_in_breadth_first_face_order(self):
        order, _, _ = betti.close_under_faces([((0, 0), (1, 1))], betti.cube_faces)
        self.assertEqual(order, [
            ((0, 0), (1, 1)),
            ((1, 0), (1, 1)), ((0, 1), (1, 1)), ((0, 0), (0, 1)), ((0, 0), (1, 0)),
            ((1, 1), (1, 1)), ((1, 0), (1, 0)), ((0, 1), (0, 1)), ((0, 0), (0, 0)),
        ])


class Generators(unittest.TestCase):
    def test_homology_and_size_of_generated_spaces(self):
        cases = [
            # script and arguments, format, counts by dimension, Betti numbers
            (("torus_grid.py", 3), "s", [9, 27, 18], [1, 2, 1]),
            (("torus_grid.py", 5), "s", [25, 75, 50], [1, 2, 1]),
            (("cube_box.py", 1), "c", [8, 12, 6, 1], [1, 0, 0, 0]),
            (("cube_box.py", 3), "c", [64, 144, 108, 27], [1, 0, 0, 0]),
            (("cube_tunnels.py", 3), "c", [64, 144, 104, 24], [1, 1, 0, 0]),
            (("cube_tunnels.py", 7), "c", [512, 1344, 1152, 322], [1, 3, 0, 0]),
            (("cube_tunnels.py", 9, 4), "c", [1000, 2700, 2390, 693], [1, 4, 0, 0]),
            (("cube_tunnels.py", 5, 0), "c", [216, 540, 450, 125], [1, 0, 0, 0]),
            (("path.py", 1), "s", [2, 1], [1, 0]),
            (("path.py", 7), "s", [8, 7], [1, 0]),
            (("cube_random.py", 3, 1), "c", [64, 144, 108, 27], [1, 0, 0, 0]),
        ]
        for args, kind, counts, numbers in cases:
            with self.subTest(args):
                _, _, got_counts, got_numbers, accepted = analyse(generate(*args), kind)
                self.assertEqual((got_counts, got_numbers), (counts, numbers))
                self.assertTrue(accepted)

    def test_random_generators_are_deterministic_and_well_formed(self):
        cases = [
            ("random_simplicial.py", [200], "s"),
            ("random_squares.py", [20, 0.5], "c"),
            ("random_triangles.py", [20, 0.5], "s"),
            ("cube_random.py", [6, 0.6], "c"),
        ]
        for script, args, kind in cases:
            with self.subTest(script):
                first = generate(script, *args)
                self.assertEqual(generate(script, *(args + [1])), first)
                self.assertNotEqual(generate(script, *(args + [2])), first)
                self.assertTrue(first.startswith("; "))
                self.assertTrue(analyse(first, kind)[4])

    def test_random_simplicial_lists_n_different_tetrahedra(self):
        for n in (1, 17, 19, 500):
            with self.subTest(n):
                simplices = betti.read_cells(generate("random_simplicial.py", n),
                                             betti.read_simplex)
                self.assertEqual(len(simplices), n)
                self.assertTrue(all(len(s) == 4 for s in simplices))

    def test_random_squares_lie_in_the_grid_and_are_planar(self):
        text = generate("random_squares.py", 30, 0.4, 7)
        squares = betti.read_cells(text, betti.read_cubical)
        self.assertTrue(all(0 <= a < 30 and b == a + 1 for left, right in squares
                            for a, b in zip(left, right)))
        self.assertTrue(200 < len(squares) < 520)  # 360 expected
        numbers = analyse(text, "c")[3]
        self.assertEqual(numbers[2], 0)
        self.assertEqual(analyse(generate("random_squares.py", 6, 1), "c")[3], [1, 0, 0])
        self.assertEqual(generate("random_squares.py", 6, 0).count("\n"), 1)

    def test_random_triangles_lie_in_the_grid_and_are_planar(self):
        text = generate("random_triangles.py", 30, 0.4, 7)
        triangles = betti.read_cells(text, betti.read_simplex)
        self.assertTrue(all(len(t) == 3 and 0 <= t[0] < t[1] < t[2] <= 31 * 31 - 1
                            for t in triangles))
        self.assertTrue(500 < len(triangles) < 940)  # 720 expected
        self.assertEqual(analyse(text, "s")[3][2], 0)
        # Every triangle present: the triangulated square, a disc.
        self.assertEqual(analyse(generate("random_triangles.py", 4, 1), "s")[2:4],
                         ([25, 56, 32], [1, 0, 0]))
        self.assertEqual(generate("random_triangles.py", 6, 0).count("\n"), 1)

    def test_random_cubes_lie_in_the_box_in_x_major_order(self):
        text = generate("cube_random.py", 8, 0.3, 4)
        cubes = [tuple(int(c) for c in line.strip("()").split(","))
                 for line in text.splitlines()[1:]]
        self.assertEqual(cubes, sorted(set(cubes)))
        self.assertTrue(all(0 <= c < 8 for cube in cubes for c in cube))
        self.assertTrue(100 < len(cubes) < 210)  # 154 expected
        stated = int(re.search(r": (\d+) cubes", text.splitlines()[0]).group(1))
        self.assertEqual(stated, len(cubes))
        self.assertEqual(generate("cube_random.py", 8), generate("cube_random.py", 8, 0.6, 1))
        self.assertEqual(generate("cube_random.py", 5, 0).count("\n"), 1)

    def test_bad_arguments_are_refused(self):
        for args in [("torus_grid.py", 2), ("cube_box.py", 0), ("cube_tunnels.py", 2),
                     ("cube_tunnels.py", 5, 3), ("random_squares.py", 5, 1.5),
                     ("random_triangles.py", 0, 0.5),
                     ("random_simplicial.py", 0), ("path.py", 0), ("path.py", "x"),
                     ("cube_random.py", 0), ("cube_random.py", 4, -0.1),
                     ("cube_random.py", 4, 0.5, 1, 2)]:
            with self.subTest(args):
                run = subprocess.run([sys.executable, os.path.join(HERE, args[0])] +
                                     [str(a) for a in args[1:]], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stdout), (2, ""))


if __name__ == "__main__":
    unittest.main()
