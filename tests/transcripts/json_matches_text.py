#!/usr/bin/env python3
"""The --json document says what the text output says.

Each program runs on a shipped example with every printing and checking switch and --json; the
document is parsed with the json module and checked against the printed lines: the cell counts,
the generators in gen_ order with their dimensions and coordinates, the Betti numbers from 0 to
the dimension of the input's cells, every printed map line by line (as texts and as
coordinates), every verification line, and each A-W decomposition, its pairs of generator indices
named back to the cells of the printed line.

    json_matches_text.py --bindir BINDIR --examples DIR --scratch DIR
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

RUNS = [
    ("gvf_simplicial", "torus.sim", ["-dpi", "-dincl", "-dphi", "--verify"]),
    ("gvf_cubical", "torus.cub", ["-a", "1", "-dpi", "-dincl", "-dphi", "--verify"]),
    ("gvf_simplicial", "sphere.sim", ["-a", "3", "-dincl"]),
    ("aw_simplicial", "torus.sim", ["--verify"]),
    ("aw_simplicial", "projective.sim", []),
    ("aw_cubical_serre", "torus.cub", ["--verify"]),
    ("aw_cubical_subdivision", "torus4d.cub", ["--verify"]),
    # A solid box: its Betti numbers run past the one generator's dimension, to 3.
    ("gvf_cubical", "box.cub", ["--reduce", "-dpi", "-dincl", "--verify"]),
]
TITLES = {"The projection map pi:": "pi", "The inclusion map incl:": "incl",
          "The homology gradient vector field phi:": "phi"}


def expected(lines):
    """What the printed lines say, in the shape of the document."""
    said = {"maps": {}, "generators": [], "verification": [], "decompositions": []}
    current = None
    for line in lines:
        m = re.match(r"Reading '.*'\.\.\. (\d+) cells read\.$", line)
        if m:
            said["read"] = int(m.group(1))
        m = re.match(r"Adding boundaries\.\.\. (\d+) cells total\.$", line)
        if m:
            said["total"] = int(m.group(1))
        if line in TITLES:
            current = said["maps"].setdefault(TITLES[line], [])
            continue
        if current is not None and " -> " in line:
            cell, image = line.split(" -> ")
            current.append([cell, image.split("+")])
            continue
        current = None
        m = re.match(r"gen_(\d+): (.*)$", line)
        if m:
            assert int(m.group(1)) == len(said["generators"]), line
            said["generators"].append(m.group(2))
        m = re.match(r"Verified: '(.*)'\.$", line) or re.match(r"Verified: (bd AW .*)\.$", line)
        if m:
            said["verification"].append([m.group(1), True])
        if line.startswith("Failed to verify"):
            said["verification"].append([line, False])
        m = re.match(r"A-W decomp of (.*?): (.*)$", line)
        if m:
            products = [p.split(" x ") for p in m.group(2).split(" + ")] if m.group(2) else []
            said["decompositions"].append([m.group(1), products])
    return said


def dimension(cell):
    if cell.startswith("("):
        return cell.count(",")
    return sum(1 for a in re.findall(r"\[([^\]]*)\]", cell) if "," in a and len(set(a.split(","))) == 2)


def coordinates(cell):
    """A cell's coordinates from its text: a simplex's vertices, a cubical cell's interval ends
    in pairs."""
    if cell.startswith("("):
        return [int(v) for v in cell[1:-1].split(",")]
    ends = [[int(e) for e in a.split(",")] for a in re.findall(r"\[([^\]]*)\]", cell)]
    return [e if len(e) == 2 else e * 2 for e in ends]


def input_dimension(path):
    """The highest dimension among the cells of an example (full cubes in parentheses: one per
    coordinate)."""
    with open(path, encoding="utf-8") as f:
        text = re.sub(r";[^\n]*", "", f.read())
    cubical = path.endswith(".cub")
    top = -1
    for item in text.split():
        top = max(top, item.count(",") + 1 if cubical and item.startswith("(") else dimension(item))
    return top


def check(program, example, switches, options):
    work = os.path.join(options.scratch, program + "_" + example.replace(".", "_"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(os.path.join(options.examples, example), work)
    run = subprocess.run([os.path.join(os.path.abspath(options.bindir), program)] + switches +
                         ["--json", "out.json", example], cwd=work, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    problems = []
    if run.returncode != 0:
        problems.append("status %d" % run.returncode)
    with open(os.path.join(work, "out.json"), encoding="utf-8") as f:
        doc = json.load(f)
    said = expected(run.stdout.split("\n"))
    gens = said["generators"]

    def same(what, got, want):
        if got != want:
            problems.append("%s: the document has %r, the text %r" % (what, got, want))

    same("program", doc["program"], program)
    same("input", doc["input"], example)
    same("algorithm", doc["algorithm"], int(switches[switches.index("-a") + 1]) if "-a" in switches else 2)
    same("error", doc["error"], None)
    same("cells", doc["cells"], {"read": said["read"], "total": said["total"]})
    same("generators", [g["cell"] for g in doc["generators"]], gens)
    same("indices", [g["index"] for g in doc["generators"]], list(range(len(gens))))
    same("dimensions", [g["dimension"] for g in doc["generators"]], [dimension(g) for g in gens])
    same("coordinates", [g["coordinates"] for g in doc["generators"]],
         [coordinates(g) for g in gens])
    betti = [0] * (input_dimension(os.path.join(options.examples, example)) + 1)
    for g in gens:
        betti[dimension(g)] += 1
    same("betti", doc["betti"], betti)
    same("maps", doc["maps"], said["maps"])
    same("map coordinates", doc["mapcoordinates"],
         {m: [[coordinates(c), [coordinates(x) for x in image]] for c, image in entries]
          for m, entries in said["maps"].items()})
    if "--verify" in switches:
        same("verification", [[c["identity"], c["holds"]] for c in doc["verification"]],
             said["verification"])
    else:
        same("verification", doc["verification"], None)
    if program.startswith("aw_"):
        named = [[gens[d["generator"]], [[gens[i], gens[j]] for i, j in d["products"]]]
                 for d in doc["decompositions"]]
        same("decompositions", named, said["decompositions"])
        if not said["decompositions"]:
            problems.append("the text shows no decomposition to compare")
    else:
        same("decompositions", "decompositions" in doc, False)
    if not gens:
        problems.append("the text shows no generators to compare")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--scratch", required=True)
    options = parser.parse_args()
    failed = False
    for program, example, switches in RUNS:
        problems = check(program, example, switches, options)
        print("%s %s %s: %s" % (program, " ".join(switches), example,
                                "ok" if not problems else "FAILED"))
        for p in problems:
            print("  " + p)
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
