"""Pictures of complexes and the cycles of their homology generators, with matplotlib.

matplotlib is imported only when a picture is drawn, so the rest of quarn works without it.

- A cubical complex in space dimension 1 or 2 is drawn in the plane, in the orientation of
  matplotlib's imshow for a 2-dimensional array: coordinate 0 (the rows) runs down, coordinate 1
  (the columns) to the right. Squares light grey, edges grey, vertices as small grey dots; the
  cycle (incl) of each generator bold in its colour: a 0-cycle as large dots, a 1-cycle as thick
  lines, a 2-cycle as filled squares.
- A cubical complex in space dimension 3 is drawn with mplot3d, coordinates 0, 1 and 2 on the
  x, y and z axes as in matplotlib's voxels: its outer squares (those that bound at most one of
  its cubes) as a light translucent surface, and each generator's cycle bold in its colour on
  top: 1-cycles as thick lines, 2-cycles as coloured faces, 0-cycles as large dots.
- A simplicial complex has no coordinates of its own: give coords, a mapping (or a sequence) from
  vertex number to a point of 2 or 3 coordinates.

A result computed with tight=True is drawn with its tight representatives instead of the
generators' cycles: tight_k, of the dimension of gen_k, in gen_k's colour, labelled with its class.

Generator gen_k has the colour COLOURS[k % len(COLOURS)] in every picture. The legend names the
first LEGEND drawn generators as the programs do, "gen_k", with its dimension, and counts the
others ("and K more").
"""

# Distinct colours, gen_k's is COLOURS[k % len(COLOURS)] (none of them grey, the colour of the
# complex); as many as the legend has entries, so a legend never shows one colour twice.
COLOURS = [
    "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
    "#e377c2", "#bcbd22", "#17becf", "#000000", "#000080", "#ffd700",
]
LEGEND = 12  # legend entries at most; more would make a picture that is all legend
_FACE = "#e4e4e4"
_EDGE = "#a8a8a8"


def _selected(result, generator):
    """(index, generator) pairs to draw: all of them (None), one (an index, a Cell or its text),
    or a list of these."""
    gens = result.generators
    if generator is None:
        return list(enumerate(gens))
    if not isinstance(generator, list):
        generator = [generator]
    picked = []
    for g in generator:
        if isinstance(g, int) and not isinstance(g, bool):
            if not -len(gens) <= g < len(gens):
                raise IndexError("no generator gen_%d: there are %d" % (g, len(gens)))
            picked.append((g % len(gens), gens[g]))
            continue
        text = str(g)
        matches = [k for k, h in enumerate(gens) if str(h) == text]
        if not matches:
            raise ValueError("%s is not a homology generator." % text)
        picked.append((matches[0], gens[matches[0]]))
    return picked


def _cubepoints(cell):
    """The corners of a cubical cell of dimension 0, 1 or 2, as a list of points: one point, the
    two ends of an edge, or the four corners of a square in order around it."""
    left, right = cell.corners
    moving = [i for i in range(len(left)) if left[i] != right[i]]
    if len(moving) == 0:
        return [tuple(left)]
    if len(moving) == 1:
        return [tuple(left), tuple(right)]
    if len(moving) == 2:
        i, j = moving
        a = list(left)
        a[i] = right[i]
        b = list(left)
        b[j] = right[j]
        return [tuple(left), tuple(a), tuple(right), tuple(b)]
    return None


def _geometry(result, coords):
    """A function from a cell to its points in the picture, the dimension of the drawing (2 or
    3), the axis labels, and whether the picture has imshow's orientation (y running down)."""
    cells = result.complex.cells()
    if result._cubical:
        spaces = {len(c.corners[0]) for c in cells}
        space = max(spaces) if spaces else 2
        if space > 3:
            raise ValueError("plot draws cubical complexes of space dimension 1 to 3, not %d."
                             % space)

        def points(c):
            corners = _cubepoints(c)
            if corners is None:
                return None
            if space == 3:
                return [tuple(p) for p in corners]
            if space == 2:
                return [(p[1], p[0]) for p in corners]  # imshow's: rows down, columns across
            return [(p[0], 0) for p in corners]

        if space == 3:
            return points, 3, ("axis 0", "axis 1", "axis 2"), False
        if space == 2:
            return points, 2, ("axis 1 (columns)", "axis 0 (rows)"), True
        return points, 2, ("axis 0", ""), False
    if coords is None:
        raise ValueError("plot of a simplicial complex needs coords: a point for every vertex.")
    sizes = set()
    for c in cells:
        if c.dim == 0:
            v = c.vertices[0]
            try:
                sizes.add(len(coords[v]))
            except (KeyError, IndexError):
                raise ValueError("coords has no point for vertex %d." % v) from None
    if sizes - {2, 3}:
        raise ValueError("coords gives points of 2 or 3 coordinates.")
    n = 3 if 3 in sizes else 2

    def points(c):
        if c.dim > 2:
            return None
        return [tuple(coords[v]) + (0,) * (n - len(coords[v])) for v in c.vertices]

    return points, n, ("x", "y", "z")[:n], False


def _outer(cells):
    """The squares that bound at most one cube of the complex: its surface, in 3-D."""
    bounded = {}
    for c in cells:
        if c.dim != 3:
            continue
        left, right = c.corners
        for i in range(len(left)):
            if left[i] == right[i]:
                continue
            for end in (left[i], right[i]):
                face = (left[:i] + (end,) + left[i + 1:], right[:i] + (end,) + right[i + 1:])
                bounded[face] = bounded.get(face, 0) + 1
    return [c for c in cells if c.dim == 2 and bounded.get(c.corners, 0) < 2]


def _legend(ax, handles):
    """At most LEGEND entries, the rest counted, beside the drawing (not over it; save with
    bbox_inches="tight" to keep it whole)."""
    from matplotlib.lines import Line2D

    shown = handles[:LEGEND]
    if len(handles) > LEGEND:
        shown.append(Line2D([], [], linestyle="none",
                            label="and %d more" % (len(handles) - LEGEND)))
    ax.legend(handles=shown, loc="upper left", bbox_to_anchor=(1.05, 1), fontsize="small")


def plot(result, generator=None, ax=None, coords=None):
    """Draws the complex of a homology result and the cycles of its generators (its tight
    representatives when it has them: see the module's text).

    generator: None for every generator, an index k (the programs' gen_k), a Cell or its text,
    or a list of these. ax: the matplotlib axes to draw in (a 3-D one for a 3-D drawing); a new
    figure is made if it is None. coords: for a simplicial complex, the point of every vertex.
    Returns the axes.
    """
    import matplotlib.pyplot as plt
    from matplotlib.collections import LineCollection, PolyCollection
    from matplotlib.lines import Line2D

    points, n, labels, downward = _geometry(result, coords)
    cells = result.complex.cells()
    picked = _selected(result, generator)

    if n == 3:
        from mpl_toolkits.mplot3d.art3d import Line3DCollection, Poly3DCollection

        if ax is None:
            ax = plt.figure(figsize=(7, 6)).add_subplot(projection="3d")
        elif not hasattr(ax, "get_zlim"):
            raise ValueError("a 3-dimensional complex is drawn on 3-D axes (projection='3d').")
        # Drawn in the order added, cycles after the surface: mplot3d's depth sort would
        # otherwise bury them in it.
        ax.computed_zorder = False
        squares = _outer(cells) if result._cubical else [c for c in cells if c.dim == 2]
        faces = [points(c) for c in squares]
        if faces:
            ax.add_collection3d(Poly3DCollection(faces, facecolor=_FACE, edgecolor=_EDGE,
                                                 linewidths=0.15, alpha=0.12))
        # Edges and vertices of no square of the complex.
        sides = {frozenset(pair) for c in cells if c.dim == 2
                 for pair in zip(points(c), points(c)[1:] + points(c)[:1])}
        free = [points(c) for c in cells if c.dim == 1 and frozenset(points(c)) not in sides]
        if free:
            ax.add_collection3d(Line3DCollection(free, colors=_EDGE, linewidths=0.8))
    else:
        if ax is None:
            ax = plt.figure().add_subplot()
        faces = [points(c) for c in cells if c.dim == 2]
        edges = [points(c) for c in cells if c.dim == 1]
        dots = [points(c)[0] for c in cells if c.dim == 0]
        if faces:
            ax.add_collection(PolyCollection(faces, facecolor=_FACE, edgecolor="none"))
        if edges:
            ax.add_collection(LineCollection(edges, colors=_EDGE, linewidths=1))
        if dots:
            ax.scatter([p[0] for p in dots], [p[1] for p in dots], s=6, color=_EDGE, zorder=2)

    # The tight cycles numbered over all dimensions, as gen_k is: tight_k has gen_k's dimension.
    tight = None
    if result.tight is not None:
        tight = [t for cycles in result.tight for t in cycles]
    handles = []
    for order, (k, g) in enumerate(picked):
        colour = COLOURS[k % len(COLOURS)]
        # Cycles often share edges: each later one is drawn narrower on top, so all stay visible.
        width = max(6.0 - 1.5 * order, 1.5) if n == 2 else max(4.5 - 0.75 * order, 2.0)
        if tight is None:
            cycle = result.incl(g)
            label = "gen_%d (dim %d): %s" % (k, g.dim, g)
        else:
            cycle, classes = tight[k]
            label = "tight_%d (dim %d) -> %s" % (
                k, g.dim, " + ".join("gen_%d" % j for j in classes))
        shapes = [points(c) for c in cycle if c.dim == g.dim]
        if n == 3:
            # Lower dimensions on top: a cavity's faces would hide the loops and points in them.
            if g.dim == 2:
                ax.add_collection3d(Poly3DCollection(shapes, facecolor=colour, edgecolor=colour,
                                                     linewidths=0.4, alpha=0.3, zorder=2))
            elif g.dim == 1:
                ax.add_collection3d(Line3DCollection(shapes, colors=colour, linewidths=width,
                                                     capstyle="round", zorder=3))
            else:
                ax.scatter(*zip(*[s[0] for s in shapes]), s=80, color=colour, depthshade=False,
                           zorder=4)
        else:
            if g.dim == 2:
                ax.add_collection(PolyCollection(shapes, facecolor=colour, edgecolor=colour,
                                                 zorder=3))
            elif g.dim == 1:
                ax.add_collection(LineCollection(shapes, colors=colour, linewidths=width,
                                                 capstyle="round", zorder=4 + order))
            else:
                ax.scatter([s[0][0] for s in shapes], [s[0][1] for s in shapes], s=90,
                           color=colour, zorder=5)
        handles.append(Line2D([], [], color=colour, linewidth=4, label=label))

    everything = [p for c in cells for p in (points(c) or [])]
    if everything:
        for axis in range(n):
            low = min(p[axis] for p in everything)
            high = max(p[axis] for p in everything)
            margin = 0.05 * (high - low) + 0.5
            limits = (low - margin, high + margin)
            (ax.set_xlim, ax.set_ylim, getattr(ax, "set_zlim", None))[axis](*limits)
    for axis, label in enumerate(labels):
        (ax.set_xlabel, ax.set_ylabel, getattr(ax, "set_zlabel", None))[axis](label)
    if n == 2:
        ax.set_aspect("equal")
        if downward:
            ax.invert_yaxis()
    elif everything:
        ax.set_box_aspect([max(p[a] for p in everything) - min(p[a] for p in everything) + 1
                           for a in range(3)])
    if handles:
        _legend(ax, handles)
    return ax
