#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into a folder, one subfolder per target.

The cell files are the shipped examples and the input files of the transcript cases, sorted by
cell type (the program of a case tells it), and all of them for the JSON writer, whose texts may
hold any byte; the command lines are the argument sets of the
cases, each as its words separated by zero bytes behind one byte that chooses the shape of main
function (1 for the A-W programs, 0 for the homology programs).

    seeds.py OUTDIR
"""

import glob
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "transcripts"))
import run_case  # noqa: E402  (the case format is defined there)

CUBICAL = {"gvf_cubical", "aw_cubical_subdivision", "aw_cubical_serre"}
AW = {"aw_cubical_subdivision", "aw_cubical_serre", "aw_simplicial"}
TARGETS = {
    "cubical": ["cubecell_fuzz", "complex_cubical_fuzz", "homology_cubical_fuzz",
                "reduce_cubical_fuzz", "json_fuzz"],
    "simplicial": ["simplex_fuzz", "complex_simplicial_fuzz", "homology_simplicial_fuzz",
                   "reduce_simplicial_fuzz", "json_fuzz"],
}


def write(outdir, target, data):
    folder = os.path.join(outdir, target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    outdir = sys.argv[1]
    for kind, ending in (("cubical", "*.cub"), ("simplicial", "*.sim")):
        for path in glob.glob(os.path.join(ROOT, "examples", ending)):
            with open(path, "rb") as f:
                data = f.read()
            for target in TARGETS[kind]:
                write(outdir, target, data)
    cases = glob.glob(os.path.join(ROOT, "tests", "transcripts", "cases", "**", "*.case"),
                      recursive=True)
    for path in sorted(cases):
        case = run_case.parse_case(path)
        kind = "cubical" if case["program"] in CUBICAL else "simplicial"
        for entry in case["inputs"]:
            if entry[1] is None:
                continue  # a shipped example, seeded above
            for target in TARGETS[kind]:
                write(outdir, target, entry[1].encode("utf-8"))
        shape = b"\x01" if case["program"] in AW else b"\x00"
        for args in case["argsets"]:
            write(outdir, "arguments_fuzz", shape + b"\x00".join(a.encode("utf-8") for a in args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
