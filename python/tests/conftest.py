"""Shared helpers: where the programs and the examples are, and a parser of the programs'
output, so that the module's results can be compared with what the programs print."""

import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("QUARN_SOURCE", pathlib.Path(__file__).parents[2]))
EXAMPLES = SOURCE / "examples"
BIN = pathlib.Path(os.environ.get("QUARN_BIN", SOURCE / "build" / "release" / "bin"))


def program(name):
    path = BIN / name
    if not path.exists():
        pytest.skip("program %s not built" % path)
    return str(path)


def run(name, *args):
    """The standard output of one program run, as lines (the progress indicator removed)."""
    done = subprocess.run([program(name), *map(str, args)], capture_output=True, text=True,
                          timeout=120)
    return [line.rsplit("\r", 1)[-1] for line in done.stdout.split("\n")]


def transcript(lines):
    """The parts of a program's output: generators, maps, verification lines, decompositions and
    the error text."""
    out = {"gens": [], "maps": {}, "verified": [], "decomp": [], "error": None}
    titles = {"The projection map pi:": "pi", "The inclusion map incl:": "incl",
              "The homology gradient vector field phi:": "phi"}
    current = None
    for line in lines:
        if line in titles:
            current = titles[line]
            out["maps"][current] = []
            continue
        if current and " -> " in line:
            cell, image = line.split(" -> ")
            out["maps"][current].append((cell, image.split("+")))
            continue
        current = None
        if line.startswith("gen_"):
            out["gens"].append(line.split(": ", 1)[1])
        elif line.startswith("Verified: '") or line.startswith("Failed to verify that '"):
            out["verified"].append(line.startswith("Verified"))
        elif line.startswith("A-W decomp of "):
            head, pairs = line[len("A-W decomp of "):].split(": ", 1)
            out["decomp"].append(
                (head, [tuple(p.split(" x ")) for p in pairs.split(" + ")] if pairs else []))
        elif "ERROR: " in line:  # after the reading line's "... " when reading fails
            out["error"] = line.split("ERROR: ", 1)[1]
    return out


def texts(cells):
    return [str(c) for c in cells]


def textdim(text):
    """The dimension of a cell from its printed text: the intervals with two ends of a cubical
    cell, or the vertices of a simplex less one."""
    if text.startswith("["):
        return sum("," in interval for interval in text.split("x"))
    return text.count(",")
