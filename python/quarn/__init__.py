"""Homology gradient vector fields and Alexander-Whitney decompositions over Z_2.

The same computations as the programs gvf_cubical, gvf_simplicial and the three aw_ programs,
from Python: build a complex (from a NumPy voxel array, from cells, or from a file), compute its
homology, read the generators, the maps pi, incl and phi, the verification of the seven
identities and the decomposition of each 2-dimensional generator into products of 1-dimensional
ones. Cells print as the programs print them, and every order (of generators, of the cells of a
chain, of map entries) is the programs' order. See docs/python.md for a tutorial.

Errors of the input, of the closure under faces and of the algorithms raise ValueError with the
programs' texts; exhausted memory raises MemoryError. Nothing is printed unless asked for.
"""

import numbers as _numbers
import os as _os

import sys as _sys
import warnings as _warnings


def _notloaded(error):
    """Why the compiled part did not load, naming the interpreter it was built for."""
    import glob
    import importlib.machinery

    running = "%s (Python %d.%d)" % ((_sys.executable,) + tuple(_sys.version_info[:2]))
    here = _os.path.dirname(_os.path.abspath(__file__))
    found = sorted(_os.path.basename(f) for f in glob.glob(_os.path.join(here, "_quarn*")))
    suffixes = importlib.machinery.EXTENSION_SUFFIXES
    if not found:
        reason = "its compiled part _quarn is missing from %s" % here
    elif not any("_quarn" + s in found for s in suffixes):
        reason = "its compiled part %s is not one for this interpreter" % ", ".join(found)
    else:
        reason = str(error)
    try:
        from ._build import INTERPRETER, VERSION
    except ImportError:
        return "quarn does not load in %s: %s." % (running, reason)
    return ("quarn was built for %s (Python %s) and does not load in %s: %s. Run it with that "
            "interpreter, or build quarn for this one." % (INTERPRETER, VERSION, running, reason))


try:
    from . import _quarn
except ImportError as _error:
    # Otherwise another interpreter's failed import reads as a circular import.
    raise ImportError(_notloaded(_error)) from None

from . import _progress

__all__ = [
    "Cell",
    "CubicalComplex",
    "SimplicialComplex",
    "HomologyResult",
    "read",
    "ReadWarning",
    "homology",
    "cup_decomposition",
    "plot",
]

_INT_MIN = -(2**31)
_INT_MAX = 2**31 - 1


class Cell:
    """One cell as plain data: its dimension, its text form and its coordinates.

    str(cell) is the text form exactly as the programs print it, e.g. "[0,1]x[2]" for a cubical
    cell or "(0,1,2)" for a simplex. Two cells are equal when they are of the same kind and have
    the same text.
    """

    __slots__ = ("dim", "_text", "_coords", "_cubical")

    def __init__(self, dim, text, coords, cubical):
        self.dim = dim
        self._text = text
        self._coords = coords
        self._cubical = cubical

    @property
    def cubical(self):
        """True for a cubical cell, False for a simplex."""
        return self._cubical

    @property
    def intervals(self):
        """A cubical cell's intervals: (a,) for a degenerate one, (a, b) otherwise."""
        if not self._cubical:
            raise AttributeError("a simplex has vertices, not intervals")
        left, right = self._coords
        return tuple((a,) if a == b else (a, b) for a, b in zip(left, right))

    @property
    def corners(self):
        """A cubical cell's left and right corners, as two tuples."""
        if not self._cubical:
            raise AttributeError("a simplex has vertices, not corners")
        return self._coords

    @property
    def vertices(self):
        """A simplex's vertex numbers, increasing."""
        if self._cubical:
            raise AttributeError("a cubical cell has intervals, not vertices")
        return self._coords

    def __str__(self):
        return self._text

    def __repr__(self):
        return "Cell('%s')" % self._text

    def __eq__(self, other):
        if not isinstance(other, Cell):
            return NotImplemented
        return self._cubical == other._cubical and self._text == other._text

    def __hash__(self):
        return hash((self._cubical, self._text))


def _cell(plain, cubical):
    dim, text, coords = plain
    return Cell(dim, text, coords, cubical)


def _coordinate(x):
    if isinstance(x, bool) or not isinstance(x, _numbers.Integral):
        raise TypeError("a coordinate or vertex must be an integer, not %r" % (x,))
    x = int(x)
    if not _INT_MIN <= x <= _INT_MAX:
        raise ValueError("Coordinate out of the range of 32-bit integers: %d." % x)
    return x


def _cubicalcoords(cell):
    """(left corner, right corner) of a Cell, a text or a tuple of intervals."""
    if isinstance(cell, Cell):
        if not cell.cubical:
            raise TypeError("a simplex given where a cubical cell is expected")
        return cell.corners
    if isinstance(cell, str):
        return _quarn.parse_cubical(cell)
    left, right = [], []
    for interval in cell:
        if isinstance(interval, _numbers.Integral):
            raise TypeError(
                "a cubical cell is a tuple of intervals, such as ((0, 1), (2,)), not %r" % (cell,))
        ends = tuple(interval)
        if len(ends) not in (1, 2):
            raise ValueError("An interval has one or two ends: %r." % (ends,))
        left.append(_coordinate(ends[0]))
        right.append(_coordinate(ends[-1]))
    return tuple(left), tuple(right)


def _simplexcoords(cell):
    """The increasing vertices of a Cell, a text or a tuple of vertex numbers in any order."""
    if isinstance(cell, Cell):
        if cell.cubical:
            raise TypeError("a cubical cell given where a simplex is expected")
        return cell.vertices
    if isinstance(cell, str):
        return _quarn.parse_simplex(cell)
    if isinstance(cell, _numbers.Integral):
        return (_coordinate(cell),)
    # A simplex is a set of vertices: the order in the tuple carries nothing.
    given = tuple(cell)
    if not given:
        raise ValueError("A simplex needs at least one vertex.")
    v = tuple(sorted(_coordinate(x) for x in given))
    for a, b in zip(v, v[1:]):
        if a == b:
            raise ValueError("The simplex %r has the vertex %d twice." % (given, a))
    return v


class _Complex:
    """What both kinds of complexes share."""

    _cubical = None
    _image = None  # a voxel image's bits, which homology(reduce=True) computes on

    def __init__(self, cells):
        self._data = self._datatype.from_coords([self._tocoords(c) for c in cells])

    @classmethod
    def _wrap(cls, data):
        complex = cls.__new__(cls)
        complex._data = data
        return complex

    def __getattr__(self, name):
        # A voxel image makes its cells only when they are asked for (reduce=False, cells(),
        # a picture); the grid path reads the bits alone.
        if name == "_data" and self.__dict__.get("_image") is not None:
            self._data = self._image.cubes()
            return self._data
        raise AttributeError(name)

    def __len__(self):
        """The number of cells after the closure under faces."""
        return (self._image or self._data).size

    @property
    def input_count(self):
        """The number of cells given (a repeated cell counts once), before the closure; the
        present voxels of an image."""
        return (self._image or self._data).input_count

    @property
    def dimension(self):
        """The highest dimension of a cell; -1 for the empty complex."""
        return (self._image or self._data).dimension

    def cells(self):
        """All cells in the order they entered: the given ones, then the faces of the closure."""
        return [_cell(p, self._cubical) for p in self._data.cells()]

    def __repr__(self):
        return "%s(%d cells, dimension %d)" % (type(self).__name__, len(self), self.dimension)


class CubicalComplex(_Complex):
    """A cubical complex, closed under faces.

    CubicalComplex(cells) takes cells as tuples of intervals, ((0, 1), (2, 2)) or ((0, 1), (2,))
    for [0,1]x[2], or as texts such as "[0,1]x[2]". The cells are added in the given order and
    then closed under faces exactly as the programs do with a file, with the same errors (for
    example "Boundary cell appears too early in the filter." when a face is listed before its
    cell). An empty cell, which would end a list in a file, is refused.
    """

    _cubical = True
    _datatype = _quarn.CubicalData
    _tocoords = staticmethod(_cubicalcoords)

    @classmethod
    def _wrapimage(cls, image):
        complex = cls.__new__(cls)
        complex._image = image
        return complex

    @property
    def shape(self):
        """The shape of a voxel image (from_voxels, or an image file read), axis 0 first; None
        for a complex of cells."""
        return None if self._image is None else tuple(self._image.shape)

    @classmethod
    def from_voxels(cls, array, threshold=None, below=None):
        """The complex of the voxels of a 1- to 25-dimensional numeric array: every nonzero
        entry is present (a boolean mask, a 0/1 or a 0/255 image alike); with threshold=T every
        entry of at least T, with below=T every entry of at most T, as the programs' --threshold
        and --below. NaN is never present.

        Every present voxel at index (i1, ..., in) is the full unit cube
        [i1,i1+1]x...x[in,in+1]. Only their presence is kept, one bit a voxel, read straight
        from the array's buffer (any dtype of booleans, integers or floats, any strides): the
        array is not copied. homology(reduce=True) computes on the grid of the image, exactly as
        the programs compute the same image in a .npy file under --reduce; reduce=False lists
        the cubes in the C order of the array (the last index varies fastest), which fixes the
        filter and with it every generator, as a file listing them in that order would.
        """
        import numpy as np

        rule, bound = _voxelrule(threshold, below)
        a = np.asarray(array)  # an array, or a view of a buffer, as it is
        if not 1 <= a.ndim <= 25:
            raise ValueError("A voxel array has 1 to 25 dimensions, not %d." % a.ndim)
        if a.dtype.kind not in "biufc":
            raise ValueError("A voxel array holds numbers or booleans, not %s." % a.dtype)
        if any(n > _INT_MAX for n in a.shape):
            raise ValueError("A voxel array is too large.")
        if a.size == 0:
            return cls([])  # an axis of length 0: no voxel, the empty complex
        return cls._wrapimage(_quarn.ImageData.from_array(a, rule, bound))


def _voxelrule(threshold, below):
    """The rule of present voxels for the compiled part: (0, 0) for nonzero, (1, T) for at least
    T, (2, T) for at most T."""
    if threshold is not None and below is not None:
        raise ValueError("Give threshold or below, not both.")
    bound = below if threshold is None else threshold
    if bound is None:
        return 0, 0.0
    if isinstance(bound, bool) or not isinstance(bound, _numbers.Real):
        raise TypeError("threshold and below are numbers, not %r" % (bound,))
    return (1 if threshold is not None else 2), float(bound)


class SimplicialComplex(_Complex):
    """A simplicial complex, closed under faces.

    SimplicialComplex(simplices) takes simplices as tuples of vertex numbers in any order, such
    as (0, 1, 2) or (2, 0, 1), or as texts in the file format, "(0,1,2)" (increasing there, as in
    a file). They are added in the given order and closed under faces as the programs do with a
    file, with the same errors. A tuple that repeats a vertex is refused with its place in the
    list; so is the empty simplex, which would end a list in a file.
    """

    _cubical = False
    _datatype = _quarn.SimplicialData
    _tocoords = staticmethod(_simplexcoords)

    def __init__(self, cells):
        coords = []
        for k, c in enumerate(cells):
            try:
                coords.append(_simplexcoords(c))
            except ValueError as error:
                where = " '%s'" % c if isinstance(c, str) else ""
                raise ValueError("Simplex %d of the list%s: %s" % (k, where,
                                                                   str(error).rstrip("\n"))) from None
        self._data = self._datatype.from_coords(coords)


class ReadWarning(UserWarning):
    """What read() warns of where the programs warn: text that ends the list of cells before the
    end of the file, or cells that look wrong for the kind of file. line and column (from 1) give
    the place."""

    def __init__(self, message, line=0, column=0):
        super().__init__(message)
        self.line = line
        self.column = column


def _threadcount(threads):
    """threads= of a call: 0 for all cores, or 1 to 1024, as the programs' --threads."""
    if isinstance(threads, bool) or not isinstance(threads, _numbers.Integral):
        raise TypeError("threads is an integer: 0 for all cores, or 1 to 1024")
    if not 0 <= threads <= 1024:
        raise ValueError("The number of threads must be from 1 to 1024, or 0 for all cores.")
    return int(threads)


def read(path, kind=None, strict=False, threads=0, threshold=None, below=None):
    """Reads a file as the programs do: a voxel image (.npy or TIFF), a cubical file (.cub) or a
    simplicial one (.sim).

    An image is told by its content, whatever its name, as the programs tell it: a voxel is
    present where its value is nonzero, with threshold=T where it is at least T, with below=T
    where it is at most T (the programs' --threshold and --below), and the complex computes on
    the grid of the image (see CubicalComplex.from_voxels). A bad image raises ValueError with
    the programs' text. Any other file is a file of cells: kind="cubical" or kind="simplicial"
    overrides the extension. A file that cannot be opened
    raises FileNotFoundError or OSError with the programs' text; a cell that cannot be read raises
    ValueError with the programs' text, and with the cell's place in its attributes line, column
    and text (and in a note under the traceback). Where the programs
    warn (the list ends at text that is not a cell, the rest of the file ignored; ...), a
    ReadWarning is issued through the warnings module; strict=True raises it instead. threads is
    the programs' --threads: the threads that share the reading, 0 (the default) for every core;
    the cells, warnings and errors are the same for any number.
    """
    path = _os.fspath(path)
    threads = _threadcount(threads)
    rule, bound = _voxelrule(threshold, below)
    if kind in (None, "cubical") and _quarn.is_image_file(path):
        return CubicalComplex._wrapimage(_quarn.ImageData.from_file(path, rule, bound))
    if rule:
        raise ValueError("threshold and below apply to image files only.")
    if kind is None:
        extension = _os.path.splitext(path)[1].lower()
        kind = {".cub": "cubical", ".sim": "simplicial"}.get(extension)
        if kind is None:
            raise ValueError(
                "Unknown kind of file '%s': name it .cub or .sim, or give kind='cubical' or "
                "kind='simplicial'." % path)
    kinds = {"cubical": (CubicalComplex, _quarn.CubicalData),
             "simplicial": (SimplicialComplex, _quarn.SimplicialData)}
    if kind not in kinds:
        raise ValueError("Unknown kind '%s': 'cubical' or 'simplicial' expected." % (kind,))
    wrapper, data = kinds[kind]
    try:
        cells = wrapper._wrap(data.from_file(path, int(threads)))
    except ValueError as error:
        failure = _quarn.last_read_failure()
        if failure is None:
            raise
        # The text stays the programs' own; the place goes with it, shown under the traceback.
        error.line, error.column, error.text = failure
        if hasattr(error, "add_note"):
            error.add_note("At line %d, column %d: '%s'." % failure)
        raise
    for message, line, column in _quarn.last_read_warnings():
        warning = ReadWarning(message, line, column)
        if strict:
            raise warning
        _warnings.warn(warning, stacklevel=2)
    return cells


class HomologyResult:
    """The homology gradient vector field of a complex, as homology() computed it."""

    # The generators and maps stay in the compiled result as numbers of the complex's cells;
    # cells become Python objects only when they are read.

    def __init__(self, complex, result):
        self.complex = complex
        self._result = result
        self._cubical = complex._cubical
        self._generatorcells = None
        self._tight = None
        self._threads = 0

    @property
    def _generators(self):
        if self._generatorcells is None:
            self._generatorcells = [_cell(p, self._cubical) for p in self._result.generators()]
        return self._generatorcells

    @property
    def generators(self):
        """The generators in the programs' printed order: by dimension, then in the order the
        algorithm left them; generators[k] is the programs' gen_k."""
        return list(self._generators)

    @property
    def betti(self):
        """The Betti numbers over Z_2 of dimensions 0 to the complex's dimension."""
        return self._result.betti()

    def _tocoords(self, cell):
        return (_cubicalcoords if self._cubical else _simplexcoords)(cell)

    def _chain(self, chain):
        if isinstance(chain, (Cell, str)):
            chain = [chain]
        elif self._cubical is False and isinstance(chain, tuple) and chain and all(
                isinstance(v, _numbers.Integral) for v in chain):
            chain = [chain]  # one simplex given by its vertices
        elif self._cubical and isinstance(chain, tuple) and chain and all(
                isinstance(i, tuple) and i and isinstance(i[0], _numbers.Integral) for i in chain):
            chain = [chain]  # one cubical cell given by its intervals
        return [self._tocoords(c) for c in chain]

    def _cells(self, plains):
        return [_cell(p, self._cubical) for p in plains]

    def pi(self, chain):
        """pi of a chain (a cell, or a list of cells added modulo 2 in their order), as a list of
        generators in the order the programs' pi map holds them."""
        return self._cells(self._result.apply("pi", self._chain(chain)))

    def phi(self, chain):
        """phi of a chain, as a list of cells."""
        return self._cells(self._result.apply("phi", self._chain(chain)))

    def incl(self, generator):
        """The cycle of a generator (a Cell, a text, or an index into generators)."""
        if isinstance(generator, _numbers.Integral) and not isinstance(generator, bool):
            generator = self._generators[generator]
        return self._cells(self._result.inclusion(self._tocoords(generator)))

    def entries(self, name):
        """The map 'pi', 'incl' or 'phi' as the programs print it (-dpi, -dincl, -dphi): a list of
        (cell, image) for the entries with a non-empty image, in entry order."""
        return [(_cell(c, self._cubical), self._cells(image))
                for c, image in self._result.entries(name)]

    def verify(self, threads=None):
        """The seven identities of a homology gradient vector field, checked in full: a dict from
        their names, as the programs' "Verified:" lines give them, to booleans. threads (None: the
        threads given to homology()) share the compositions, 0 for every core."""
        threads = self._threads if threads is None else _threadcount(threads)
        return dict(self._result.verify(threads))

    @property
    def tight(self):
        """With homology(..., tight=True) the tight representatives, as the programs' --tight
        prints them: a list per dimension d (0 up to the highest with generators) of (cells, class),
        one per generator of dimension d, shortest first, whose classes form a basis of the
        homology; cells is the cycle as a list of Cells, class its class pi(cells) as increasing
        indices k of generators (the programs' gen_k). None otherwise."""
        if self._tight is None:
            return None
        return [list(cycles) for cycles in self._tight]

    def _computetight(self):
        c = self._cubical
        self._tight = [[([_cell(p, c) for p in cells], list(classes)) for cells, classes in d]
                       for d in self._result.tight()]

    @property
    def reduced(self):
        """True when computed with reduce=True."""
        return self._result.reduced

    @property
    def critical(self):
        """With reduce=True the critical cells left by the reduction per dimension, from 0 up to
        the complex's dimension, as the programs' "Reduction:" line counts them; None otherwise."""
        return self._result.critical() if self.reduced else None

    def __repr__(self):
        return "HomologyResult(betti=%r)" % (self.betti,)


def homology(complex, algorithm=2, reduce=True, progress=False, tight=False, threads=0):
    """The homology gradient vector field of a complex over Z_2.

    algorithm is the programs' -a: 0, 1, 2 (the default) or 3. reduce=True (the default) is the
    programs' --reduce: the algorithm runs on the Morse complex of an acyclic matching of the
    complex, and the field of the complex is composed back from it; the generators, and pi, incl
    and phi when asked for, are those the programs print with --reduce. reduce=False runs the
    algorithm on the whole complex, exactly as the programs do without --reduce: the same Betti
    numbers, and the programs' default generators and maps, but far slower on big complexes. A
    voxel image (from_voxels, or an image file read) computes with reduce=True on its grid, as
    the programs compute the image file under --reduce, and with reduce=False on its cubes.
    progress=True shows the progress of each step, named, on sys.stderr: a tqdm bar where tqdm
    is installed (in a notebook under the cell), plain lines otherwise; nothing is printed
    otherwise. tight=True also computes the tight representatives (the programs' --tight), in
    result.tight, and plot() then draws them instead of the generators' cycles. threads is the
    programs' --threads for the steps of this result that share their work among threads (the
    check of result.verify, and cup_decomposition unless it is given threads itself): 0 (the
    default) for every core; the results are the same for any number.
    """
    threads = _threadcount(threads)
    if not isinstance(complex, _Complex):
        raise TypeError("homology() takes a CubicalComplex or a SimplicialComplex")
    if isinstance(algorithm, bool) or not isinstance(algorithm, _numbers.Integral):
        raise TypeError("the algorithm is an integer: 0, 1, 2 or 3")
    if not _INT_MIN <= algorithm <= _INT_MAX:
        raise ValueError("Wrong homology algorithm requested.")
    algorithm, reduce = int(algorithm), bool(reduce)
    if reduce and complex._image is not None:
        # A voxel image on its grid, as the programs compute an image file.
        def compute(shown):
            return _quarn.ImageResult(complex._image, algorithm, shown)
    else:
        resulttype = _quarn.CubicalResult if complex._cubical else _quarn.SimplicialResult

        def compute(shown):
            return resulttype(complex._data, algorithm, reduce, shown)
    if not progress:
        result = HomologyResult(complex, compute(False))
    else:
        with _progress.shown(_progress.stepname(algorithm, reduce)):
            result = HomologyResult(complex, compute(True))
    result._threads = threads
    if tight:
        result._computetight()
    return result


def cup_decomposition(result, diagonal=None, threads=None):
    """The A-W decomposition of every 2-dimensional generator, as the aw_ programs give it.

    For a cubical complex diagonal is "serre" (the default; as aw_cubical_serre) or
    "subdivision" (as aw_cubical_subdivision); a simplicial complex has the simplicial diagonal
    (as aw_simplicial; diagonal None or "simplicial"). Returns a list, in the order in which the
    programs print them, of (generator, pairs): pairs is the list of (a, b) of 1-dimensional
    generators whose products make up the generator's cavity, empty when it has none. threads
    (None: the threads given to homology()) is the programs' --threads: the generators are
    decomposed on that many threads, 0 for every core, with the same list for any number.
    """
    if not isinstance(result, HomologyResult):
        raise TypeError("cup_decomposition() takes the result of homology()")
    threads = result._threads if threads is None else _threadcount(threads)
    if result._cubical:
        decomposition = _quarn.cup_cubical(result._result, diagonal or "serre", threads)
    else:
        if diagonal not in (None, "simplicial"):
            raise ValueError("A simplicial complex has the simplicial diagonal only.")
        decomposition = _quarn.cup_simplicial(result._result, threads)
    c = result._cubical
    return [(_cell(h, c), [(_cell(a, c), _cell(b, c)) for a, b in pairs])
            for h, pairs in decomposition]


def plot(result, generator=None, ax=None, coords=None):
    """Draws the complex and the cycles of its generators with matplotlib; see quarn.plotting."""
    from . import plotting

    return plotting.plot(result, generator=generator, ax=ax, coords=coords)


def __dir__():
    # The API alone, not the modules the package uses.
    return sorted(__all__)
