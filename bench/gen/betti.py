#!/usr/bin/env python3
"""Z_2 Betti numbers of a cell file, computed independently of the C++ code.

    betti.py [-c | -s] FILE       FILE may be "-" for standard input

The file is read the way the programs read it: blanks and ";" comments between cells, and the
first item that is not a cell ends the list silently. Cubical cells come as products of
intervals, [0,1]x[0,1]x[2], or as full cubes, (0,0,0) for [0,1]x[0,1]x[0,1]; simplices as
increasing vertex lists, (0,1,2). The format is -c (cubical) or -s (simplicial), or else taken
from the extension .cub or .sim; "(" alone cannot tell a full cube from a simplex.

The cells are closed under faces in the programs' order (the listed cells first, then the missing
faces breadth-first, each cell's faces in its fixed face order), so the two counts printed first
are the figures the programs print after reading and after adding boundaries. The same pass
reports on standard error a file that the programs would reject because a face would come after
its cell in the filter.

b_k = n_k - rank d_k - rank d_(k+1), with the ranks found by column reduction over Z_2: a column
is the set of the numbers of its faces (adding columns is the symmetric difference), and its
pivot is its highest number. Columns are reduced from the top dimension down; a k-cell that is
the pivot of a reduced (k+1)-column is the last cell of a cycle, so its own column would reduce
to zero and is skipped ("clearing"). Sets rather than bit-set ints keep the memory proportional
to the entries: the reduced columns stay short.
"""

import sys

MAX_SPACE_DIM = 25
BLANKS = " \t\r\n"
INT_BLANKS = " \t\r\n\v\f"


class ReadError(Exception):
    pass


class Reader:
    """A character stream with the few operations of a C++ input stream that the readers use."""

    def __init__(self, text):
        self.text = text
        self.pos = 0
        self.failed = False  # a failed extraction: nothing more can be read

    def peek(self):
        if self.failed or self.pos >= len(self.text):
            return None
        return self.text[self.pos]

    def get(self):
        ch = self.peek()
        if ch is not None:
            self.pos += 1
        return ch

    def at_end(self):
        return self.peek() is None

    def skip_blanks_and_comments(self):
        while True:
            ch = self.peek()
            if ch is not None and ch in BLANKS:
                self.pos += 1
            elif ch == ";":
                end = self.text.find("\n", self.pos)
                self.pos = len(self.text) if end < 0 else end + 1
            else:
                return

    def read_int(self):
        """An integer as the stream's extraction reads it, or None (and the stream fails)."""
        if self.failed:
            return None
        p = self.pos
        while p < len(self.text) and self.text[p] in INT_BLANKS:
            p += 1
        start = p
        if p < len(self.text) and self.text[p] in "+-":
            p += 1
        digits = p
        while p < len(self.text) and self.text[p].isdigit():
            p += 1
        if p == digits:
            self.failed = True
            return None
        self.pos = p
        return int(self.text[start:p])


def make_cube(left, right):
    if len(left) > MAX_SPACE_DIM:
        raise ReadError("Dimension too high.")
    return (tuple(left), tuple(right))


def read_cubical(r):
    """One cubical cell as (left corner, right corner), () for the empty cell, None for no cell."""
    r.skip_blanks_and_comments()
    opening = r.peek()
    if opening not in ("[", "("):
        return None
    r.get()
    if r.peek() in ("]", ")"):
        r.get()
        return ()
    left, right = [], []
    if opening == "[":
        while True:
            a = r.read_int()
            if r.peek() == "]":
                b = a
            else:
                if r.get() != ",":
                    raise ReadError("Can't read a cubical cell.")
                b = r.read_int()
                if b is None:  # a right end that cannot be read is an error, not a 0
                    raise ReadError("Can't read a cubical cell.")
            left.append(a)
            right.append(b)
            r.get()  # the closing bracket, whatever it is
            if r.peek() != "x":
                return make_cube(left, right)
            r.get()
            if r.get() != "[":
                raise ReadError("An interval expected for a cubical cell.")
            if len(left) > MAX_SPACE_DIM:
                raise ReadError("Too high dimension of a cubical cell.")
    while True:
        c = r.read_int()
        ch = r.get()
        left.append(c)
        right.append(None if c is None else c + 1)
        if ch == ")":
            return make_cube(left, right)
        if ch not in (",", " "):
            raise ReadError("Can't read a full cube.")
        if len(left) > MAX_SPACE_DIM:
            raise ReadError("Too high dimension of a cubical cell.")


def read_simplex(r):
    """One simplex as a tuple of vertices, () for the empty simplex, None for no simplex."""
    r.skip_blanks_and_comments()
    if r.get() != "(":
        return None
    vertices = []
    c = r.peek()
    while c is not None and c != ")":
        v = r.read_int()
        if v is None:
            break
        vertices.append(v)
        while r.peek() in (" ", ","):
            c = r.get()
        if r.peek() == ")":
            c = r.get()
    if c != ")":
        raise ReadError("Simplex reading error: ')' expected.")
    if any(a >= b for a, b in zip(vertices, vertices[1:])):
        raise ReadError("Simplex reading error: wrong vertices.")
    return tuple(vertices)


def cube_dim(cell):
    return sum(a != b for a, b in zip(*cell)) if cell else -1


def cube_faces(cell):
    """Right faces in each moving direction, then left faces in each moving direction."""
    left, right = cell
    moving = [i for i in range(len(left)) if left[i] != right[i]]
    faces = []
    for j in moving:
        faces.append((left[:j] + (right[j],) + left[j + 1:], right))
    for j in moving:
        faces.append((left, right[:j] + (left[j],) + right[j + 1:]))
    return faces


def simplex_dim(cell):
    return len(cell) - 1


def simplex_faces(cell):
    """The face opposite vertex i, for i = 0, 1, ...; none for a vertex."""
    if len(cell) <= 1:
        return []
    return [cell[:i] + cell[i + 1:] for i in range(len(cell))]


def read_cells(text, read_one):
    """The listed cells in file order, each once, up to the first item that is not a cell."""
    r = Reader(text)
    r.skip_blanks_and_comments()
    cells, seen = [], set()
    while not r.at_end():
        cell = read_one(r)
        if not cell:
            break
        if cell not in seen:
            seen.add(cell)
            cells.append(cell)
    return cells


def close_under_faces(cells, faces_of):
    """All cells in the programs' order, and whether every face comes after its cell."""
    order = list(cells)
    number = {cell: k for k, cell in enumerate(order)}
    accepted = True
    i = 0
    while i < len(order):
        for face in faces_of(order[i]):
            k = number.get(face)
            if k is None:
                number[face] = len(order)
                order.append(face)
            elif k < i:
                accepted = False
        i += 1
    return order, number, accepted


def betti_numbers(order, dim_of, faces_of):
    """The cell counts n_k and the Z_2 Betti numbers b_k for k = 0 .. top dimension."""
    if not order:
        return [], []
    top = max(dim_of(c) for c in order)
    # Cells are numbered within each dimension in sorted order, which keeps neighbours close
    # in grids and meshes and so keeps the fill-in of the reduction small.
    by_dim = [sorted(c for c in order if dim_of(c) == k) for k in range(top + 1)]
    index = [{c: i for i, c in enumerate(cells)} for cells in by_dim]
    counts = [len(cells) for cells in by_dim]
    rank = [0] * (top + 2)
    cleared = set()
    for k in range(top, 0, -1):
        rows = index[k - 1]
        pivots = {}
        for i, cell in enumerate(by_dim[k]):
            if i in cleared:
                continue
            column = {rows[face] for face in faces_of(cell)}
            while column:
                low = max(column)
                other = pivots.get(low)
                if other is None:
                    pivots[low] = column
                    break
                column ^= other
        rank[k] = len(pivots)
        cleared = set(pivots)
    betti = [counts[k] - rank[k] - rank[k + 1] for k in range(top + 1)]
    return counts, betti


def main(argv):
    kind, name = None, None
    for arg in argv[1:]:
        if arg in ("-c", "--cubical"):
            kind = "cubical"
        elif arg in ("-s", "--simplicial"):
            kind = "simplicial"
        elif name is None and (arg == "-" or not arg.startswith("-")):
            name = arg
        else:
            name = None
            break
    if name is None:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    if kind is None:
        kind = {"cub": "cubical", "sim": "simplicial"}.get(name.rsplit(".", 1)[-1])
    if kind is None:
        sys.stderr.write("betti.py: give -c or -s for '%s'.\n" % name)
        return 2
    if kind == "cubical":
        read_one, dim_of, faces_of = read_cubical, cube_dim, cube_faces
    else:
        read_one, dim_of, faces_of = read_simplex, simplex_dim, simplex_faces
    try:
        text = sys.stdin.read() if name == "-" else open(name).read()
        cells = read_cells(text, read_one)
    except (OSError, ReadError) as error:
        sys.stderr.write("betti.py: %s\n" % error)
        return 1
    order, _, accepted = close_under_faces(cells, faces_of)
    if not accepted:
        sys.stderr.write("betti.py: the programs would reject this file: "
                         "Boundary cell appears too early in the filter.\n")
    counts, betti = betti_numbers(order, dim_of, faces_of)
    print("cells read: %d" % len(cells))
    print("cells total: %d" % len(order))
    print("cells by dimension: %s" % " ".join(map(str, counts)))
    print("betti numbers: %s" % " ".join(map(str, betti)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
