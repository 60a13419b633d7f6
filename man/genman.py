#!/usr/bin/env python3
"""Writes the five manual pages man/<program>.1 from one text, so that the options, the input
formats, the exit status and the messages they share read the same in every page.

    python3 man/genman.py          rewrite the pages
    python3 man/genman.py --check  exit 1 if a committed page differs from what would be written

The pages use plain man(7) macros. Literal text (messages, samples, output) goes through lit(),
which escapes what roff would otherwise interpret."""

import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent


def lit(text):
    """Roff for literal text: backslash, minus, quote and grave kept as typed."""
    text = text.replace("\\", "\\e").replace("-", "\\-").replace("'", "\\(aq").replace("`", "\\(ga")
    return "\n".join("\\&" + line if line[:1] in (".", "'") else line for line in text.split("\n"))


def msg(text):
    """A message of the programs, in quotes, set in bold; {word} is a placeholder, in italics."""
    text = re.sub(r"\{(\w+)\}", lambda m: "\x00" + m.group(1) + "\x01", text)
    body = lit(text).replace("\x00", "\\fI").replace("\x01", "\\fB")
    return "\\(lq\\fB" + body + "\\fR\\(rq"


def block(text):
    """An indented block of literal lines, not filled."""
    return ".RS 4\n.nf\n" + lit(text.strip("\n")) + "\n.fi\n.RE\n"


def items(pairs):
    """A tagged list: (tag in roff, body in roff)."""
    return "".join(".TP\n" + tag + "\n" + body.strip("\n") + "\n" for tag, body in pairs)


PROGRAMS = {
    "gvf_cubical": dict(
        reduceexample="torus.cub",
        reduceoutput="""
Reduction: 4 critical cells left, per dimension 1 2 1, in 0.00 sec (0.000 min).
gen_0: [1]x[1]x[0]
gen_1: [2]x[1,2]x[0]
gen_2: [3]x[2]x[0,1]
gen_3: [0]x[0,1]x[0,1]
""",
        shape="gvf", cells="cubical",
        summary="cubical homology over Z_2 with a homology gradient vector field",
        title="Cubical homology computation with gradient vector field.",
        example="gvf_cubical examples/sphere.cub --verify",
        output="""
Cubical homology computation with gradient vector field.
Version 0.01 (Apr 4, 2011). Homology over Z_2 with gradient vector fields.
Free software under the MIT license, with ABSOLUTELY NO WARRANTY.
Reading 'examples/sphere.cub'... 10 cells read.
Adding boundaries... 42 cells total.
Computing a homology gradient vector field...
Homology gvf computed in 0.00 sec (0.000 min).
Homology representants (ordered by dimension):
gen_0: [0]x[1]x[0]
gen_1: [0]x[0,1]x[0,1]
Verified: 'phi bd phi = phi'.
Verified: 'bd phi bd = bd'.
Verified: 'phi phi = 0'.
Verified: 'i pi = id - bd phi - phi bd'.
Verified: 'pi i = id_H'.
Verified: 'pi phi = 0'.
Verified: 'phi i = 0'.
Total time used: 0.00 sec (0.000 min).
""",
        comment="The boundary of the box [0,2]x[0,1]x[0,1] is a 2-sphere: one generator in "
        "dimension 0 (it is connected) and one in dimension 2 (it encloses a cavity), and the "
        "seven identities hold."),
    "gvf_simplicial": dict(
        reduceexample="torus.sim",
        reduceoutput="""
Reduction: 4 critical cells left, per dimension 1 2 1, in 0.00 sec (0.000 min).
gen_0: (0)
gen_1: (4,5)
gen_2: (2,6)
gen_3: (0,1,3)
""",
        shape="gvf", cells="simplicial",
        summary="simplicial homology over Z_2 with a homology gradient vector field",
        title="Simplicial homology computation with gradient vector field.",
        example="gvf_simplicial examples/sphere.sim -dincl",
        output="""
Simplicial homology computation with gradient vector field.
Version 0.01 (Apr 4, 2011). Homology over Z_2 with gradient vector fields.
Free software under the MIT license, with ABSOLUTELY NO WARRANTY.
Reading 'examples/sphere.sim'... 8 cells read.
Adding boundaries... 26 cells total.
Computing a homology gradient vector field...
Homology gvf computed in 0.00 sec (0.000 min).
The inclusion map incl:
(0) -> (0)
(0,1,2) -> (0,1,2)+(1,2,5)+(0,2,3)+(2,3,5)+(0,1,4)+(1,4,5)+(0,3,4)+(3,4,5)
Homology representants (ordered by dimension):
gen_0: (0)
gen_1: (0,1,2)
Total time used: 0.00 sec (0.000 min).
""",
        comment="The octahedron's surface is a 2-sphere; the cycle of its 2-dimensional "
        "generator is the sum of all eight triangles."),
    "aw_cubical_subdivision": dict(
        reduceexample="torus.cub",
        reduceoutput="""
Reduction: 4 critical cells left, per dimension 1 2 1, in 0.00 sec (0.000 min).
gen_0: [1]x[1]x[0]
gen_1: [2]x[1,2]x[0]
gen_2: [3]x[2]x[0,1]
gen_3: [0]x[0,1]x[0,1]
A-W decomp of [0]x[0,1]x[0,1]: [3]x[2]x[0,1] x [2]x[1,2]x[0] + [2]x[1,2]x[0] x [3]x[2]x[0,1]
""",
        shape="aw", cells="cubical",
        summary="Alexander-Whitney decomposition of cubical 2-cycles, by subdivision into triangles",
        title="Alexander-Whitney diagonal for cubical complexes (simplicial subdivision).",
        example="aw_cubical_subdivision examples/torus.cub",
        output="""
Alexander-Whitney diagonal for cubical complexes (simplicial subdivision).
Version 0.01 (Apr 4, 2011). Homology over Z_2 with gradient vector fields.
Free software under the MIT license, with ABSOLUTELY NO WARRANTY.
Reading 'examples/torus.cub'... 32 cells read.
Adding boundaries... 128 cells total.
Computing a homology gradient vector field...
Homology gvf computed in 0.00 sec (0.000 min).
Homology representants (ordered by dimension):
gen_0: [1]x[1]x[0]
gen_1: [0,1]x[1]x[0]
gen_2: [0]x[0,1]x[0]
gen_3: [0]x[0,1]x[0,1]
A-W decomp of [0]x[0,1]x[0,1]: [0]x[0,1]x[0] x [0,1]x[1]x[0] + [0,1]x[1]x[0] x [0]x[0,1]x[0]
Total time used: 0.00 sec (0.000 min).
""",
        comment="The surface of a square ring is a torus. Its 2-dimensional class decomposes "
        "into the products of its two 1-dimensional generators, a x b + b x a: the cup product "
        "of the two dual 1-dimensional classes is not zero."),
    "aw_cubical_serre": dict(
        reduceexample="torus.cub",
        reduceoutput="""
Reduction: 4 critical cells left, per dimension 1 2 1, in 0.00 sec (0.000 min).
gen_0: [1]x[1]x[0]
gen_1: [2]x[1,2]x[0]
gen_2: [3]x[2]x[0,1]
gen_3: [0]x[0,1]x[0,1]
A-W decomp of [0]x[0,1]x[0,1]: [2]x[1,2]x[0] x [3]x[2]x[0,1] + [3]x[2]x[0,1] x [2]x[1,2]x[0]
""",
        shape="aw", cells="cubical",
        summary="Alexander-Whitney decomposition of cubical 2-cycles, by Serre's diagonal of cubes",
        title="Alexander-Whitney diagonal for cubical complexes (Serre's formula).",
        example="aw_cubical_serre examples/torus.cub",
        output="""
Alexander-Whitney diagonal for cubical complexes (Serre's formula).
Version 0.01 (Apr 4, 2011). Homology over Z_2 with gradient vector fields.
Free software under the MIT license, with ABSOLUTELY NO WARRANTY.
Reading 'examples/torus.cub'... 32 cells read.
Adding boundaries... 128 cells total.
Computing a homology gradient vector field...
Homology gvf computed in 0.00 sec (0.000 min).
Homology representants (ordered by dimension):
gen_0: [1]x[1]x[0]
gen_1: [0,1]x[1]x[0]
gen_2: [0]x[0,1]x[0]
gen_3: [0]x[0,1]x[0,1]
A-W decomp of [0]x[0,1]x[0,1]: [0,1]x[1]x[0] x [0]x[0,1]x[0] + [0]x[0,1]x[0] x [0,1]x[1]x[0]
Total time used: 0.00 sec (0.000 min).
""",
        comment="The surface of a square ring is a torus. Its 2-dimensional class decomposes "
        "into the products of its two 1-dimensional generators, b x a + a x b: the same sum as "
        "with the subdivision method, in another order."),
    "aw_simplicial": dict(
        reduceexample="torus.sim",
        reduceoutput="""
Reduction: 4 critical cells left, per dimension 1 2 1, in 0.00 sec (0.000 min).
gen_0: (0)
gen_1: (4,5)
gen_2: (2,6)
gen_3: (0,1,3)
A-W decomp of (0,1,3): (4,5) x (2,6) + (2,6) x (4,5)
""",
        shape="aw", cells="simplicial",
        summary="Alexander-Whitney decomposition of simplicial 2-cycles into products of 1-cycles",
        title="Alexander-Whitney diagonal for simplicial complexes.",
        example="aw_simplicial examples/projective.sim",
        output="""
Alexander-Whitney diagonal for simplicial complexes.
Version 0.01 (Apr 4, 2011). Homology over Z_2 with gradient vector fields.
Free software under the MIT license, with ABSOLUTELY NO WARRANTY.
Reading 'examples/projective.sim'... 10 cells read.
Adding boundaries... 31 cells total.
Computing a homology gradient vector field...
Homology gvf computed in 0.00 sec (0.000 min).
Homology representants (ordered by dimension):
gen_0: (3)
gen_1: (1,3)
gen_2: (0,1,3)
A-W decomp of (0,1,3): (1,3) x (1,3)
Total time used: 0.00 sec (0.000 min).
""",
        comment="In the real projective plane the decomposition of the 2-dimensional class is "
        "the product of the one 1-dimensional generator with itself: the cup square of the dual "
        "class is not zero, which tells the projective plane from a space with the same Betti "
        "numbers, such as a circle and a sphere joined at one point."),
}

OTHERS = list(PROGRAMS)

CUBICAL_FORMAT = r""".SS Cubical cells
A cubical cell is a product of intervals with integer ends, written as the
intervals joined by
.BR x ,
without blanks: an interval is
.BI [ a , b ]
or, when both ends are equal,
.BI [ a ]\fR.
.RS 4
.nf
[0,1]x[0,1]x[2]
.fi
.RE
.PP
is a square in 3-dimensional space.
The number of intervals is the space dimension (1 to 25); the dimension of the
cell is the number of intervals whose two ends differ.
The ends are kept as written: an interval need not have length 1, and
.B [2,0]
is stored and printed as it stands; such a cell is one cell, not subdivided.
A full cube may also be given by its lowest corner in parentheses:
.BI ( c1 , c2 ,..., cn )
is
.BI [ c1 , c1 "+1]x...x[" cn , cn +1]\fR,
and a single blank may replace each comma, as in
.BR "(0 0 1)" .
A blank is allowed only in front of a number; a blank between a number and the
comma or the closing bracket, or around the
.BR x ,
ends or breaks the cell (see DIAGNOSTICS; a blank before an
.B x
silently ends the list there).
The character after the last end of an interval is taken as its closing
bracket, whatever it is.
.PP
A small file, the boundary of a square (a circle):
""" + block("""
; the four edges of [0,1]x[0,1]
[0,1]x[0] [1]x[0,1]
[0,1]x[1] [0]x[0,1]
""") + r""".PP
The same circle could not be given by full cubes, which are always of the full
space dimension; the unit cube
.B (0,0,0)
is the solid cube [0,1]x[0,1]x[0,1].
"""

SIMPLICIAL_FORMAT = r""".SS Simplices
A simplex is the list of its vertex numbers, strictly increasing, in
parentheses:
.BR (0,1,2)
is a triangle,
.B (5)
a vertex.
Vertex numbers are integers (negative ones too) and carry no coordinates; the
dimension is the number of vertices minus one.
After each number any mix of commas and blanks may follow, so
.BR "( 0 , 1 , 2 )" ,
.B "(0 1 2)"
and
.B (0,,1,2)
are read as
.BR (0,1,2) .
.PP
A small file, the hollow tetrahedron (a 2-sphere):
""" + block("""
; the four triangles of the tetrahedron 0123
(0,1,2) (1,2,3)
(0,2,3) (0,1,3)
""")

COMMON_FORMAT = r""".SS Blanks, comments and the end of the list
Cells are separated by blanks: spaces, tabs, line feeds and carriage returns.
A
.B ;
where a cell may start begins a comment that runs to the end of the line.
The list ends at the end of the file, at the first item that does not begin
like a cell (any character other than CELLSTART), or at an empty cell,
CELLEMPTY;
the rest of the file is ignored.
When the list ends at anything other than the end of the file (blanks and
comments do not count), one warning on the standard error names the line, the
column and up to 20 characters of the text there (see DIAGNOSTICS); the
standard output and the log do not change.
A UTF-8 byte order mark at the very start of the file is skipped.
An empty file, or one whose first item is not a cell, is no error: it gives the count 0 cells read and no generators.
A cell listed twice is stored and counted once.
.SS Order of the cells
The program adds all faces itself, so a file normally lists only the
top-dimensional cells.
A file is accepted when it lists the top-dimensional cells of a complex whose
maximal cells all have the same dimension, or when it lists every cell of the
complex in order of non-increasing dimension.
Other files may be rejected with
""" + msg("Boundary cell appears too early in the filter.") + r"""
after
""" + msg("Adding boundaries... ") + r""",
even when no listed cell is a face of another: a listed cell must not come
after a cell of which it is a face, nor after the faces that the cells before it
bring in.
So a square followed by one of its edges is accepted, an edge followed by a
square that contains it is rejected, and so is a square followed by one of its
vertices.
Algorithm 3 moreover needs the first cell of the file to have the highest
dimension of the complex.
.SS Limits
Coordinates and vertex numbers are 32-bit signed integers.
A cubical cell has at most 25 intervals, and each space dimension holds fewer
than 2^26 (67108864) distinct points, corners of the faces included.
A full-cube coordinate must be below 2147483647, so that the cube has a right
end.
.PP
The formats are described in full, with the errors each mistake gives, in
.I docs/formats.md
(installed as
.IR share/doc/quarn/formats.md ).
"""


def roffquote(s):
    return '"' + s + '"'


def page(name, p):
    gvf = p["shape"] == "gvf"
    cubical = p["cells"] == "cubical"
    cellword = "cubical cells" if cubical else "simplices"
    upper = name.upper().replace("_", "\\(ul")
    out = []
    w = out.append
    w('.\\" Generated by man/genman.py; edit that script, not this page.\n')
    w('.TH %s 1 "April 2011" "quarn 0.01" "User Commands"\n' % upper)
    w(".SH NAME\n%s \\- %s\n" % (lit(name), lit(p["summary"])))

    w(".SH SYNOPSIS\n.B %s\n" % lit(name))
    if gvf:
        w("[\\fB\\-a\\fIN\\fR] [\\fB\\-dpi\\fR] [\\fB\\-dincl\\fR] [\\fB\\-dphi\\fR]\n")
    else:
        w("[\\fB\\-a\\fIN\\fR] [\\fB\\-ddiag\\fR]\n")
    w("[\\fB\\-\\-verify\\fR] [\\fB\\-\\-reduce\\fR] [\\fB\\-\\-tight\\fR] [\\fB\\-\\-log\\fR \\fIlogfile\\fR] [\\fB\\-\\-quiet\\fR]\n"
      "[\\fB\\-\\-comp\\fR \\fIname\\fR] [\\fB\\-\\-seq\\fR \\fIseqfile\\fR] [\\fB\\-\\-debug\\fR]\n"
      "[\\fB\\-\\-json\\fR \\fIjsonfile\\fR] [\\fB\\-\\-threads\\fR \\fIN\\fR]\n"
      + ("[\\fB\\-\\-threshold\\fR \\fIT\\fR | \\fB\\-\\-below\\fR \\fIT\\fR]\n" if cubical else "")
      + ".I file\n.br\n.B %s \\-\\-help\n.br\n.B %s \\-\\-version\n" % (lit(name), lit(name)))

    w(".SH DESCRIPTION\n")
    w(".B %s\nreads a finite %s complex from\n.I file\n" % (lit(name), "cubical" if cubical else "simplicial"))
    w("as a list of %s, closes it under taking faces, orders its cells into a\n"
      "filter (every face before the cells it bounds) and computes over Z_2, the\n"
      "integers modulo 2, a homology gradient vector field:\n"
      "one generator per homology class, each named by a critical cell, and three\n"
      "linear maps on chains of cells:\n"
      ".I pi\n(projection of every chain onto the generators),\n"
      ".I incl\n(a cycle that represents each generator) and\n"
      ".I phi\n(the chain homotopy between the identity and\n.I incl\nafter\n.IR pi ).\n" % cellword)
    w("It prints the generators ordered by dimension; their number in each dimension\n"
      "is the Betti number of the complex over Z_2.\n")
    if gvf:
        w("On request it also prints the three maps and checks the seven identities\n"
          "that a homology gradient vector field satisfies.\n")
    else:
        w(".PP\nThen, for every 2-dimensional generator h, it takes the cycle z that\n"
          ".I incl\nassigns to h, computes the Alexander-Whitney (A-W) diagonal of z, keeps\n"
          "the part made of products of two edges, and applies\n.I pi\nto both factors.\n"
          "The result, a sum of products a x b of 1-dimensional generators, says how the\n"
          "cavity of h decomposes into products of cycles: a x b occurs exactly when the\n"
          "cup product of the cohomology classes dual to a and b takes the value 1 on h.\n")
        if name == "aw_simplicial":
            w("The diagonal of a simplex (v0,...,vd) is the sum over i of the products of\n"
              "its front face (v0,...,vi) and its back face (vi,...,vd).\n")
        elif name == "aw_cubical_subdivision":
            w("The diagonal is computed on a subdivision: each square, [a0,b0]x[a1,b1] in\n"
              "its two non-degenerate directions, is cut along the diagonal from its left\n"
              "corner (a0,a1) to its right corner (b0,b1) into two triangles, whose vertices\n"
              "are ordered by the order in which the program first met the points; the\n"
              "simplicial diagonal of the triangles is taken, and its products of edges are\n"
              "mapped back to edges of the square, the diagonal edge to the path of the two\n"
              "square edges from (a0,a1) through (a0,b1) to (b0,b1).\n")
        else:
            w("The diagonal is Serre's diagonal of cubes: the diagonal of an interval [a,b]\n"
              "is [a] x [a,b] + [a,b] x [b], and that of a product of intervals is the\n"
              "product of their diagonals.\n"
              "For a square the products of two edges are the bottom edge times the right\n"
              "edge and the left edge times the top edge.\n")
        w("This step needs the 2-dimensional cells to be squares\n"
          "(cells with exactly two non-degenerate intervals).\n" if cubical else "")
    w(".PP\nThe name\n.B \\-\nfor\n.I file\n(or\n.IR /dev/stdin )\n"
      "reads the cells from the standard input.\n")
    w(".PP\nAll results go to the standard output, and with\n.B \\-\\-log\nto a file\n"
      "as well; command-line errors and warnings go to the standard error.\n"
      "The program keeps no state between runs and reads no configuration file\n"
      "and no environment variable.\n")

    w(".SH OPTIONS\n")
    opts = [
        ("\\fB\\-a\\fIN\\fR, \\fB\\-a\\fR \\fIN\\fR",
         "The homology algorithm, 2 by default:\n"
         ".B 0\nthe old reduction, very slow, with a built-in check of its intermediate maps;\n"
         ".B 1\nthe new reduction without additional optimization;\n"
         ".B 2\nthe new reduction, keeping the inverse of\n.I pi\nup to date;\n"
         ".B 3\na construction from the Smith normal form of the boundary operator, which\n"
         "needs the first cell of the file to have the highest dimension.\n"
         "All four give the same number of generators in each dimension; 1 and 2 give\n"
         "the same generators, the same\n.I pi\nand\n.I incl\nand the same images of\n.IR phi ;\n"
         "0 and 3 may name other cells.\n"
         "Any other number is rejected with\n" + msg("Wrong homology algorithm requested.") + "\n"
         "once the file has been read.\n"),
    ]
    if gvf:
        opts += [
            ("\\fB\\-dpi\\fR, \\fB\\-dincl\\fR, \\fB\\-dphi\\fR",
             "Print the map\n.IR pi ,\n.I incl\nor\n.IR phi ,\n"
             "one line per cell with a non-empty image, before the generators.\n"
             "The maps are always printed in the order pi, incl, phi.\n"),
            ("\\fB\\-\\-verify\\fR",
             "Check the seven identities of a homology gradient vector field and print one\n"
             "line for each after the generators.\n"
             "A failed identity is reported, not treated as an error: the exit status stays 0.\n"),
        ]
    else:
        opts += [
            ("\\fB\\-ddiag\\fR",
             "Print, for every 2-dimensional generator, the A-W diagonal of each cell of its\n"
             "cycle, then the diagonal restricted to products of edges (and, with\n"
             ".BR \\-\\-verify ,\nthe boundary of that restriction).\n"),
            ("\\fB\\-\\-verify\\fR",
             "Check the seven identities of the homology gradient vector field (one line\n"
             "each, after the generators) and, for every 2-dimensional generator h, that the\n"
             "restricted diagonal is a cycle:\n" + msg("Verified: bd AW {h} = 0.") + "\n"
             "A failed check is reported, not treated as an error: the exit status stays 0.\n"),
        ]
    if cubical:
        opts += [
            ("\\fB\\-\\-threshold\\fR \\fIT\\fR, \\fB\\-\\-below\\fR \\fIT\\fR",
             "For an image file (a NumPy .npy file or a TIFF file, told by its first bytes):\n"
             "a voxel is present where its value is at least\n.I T\n.RB ( \\-\\-threshold )\n"
             "or at most\n.I T\n.RB ( \\-\\-below );\n"
             "without either, where it is not zero. NaN is never present.\n"
             "One of the two at most, and only for an image.\n"
             "An image is computed with\n.B \\-\\-reduce\nonly, on the grid of its voxels;\n"
             "the voxel at array index (i,j,k) is the cube [i,i+1]x[j,j+1]x[k,k+1], and\n"
             "the counts of the reading and boundaries lines are its present voxels and\n"
             "the cells of their closure.\n"
             "Under\n.B \\-\\-reduce\n(without\n.BR \\-\\-tight )\n"
             "a text file whose cells are all full unit cubes of the space's dimension takes\n"
             "the same grid, its cells printed in the file's own coordinates.\n"
             + ("--verify on an image builds a numbered copy of the closure: use it on small images.\n".replace("-", "\\-") if gvf else
                "The decomposition runs on the cells of the cycles of the 2-dimensional\n"
                "generators, made cubical cells for the diagonal.\n")),
        ]
    opts += [
        ("\\fB\\-\\-reduce\\fR",
         "For big complexes: before the homology algorithm, match the cells by\n"
         "collapses, then by coreductions, and run the algorithm on the much smaller\n"
         "Morse complex of the critical cells; the field of the complex is composed back\n"
         "from it. One more\n"
         "line after the boundaries line reports the critical cells left per dimension\n"
         "and the time. The generators are cells of the complex as always; the maps are\n"
         "spelled out only when they are printed or verified, the lines of\n.I incl\n"
         "in the order of the generators' lines. Not shown in the help text.\n"
         "Without it, a complex of more than 20000 cells gets the line\n"
         + msg("NOTE: The complex has {N} cells; --reduce computes the same homology much "
               "faster (its generators may differ).") + "\n"
         "on the standard error (not under\n.BR \\-\\-quiet ).\n"),
        ("\\fB\\-\\-tight\\fR",
         "After the generators (before the verification lines and, in the A-W programs,\n"
         "the A-W lines) print the block\n" + msg("Tight representatives:") + "\n"
         "with one line\n" + msg("tight_{k}: {cells} -> {class}") + "\n"
         "per generator: in each dimension as many cycles as generators, as short as the\n"
         "method finds, whose classes pi(z), named by the generators joined by \" + \",\n"
         "form a basis of the homology. Every cycle is checked before it is printed (it is\n"
         "a cycle, its class is pi of it, the classes are independent); a failed check is\n"
         "an error (exit status 255). With\n.B \\-\\-json\nthe document gets the same under\n"
         "\"tight\". Works with and without\n.BR \\-\\-reduce .\n"
         "On an image file the generators stay the grid's; the cells of the closure are\n"
         "numbered for the block, which takes the memory of a list of the same cubes.\n"
         "Not shown in the help text.\n"),
        ("\\fB\\-\\-threads\\fR \\fIN\\fR",
         "Use\n.I N\nthreads (0, the default: every core the process may run on;\n"
         "1: everything on one thread). The output is the same for any\n.IR N ;\n"
         "the reading of the input is shared among the threads. Not shown in the help text.\n"),
        ("\\fB\\-\\-log\\fR \\fIlogfile\\fR",
         "Copy the output to\n.IR logfile ,\nwhich is created or truncated, without the progress\n"
         "indicators, after a header of the command line, a blank line,\n"
         "the start time and another blank line (see FILES).\n"),
        ("\\fB\\-\\-quiet\\fR",
         "Print nothing on the standard output: no banner, results, progress or total\n"
         "time. With\n.B \\-\\-log\nthe log still receives everything. The warning about a\n"
         "file that cannot be created, and command-line errors, are still shown; that\n"
         "warning, and the line of an error that ends the run, then go to the standard\n"
         "error as well.\n"),
        ("\\fB\\-\\-json\\fR \\fIjsonfile\\fR",
         "Write the results, when the run ends, as one JSON document to\n.IR jsonfile :\n"
         "the program, the input, the cell counts, the\n"
         "algorithm, the generators with their dimensions, the Betti numbers up to the\n"
         "dimension of the complex, the maps\n"
         "printed with\n.BR \\-dpi ,\n.B \\-dincl\nand\n.BR \\-dphi ,\n"
         "the verification results, the A-W decompositions as pairs of generator\n"
         "indices, and the error text of a failed run; every cell as its text and as its\n"
         "integer coordinates.\n"
         "The document goes to a temporary file beside\n.IR jsonfile ,\n"
         "renamed to it once complete, so an existing file is replaced whole or not at all;\n"
         "a device or a pipe is written in place.\n"
         "A file that cannot be created stops the run with exit status 255 before anything\n"
         "is read, and one that cannot be written whole ends it with exit status 255.\n"
         "The name\n.B \\-\nwrites the document to the standard output, and the text that would go\n"
         "there then goes to the standard error.\n"
         "The schema is in\n.IR docs/output.md .\n"
         "Not listed in the help text.\n"),
        ("\\fB\\-\\-version\\fR",
         "Print the program's name and version and exit with status 0; nothing is read\n"
         "and no file is written. Not listed in the help text.\n"),
        ("\\fB\\-\\-help\\fR, \\fB\\-h\\fR, \\fB\\-H\\fR, \\fB\\-?\\fR",
         "Print the banner and a brief help text and exit with status 1; nothing is\n"
         "computed. A help switch anywhere on the command line wins over other\n"
         "errors. Without\n.I file\nthe help text is shown as well.\n"),
        ("\\fB\\-\\-comp\\fR \\fIname\\fR",
         "Name the computer in the log header:\n" + msg("Running on {name}. ")
         + "\nin front of the start time.\nWithout\n.B \\-\\-log\nit has no effect. "
         "Not listed in the help text.\n"),
        ("\\fB\\-\\-seq\\fR \\fIseqfile\\fR",
         "Create\n.I seqfile\nempty (an existing file is truncated); nothing is written to it.\n"
         "Not listed in the help text.\n"),
        ("\\fB\\-\\-debug\\fR",
         "Show diagnostic traces on the standard output (and in the log with\n"
         ".BR \\-\\-log );\n.B \\-\\-quiet\nhides them from the screen.\n"
         "Over Z_2 no part of the computation writes a trace at present, so the output\n"
         "does not change. Not listed in the help text.\n"),
    ]
    w(items(opts))
    w(".SS Command-line rules\n"
      "The first word that does not begin with a dash, or the lone dash, is the input\n"
      "file; a second one\n"
      "is an error.\n"
      "An option name matches as a prefix of the word: every word beginning with\n"
      ".B \\-a\nis taken for the algorithm, every word beginning with\n.B \\-h\nasks for help, and\n"
      "text after the name of a switch is ignored (\\fB\\-SWITCHX\\fR is \\fB\\-SWITCH\\fR).\n"
      "A value follows in the same word (\\fB\\-a1\\fR) or in the next one (\\fB\\-a 1\\fR);\n"
      "a next word that begins with a dash is taken as a value only when a digit follows\n"
      "the dash, so \\fB\\-a \\-1\\fR gives the algorithm number \\-1.\n"
      "Each option may be given once; a repeated one is an unrecognized argument.\n"
      "Names with two dashes need both:\n.B \\-quiet\nis not recognized.\n"
      "Every problem is reported on the standard error, numbered by the position of\n"
      "the word (the program's own name is number 0):\n".replace("SWITCH", "dpi" if gvf else "ddiag"))
    w(block("""
Unrecognized argument no. 1: '-x'.
The value for argument no. 1: '-a' is missing.
Unable to read the value for argument no. 1: '-aX'.
"""))
    w("and the standard output then shows only\n" + msg("Call with '--help' for help.") + "\n")

    w(".SH INPUT FORMAT\n")
    w(CUBICAL_FORMAT if cubical else SIMPLICIAL_FORMAT)
    w(COMMON_FORMAT.replace("CELLSTART", "\\fB[\\fR or \\fB(\\fR" if cubical else "\\fB(\\fR")
      .replace("CELLEMPTY", "\\fB[]\\fR or \\fB()\\fR" if cubical else "\\fB()\\fR"))

    w(".SH OUTPUT\n"
      "The output of a run is, line by line: the three banner lines; the line\n"
      + msg("Reading '{file}'... {N} cells read.") + "\nand the line\n"
      + msg("Adding boundaries... {N} cells total.") + ";\n"
      "the algorithm's lines (for algorithms 0 to 2\n"
      + msg("Computing a homology gradient vector field...") + ",\n"
      "a progress indicator on the screen only, and\n"
      + msg("Homology gvf computed in ") + " and the time;\n"
      "algorithm 3 prints the phases of its Smith normal form instead);\n")
    if gvf:
        w("the maps asked for, each after its title line\n"
          "(" + msg("The projection map pi:") + ",\n"
          + msg("The inclusion map incl:") + ",\n"
          + msg("The homology gradient vector field phi:") + "),\n"
          "one line\n" + msg("{cell} -> {chain}") + "\nper cell, chains written as cells joined by\n.BR + ;\n")
    w("the title\n" + msg("Homology representants (ordered by dimension):")
      + "\nand one line\n" + msg("gen_{k}: {cell}") + "\nper generator, numbered from 0 over all dimensions;\n"
      "with\n.B \\-\\-verify\nthe seven lines such as\n" + msg("Verified: 'phi bd phi = phi'.") + "\n"
      "(" + msg("Failed to verify that ") + " and the identity when one fails);\n")
    if not gvf:
        w("for every 2-dimensional generator h, with\n.BR \\-ddiag ,\n"
          + msg("A-W diagonal of the cycle corresponding to {h}:") + ",\n"
          "one line per cell of its cycle,\n" + msg("restricted to 1-dim:") + "\nand the restriction, "
          "with\n.B \\-\\-verify\nalso\n" + msg("its boundary: ") + "\nand\n"
          + msg("Verified: bd AW {h} = 0.") + ";\nthen, always, the line\n"
          + msg("A-W decomp of {h}: ") + "\nand the decomposition, products written\n"
          + msg("{a} x {b}") + "\nand joined by\n" + msg(" + ") + "\n(nothing after the colon when it is zero);\n")
    w("finally\n" + msg("Total time used: ") + "\nand the processor time, as in\n"
      + msg("0.00 sec (0.000 min).") + "\n"
      "The file\n.I docs/output.md\n(installed as\n.IR share/doc/quarn/output.md )\n"
      "explains every line on the shipped examples.\n")

    w(".SH EXIT STATUS\n")
    w(items([
        ("\\fB0\\fR", "The run completed (also when a verification failed).\n"),
        ("\\fB1\\fR", "The help text was shown: a help switch was given, or no input file.\n"),
        ("\\fB2\\fR", "The command line had errors; nothing was computed.\n"),
        ("\\fB255\\fR",
         "An error stopped the computation (the program returns \\-1). The error is the\n"
         "last line of the output, after\n" + msg("ERROR: ") + ", or\n"
         + msg("ABORT: An unknown error occurred.") + "\n"),
    ]))

    w(".SH DIAGNOSTICS\n"
      "Errors during the computation are printed after\n" + msg("ERROR: ") + "\n"
      "on the standard output (and in the log); the output printed before them stays.\n"
      "When the run took more than a second,\n" + msg("Aborted after ") + "\nand the time follow.\n")
    diags = [
        ("Cannot open the file '{file}'.",
         "The input file does not exist, cannot be read, or is a directory."),
        ("Cannot read the file '{file}'.", "Reading the input failed midway."),
        ("The log file '{name}' is the input file; nothing was written.",
         "The log file names the input file (by any path or link), which it would "
         "truncate; the same for the sequence and the JSON file. Shown on the standard "
         "output and the standard error before anything is opened; the input is unchanged."),
        ("Cannot create the JSON file '{name}'.", "The file of --json cannot be created."),
        ("Cannot write the JSON file '{name}'.",
         "The document of --json could not be written whole (a full disk, a closed pipe); "
         "with --json - the message is Cannot write the JSON document to the standard output."),
        ("Boundary cell appears too early in the filter.",
         "The cells are not in an order the program accepts (see Order of the cells)."),
        ("Wrong homology algorithm requested.", "The number after -a is not 0, 1, 2 or 3."),
    ]
    if cubical:
        diags += [
            ("Can't read a cubical cell.",
             "An end of an interval that cannot be read ([x], [0,], [1,x], a number too large "
             "for 32 bits), a character other than ] or , after a left end ([0 ,1]), or the "
             "input ending inside an interval ([0,1 at the end of the file)."),
            ("An interval expected for a cubical cell.", "An x not followed by [ ([0,1]x2)."),
            ("Can't read a full cube.",
             "A coordinate of a full cube that cannot be read, or that is followed by a "
             "character other than ), a comma or one blank ((0;1), (0 ,1), (0,1 at the end)."),
            ("Too high dimension of a cubical cell.", "More than 26 intervals or coordinates."),
            ("Dimension too high.", "A cell of 26 intervals or coordinates."),
            ("Too high coordinate of a full cube.",
             "A full-cube coordinate of 2147483647, whose cube would have no right end."),
            ("Too many points.", "2^26 or more distinct points in one space dimension."),
        ]
    else:
        diags += [
            ("Simplex reading error: ')' expected.",
             "The input ends, or a character that cannot start a number comes, before the "
             "closing parenthesis: (1,2 at the end of the file, (1,x), or a number too large "
             "for 32 bits. An empty line follows the message."),
            ("Simplex reading error: wrong vertices.",
             "The vertex numbers are not strictly increasing: (2,1), (1,1). An empty line "
             "follows the message."),
        ]
    if not gvf and cubical:
        diags.append(("A-W diagonal implemented for 2-dim cubes only.",
                      "The cycle of a 2-dimensional generator holds a cell that is not a square."))
    diags += [
        ("Trying to add a boundary for dimension out of range",
         "Algorithm 3 was given a file whose first cell does not have the highest dimension."),
        ("Wrong map pi detected.",
         "Algorithm 0 found its two computations of a map to differ; it prints both before "
         "this line. This is a safeguard that does not fire on a consistent complex."),
        ("Empty boundary in the homology algorithm.",
         "A consistency check of algorithms 0 to 2, after four lines beginning with "
         "Debug:; it does not fire on a consistent complex."),
    ]
    w(items([(msg(m), lit(t) + "\n") for m, t in diags]))
    w(".PP\nWarnings, which do not stop the run:\n")
    w(".RS 4\n.nf\n" + msg("WARNING: Can't create '{name}'. Logging to a file has been turned off.") + "\n.fi\n.RE\n")
    w("for a log or sequence file that cannot be created; it is shown even with\n"
      ".BR \\-\\-quiet ,\nand then on the standard error as well; and on the standard error\n"
      ".RS 4\n.nf\n" + msg("WARNING: Reading stopped at line {L}, column {C}: '{text}' is not a cell; the rest of the file was ignored.") + "\n.fi\n.RE\n"
      "when the list of cells ends before the end of the file.\n"
      "Without\n.BR \\-\\-reduce ,\na complex of more than 20000 cells gets a line that begins\n"
      + msg("NOTE: ") + "\non the standard error, pointing at\n.BR \\-\\-reduce .\n")

    w(".SH FILES\n")
    w(items([
        ("\\fIfile\\fR", "The input, read as text; it is never changed: a log, sequence or\n"
         "JSON file that names it is refused.\n"),
        ("\\fIjsonfile\\fR", "Written only with\n.BR \\-\\-json ,\n"
         "through a hidden temporary file beside it whose name ends in\n.BR .tmp ,\n"
         "renamed to it when the document is complete.\n"),
        ("\\fIlogfile\\fR",
         "Written only with\n.BR \\-\\-log :\nthe command line, a blank line, the optional\n"
         + msg("Running on {name}. ") + ",\n" + msg("Start time: ") + "\nand the date (as in\n"
         ".BR \"Mon Apr  4 12:30:05 2011\" ),\n"
         "a blank line, then everything printed on the standard output except the\n"
         "progress indicators, the total-time line last.\n"),
        ("\\fIseqfile\\fR", "Created empty with\n.BR \\-\\-seq .\n"),
        ("\\fIshare/doc/quarn/examples/\\fR",
         "Under the installation prefix: example spaces, each with a comment header that\n"
         "gives its cells and Betti numbers (the\n.I examples/\nfolder of the source tree).\n"),
    ]))
    w(".PP\nNo other file is written.\n")

    w(".SH EXAMPLES\n"
      "Run in the source tree (or in\n.I share/doc/quarn\nunder the installation prefix);\n"
      "the progress indicator overwrites itself on the screen and is not shown, and the\n"
      "times vary.\n"
      "On any complex beyond a few thousand cells, start with\n.BR \\-\\-reduce :\n"
      "it computes the same homology much faster, in a fraction of a second where the\n"
      "default path can take minutes, though its generators may be other cells:\n")
    w(block("$ %s --reduce examples/%s | grep -e Reduction -e gen_%s\n%s"
            % (name, p["reduceexample"], "" if gvf else " -e decomp",
               p["reduceoutput"].strip("\n"))))
    w(".PP\nWithout\n.BR \\-\\-reduce ,\nthe algorithm runs on the whole complex:\n")
    w(block("$ " + p["example"] + "\n" + p["output"].strip("\n")))
    w(".PP\n" + lit(p["comment"]) + "\n")
    w(".PP\nTo keep a record of a run without output on the screen:\n")
    w(block("$ %s examples/torus.%s --verify --quiet --log torus.log"
            % (name, "cub" if cubical else "sim")))

    w(".SH SEE ALSO\n")
    others = [o for o in OTHERS if o != name]
    w(",\n".join(".BR %s (1)" % lit(o) for o in others) + "\n")
    w(".PP\nThe input formats in full:\n.IR docs/formats.md ;\n"
      "how to read the output:\n.IR docs/output.md\n"
      "(installed in\n.I share/doc/quarn\nunder the prefix).\n")
    return "".join(out)


def main():
    check = sys.argv[1:] == ["--check"]
    stale = []
    for name, p in PROGRAMS.items():
        path = HERE / (name + ".1")
        text = page(name, p)
        if check:
            if not path.exists() or path.read_text() != text:
                stale.append(path.name)
        else:
            path.write_text(text)
    if stale:
        print("Out of date (run man/genman.py): " + " ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
