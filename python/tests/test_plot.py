"""Pictures: every generator's cycle shows in its own colour; 3-D and simplicial drawings;
the quarn-plot script."""

import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image
import matplotlib.pyplot as plt
import numpy as np
import pytest

import quarn
from quarn.plotting import COLOURS
from conftest import BIN, EXAMPLES


def two_holes():
    image = np.ones((6, 9), dtype=bool)
    image[1:5, 1:3] = False
    image[2:4, 5:8] = False
    return image


def colour_counts(path, colours):
    pixels = matplotlib.image.imread(str(path))[:, :, :3]
    counts = []
    for colour in colours:
        rgb = np.array(matplotlib.colors.to_rgb(colour))
        counts.append(int((np.abs(pixels - rgb).max(axis=2) < 2 / 255).sum()))
    return counts


def test_plot_shows_each_generator_in_its_colour(tmp_path):
    result = quarn.homology(quarn.CubicalComplex.from_voxels(two_holes()))
    ax = quarn.plot(result)
    labels = [t.get_text() for t in ax.get_legend().get_texts()]
    ax.get_legend().remove()  # its colour samples must not count
    path = tmp_path / "holes.png"
    ax.figure.savefig(path, dpi=80)
    plt.close(ax.figure)
    assert labels == ["gen_%d (dim %d): %s" % (k, g.dim, g)
                      for k, g in enumerate(result.generators)]
    counts = colour_counts(path, COLOURS[:4])
    # The vertex and the two loops show; the fourth colour belongs to no generator.
    assert all(c > 20 for c in counts[:3]), counts
    assert counts[3] < 5, counts
    # The longer loop around the bigger hole draws more pixels than the vertex.
    assert counts[0] < min(counts[1:3])


def test_plot_of_one_generator(tmp_path):
    result = quarn.homology(quarn.CubicalComplex.from_voxels(two_holes()))
    ax = quarn.plot(result, generator=2)
    ax.get_legend().remove()
    path = tmp_path / "one.png"
    ax.figure.savefig(path, dpi=80)
    plt.close(ax.figure)
    counts = colour_counts(path, COLOURS[:2])
    assert counts[0] > 20 and counts[1] < 5, counts  # only gen_2, in the first colour
    ax = quarn.plot(result, generator=[str(result.generators[1]), 0])
    assert len(ax.get_legend().get_texts()) == 2
    plt.close(ax.figure)
    with pytest.raises(IndexError):
        quarn.plot(result, generator=3)
    with pytest.raises(ValueError, match="not a homology generator"):
        quarn.plot(result, generator="[9]x[9]")


def test_plot_in_three_dimensions_and_of_simplices(tmp_path):
    block = np.ones((3, 3, 3), dtype=bool)
    block[1, 1, 1] = False
    result = quarn.homology(quarn.CubicalComplex.from_voxels(block))
    ax = quarn.plot(result)
    assert hasattr(ax, "get_zlim") and len(ax.get_legend().get_texts()) == 2
    ax.figure.savefig(tmp_path / "block.png", dpi=50)
    plt.close(ax.figure)

    circle = quarn.homology(quarn.SimplicialComplex([(0, 1), (1, 2), (0, 2)]))
    with pytest.raises(ValueError, match="needs coords"):
        quarn.plot(circle)
    with pytest.raises(ValueError, match="no point for vertex 2"):
        quarn.plot(circle, coords={0: (0, 0), 1: (1, 0)})
    ax = quarn.plot(circle, coords=[(0, 0), (1, 0), (0, 1)])
    ax.get_legend().remove()
    path = tmp_path / "circle.png"
    ax.figure.savefig(path, dpi=80)
    plt.close(ax.figure)
    assert all(c > 20 for c in colour_counts(path, COLOURS[:2]))

    with pytest.raises(ValueError, match="space dimension 1 to 3"):
        quarn.plot(quarn.homology(quarn.read(EXAMPLES / "torus4d.cub")))


@pytest.mark.parametrize("extension", [".png", ".svg"])
def test_quarn_plot_script(tmp_path, extension):
    script = BIN / "quarn-plot"
    output = tmp_path / ("torus" + extension)
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, str(script), str(EXAMPLES / "torus.cub"), "-o",
                           str(output)], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert output.exists() and output.stat().st_size > 1000
    if extension == ".svg":
        assert "gen_3 (dim 2)" in output.read_text()
    bad = subprocess.run([sys.executable, str(script), str(tmp_path / "none.cub")],
                         capture_output=True, text=True, env=env, timeout=120)
    assert bad.returncode == 1
    assert "quarn-plot: error: Cannot open the file" in bad.stderr
