#!/usr/bin/python3
"""The voxel image series: our grid reduction beside the peers, on the same .npy files, in one run.

    /usr/bin/python3 bench/voxels.py [--build build/release] [--dir /tmp/voxels] [--sides 128,256]
        [--sets random0.3,random0.6,random0.9,smooth] [--growth 64,128,256,512]
        [--growth-sets random0.6,smooth] [--peers phat,gudhi,ripser] [--timeout 600] [--seed 1]
        [--memory GB] [--gvf LABEL=BINDIR ...]

Each set is written once by bench/gen/voxels_npy.py (kept in --dir; "randomP" is the random set
at probability P, "smooth" the thresholded Gaussian field at its defaults) and then, one program
after the other, run under /usr/bin/time: build/.../bench/grid_bench --image FILE (the collapses,
the Morse complex, the coreductions and algorithm 2), PHAT's pipeline (bench/peer/phat_betti, on
the text of full cubes that grid_bench --write makes of the file), GUDHI (gudhi_betti.py, on the
.npy) and CubicalRipser (cubicalripser_betti.py, built by bench/peer/cubicalripser.sh). A run
past --timeout is recorded as such, and a peer that timed out on a set is not run on the larger
sides of that set; --memory caps the address space of each run (a shared machine). The Betti numbers of every program that finished are compared with each other
and the Euler characteristic with the one counted here from the image alone (numpy, plane by
plane); a disagreement is printed and makes the exit status 1.

With --gvf, "ours" is instead gvf_cubical --reduce --threads 1 of each BINDIR (a build's
bin/, e.g. a baseline's beside this one's), one column and one ratio to the best peer per LABEL,
its Betti numbers counted from the generators it prints.

Prints two Markdown tables: the sets of --sides (time, peak memory, our time over the best
peer's) and the growth table of --growth-sets over --growth (time and bytes a place for us, the
best peer's time beside). The machine's load (uptime) is printed before each table. Needs NumPy
for the system's Python (Debian: python3-numpy), hence /usr/bin/python3.
"""

import argparse
import os
import re
import resource
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SYSTEM_PYTHON = "/usr/bin/python3"


def uptime():
    try:
        return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()
    except OSError:
        return "(uptime not available)"


def makeset(directory, name, side, seed):
    """The .npy file of set `name` at `side`, written if missing."""
    path = os.path.join(directory, "%s_%d_%d.npy" % (name, side, seed))
    if os.path.exists(path):
        return path
    generator = os.path.join(HERE, "gen", "voxels_npy.py")
    if name == "smooth":
        arguments = ["smooth", str(side), str(seed)]
    else:
        arguments = ["random", str(side), name[len("random"):], str(seed)]
    with open(path + ".part", "wb") as out:
        subprocess.run([SYSTEM_PYTHON, generator] + arguments, stdout=out, check=True)
    os.replace(path + ".part", path)
    return path


def euler(path):
    """The Euler characteristic of the closure of the present voxels of a 3-D .npy image.

    A cell of the closure is present where a present voxel contains it; along axis 0 the cells
    lie over a voxel plane (odd coordinate: that plane) or between two (even: their union), and so
    on down the axes, so the count is an alternating sum of the planes' own 2-D sums."""
    import numpy

    image = numpy.load(path, mmap_mode="r")
    if image.ndim != 3:
        return None

    def chi1(a):  # rows along the last axis: points minus edges
        padded = numpy.zeros(a.shape[:-1] + (a.shape[-1] + 1,), dtype=bool)
        padded[..., 1:] |= a
        padded[..., :-1] |= a
        return int(padded.sum()) - int(a.sum())

    def chi2(a):
        between = numpy.zeros((a.shape[0] + 1,) + a.shape[1:], dtype=bool)
        between[1:] |= a
        between[:-1] |= a
        return chi1(between) - chi1(a)

    total = 0
    previous = numpy.zeros(image.shape[1:], dtype=bool)
    for z in range(image.shape[0] + 1):
        plane = numpy.asarray(image[z]) != 0 if z < image.shape[0] else numpy.zeros_like(previous)
        total += chi2(previous | plane)
        if z < image.shape[0]:
            total -= chi2(plane)
        previous = plane
    return total


LIMIT = [0]  # bytes of address space a run may take (0: no limit)


def limited():
    if LIMIT[0]:
        resource.setrlimit(resource.RLIMIT_AS, (LIMIT[0], LIMIT[0]))


def timed(command, timeout):
    """(seconds, peak MB, stdout) of a run under /usr/bin/time, or (None, None, reason)."""
    # A session of its own, so that a time-out ends the program under /usr/bin/time too (and
    # what it started), not /usr/bin/time alone.
    run = subprocess.Popen(["/usr/bin/time", "-f", "TIME %e %M"] + command,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           preexec_fn=limited, start_new_session=True)
    try:
        stdout, stderr = run.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        return None, None, "timed out after %d s" % timeout
    done = subprocess.CompletedProcess(command, run.returncode, stdout, stderr)
    found = re.findall(r"TIME ([0-9.]+) ([0-9]+)", done.stderr)
    if done.returncode != 0 or not found:
        tail = (done.stdout + done.stderr).strip().splitlines()[-1:] or ["no output"]
        return None, None, "failed (status %d: %s)" % (done.returncode, tail[0][:120])
    wall, kilobytes = found[-1]
    return float(wall), int(kilobytes) / 1024.0, done.stdout


def betti(program, output):
    """The Betti numbers b0 .. b3 a program printed, trailing ones padded with 0."""
    if program.startswith("gvf:"):
        # One "gen_N: [a]x[b,c]x..." line per generator; its dimension is the number of intervals.
        cells = re.findall(r"^gen_\d+: (\S+)$", output, re.M)
        if not cells and "Homology representants" not in output:
            return None
        numbers = [0] * 4
        for c in cells:
            numbers[min(c.count(","), 3)] += 1
        return tuple(numbers)
    if program == "grid":
        found = re.search(r"^betti:((?: \d+)+)$", output, re.M)
        numbers = found.group(1).split() if found else None
    else:
        found = re.search(r"^Betti numbers by dimension: ([\d, ]+)$", output, re.M)
        numbers = found.group(1).replace(",", " ").split() if found else None
    if numbers is None:
        return None
    numbers = [int(b) for b in numbers] + [0] * 4
    return tuple(numbers[:4])


def runset(options, name, side, given_up):
    """Runs every program on one set; returns {program: (seconds, MB, betti or reason)}."""
    path = makeset(options.dir, name, side, options.seed)
    bench = os.path.join(options.build, "bench")
    results = {}
    if options.gvf:
        for label, bindir in options.gvf:
            seconds, megabytes, out = timed(
                [os.path.join(bindir, "gvf_cubical"), "--reduce", "--threads", "1", path],
                options.timeout)
            program = "gvf:" + label
            results[program] = (seconds, megabytes,
                                betti(program, out) if seconds is not None else out)
    else:
        seconds, megabytes, out = timed([os.path.join(bench, "grid_bench"), "--image", path],
                                        options.timeout)
        results["grid"] = (seconds, megabytes, betti("grid", out) if seconds is not None else out)
    places = (2 * side + 1) ** 3
    commands = {}
    if "phat" in options.peers:
        text = path[:-4] + ".cub"
        if not os.path.exists(text) and (name, "phat") not in given_up:
            subprocess.run([os.path.join(bench, "grid_bench"), "--image", path, "--write", text],
                           check=True, stdout=subprocess.DEVNULL)
        commands["phat"] = [os.path.join(bench, "phat_betti"), text]
    if "gudhi" in options.peers:
        commands["gudhi"] = [SYSTEM_PYTHON, os.path.join(HERE, "peer", "gudhi_betti.py"), path]
    if "ripser" in options.peers and options.ripser:
        commands["ripser"] = [SYSTEM_PYTHON, os.path.join(HERE, "peer", "cubicalripser_betti.py"),
                              path, "--program", options.ripser]
    for peer, command in commands.items():
        if (name, peer) in given_up:
            results[peer] = (None, None, "not run (timed out on a smaller side)")
            continue
        seconds, megabytes, out = timed(command, options.timeout)
        if seconds is None:
            if "timed out" in out:
                given_up.add((name, peer))
            results[peer] = (None, None, out)
        else:
            results[peer] = (seconds, megabytes, betti(peer, out))
    if "phat" in commands and os.path.exists(commands["phat"][1]) and side >= 256:
        os.remove(commands["phat"][1])  # hundreds of MB of text
    chi = euler(path)
    agreed = check(name, side, results, chi)
    return results, places, chi, agreed


def check(name, side, results, chi):
    ok = True
    numbers = {p: r[2] for p, r in results.items() if r[0] is not None and r[2]}
    if len(set(numbers.values())) > 1:
        print("DISAGREE on %s %d: %s" % (name, side, numbers), file=sys.stderr)
        ok = False
    for program, b in numbers.items():
        if chi is not None and b[0] - b[1] + b[2] - b[3] != chi:
            print("EULER on %s %d: %s gives %s, the image %d" % (name, side, program, b, chi),
                  file=sys.stderr)
            ok = False
    for program, r in results.items():
        if r[0] is not None and not r[2]:
            print("NO BETTI NUMBERS from %s on %s %d" % (program, name, side), file=sys.stderr)
            ok = False
    return ok


def cell(result):
    seconds, megabytes, rest = result
    if seconds is None:
        return "%s" % rest, ""
    return "%.2f" % seconds, "%.0f" % megabytes


def bestpeer(results):
    peers = [(r[0], p) for p, r in results.items()
             if p != "grid" and not p.startswith("gvf:") and r[0] is not None]
    return min(peers) if peers else (None, None)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--dir", default="/tmp/voxels")
    parser.add_argument("--sides", default="128,256")
    parser.add_argument("--sets", default="random0.3,random0.6,random0.9,smooth")
    parser.add_argument("--growth", default="64,128,256,512")
    parser.add_argument("--growth-sets", default="random0.6,smooth")
    parser.add_argument("--peers", default="phat,gudhi,ripser")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--memory", type=float, default=12,
                        help="GB of address space a run may take (0: no limit)")
    parser.add_argument("--gvf", action="append", default=[], metavar="LABEL=BINDIR",
                        help="run gvf_cubical --reduce --threads 1 of BINDIR as ours (repeatable)")
    options = parser.parse_args(argv[1:])
    options.gvf = [tuple(g.split("=", 1)) for g in options.gvf]
    if any(len(g) != 2 for g in options.gvf):
        parser.error("--gvf takes LABEL=BINDIR")
    LIMIT[0] = int(options.memory * 2**30)
    options.dir = os.path.abspath(options.dir)
    os.makedirs(options.dir, exist_ok=True)
    options.peers = [p for p in options.peers.split(",") if p]
    options.ripser = None
    if "ripser" in options.peers:
        built = subprocess.run([os.path.join(HERE, "peer", "cubicalripser.sh")],
                               capture_output=True, text=True)
        options.ripser = built.stdout.strip() if built.returncode == 0 else None
        if not options.ripser:
            print("CubicalRipser not built: %s" % built.stderr.strip(), file=sys.stderr)
    sets = [s for s in options.sets.split(",") if s]
    sides = [int(s) for s in options.sides.split(",") if s]
    growthsets = [s for s in options.growth_sets.split(",") if s]
    growth = [int(s) for s in options.growth.split(",") if s]
    peers = [p for p in ("phat", "gudhi", "ripser") if p in options.peers]
    given_up = set()
    everything = {}
    ok = True

    def run(name, side):
        nonlocal ok
        if (name, side) not in everything:
            everything[(name, side)] = runset(options, name, side, given_up)
            ok = ok and everything[(name, side)][3]
        return everything[(name, side)]

    # The smaller sides first, so that a peer's time-out spares it the larger ones.
    order = sorted({(side, name) for side in sides for name in sets} |
                   {(side, name) for side in growth for name in growthsets})
    if sides:
        print("load before the series: %s\n" % uptime())
    for side, name in order:
        run(name, side)

    if sides and options.gvf:
        labels = [label for label, _ in options.gvf]
        print("| set | side | Betti numbers | Euler (image) | " +
              " | ".join("%s s | %s MB" % (l, l) for l in labels) + " | " +
              " | ".join("%s s | %s MB" % (p, p) for p in peers) + " | best peer | " +
              " | ".join("%s/best" % l for l in labels) + " |")
        print("|---|---|---|---|" + "---|---|" * (len(labels) + len(peers)) + "---|" +
              "---|" * len(labels))
        for side in sides:
            for name in sets:
                results, places, chi, _ = everything[(name, side)]
                found = [results["gvf:" + l][2] for l in labels
                         if results["gvf:" + l][0] is not None]
                row = [name, str(side), " ".join(map(str, found[0])) if found else "", str(chi)]
                for l in labels:
                    row += list(cell(results["gvf:" + l]))
                for p in peers:
                    row += list(cell(results.get(p, (None, None, "not run"))))
                best, who = bestpeer(results)
                row.append(who or "")
                for l in labels:
                    ours = results["gvf:" + l]
                    row.append("%.3f" % (ours[0] / best) if best and ours[0] is not None else "")
                print("| " + " | ".join(row) + " |")
        print("\nload after: %s\n" % uptime())
    elif sides:
        print("| set | side | Betti numbers | Euler (image) | ours s | ours MB | B/place | " +
              " | ".join("%s s | %s MB" % (p, p) for p in peers) + " | best peer | ours/best |")
        print("|---|---|---|---|---|---|---|" + "---|---|" * len(peers) + "---|---|")
        for side in sides:
            for name in sets:
                results, places, chi, _ = everything[(name, side)]
                ours = results["grid"]
                row = [name, str(side), " ".join(map(str, ours[2])) if ours[0] is not None else "",
                       str(chi), *cell(ours),
                       "%.2f" % (ours[1] * 1048576 / places) if ours[0] is not None else ""]
                for p in peers:
                    row += list(cell(results.get(p, (None, None, "not run"))))
                best, who = bestpeer(results)
                row += [who or "", "%.3f" % (ours[0] / best) if best and ours[0] is not None else ""]
                print("| " + " | ".join(row) + " |")
        print("\nload after: %s\n" % uptime())
    if growth and options.gvf:
        print("(no growth table with --gvf)")
    elif growth:
        print("| set | side | places | ours s | ours MB | B/place | ns a place | best peer s |"
              " time / previous side |")
        print("|---|---|---|---|---|---|---|---|---|")
        for name in growthsets:
            previous = None
            for side in growth:
                results, places, chi, _ = everything[(name, side)]
                ours = results["grid"]
                best, who = bestpeer(results)
                grows = "%.1f" % (ours[0] / previous) if previous and ours[0] is not None else ""
                print("| %s | %d | %d | %s | %s | %s | %s | %s | %s |" % (
                    name, side, places, *cell(ours),
                    "%.2f" % (ours[1] * 1048576 / places) if ours[0] is not None else "",
                    "%.0f" % (ours[0] * 1e9 / places) if ours[0] is not None else "",
                    "%.2f (%s)" % (best, who) if best else "", grows))
                previous = ours[0]
        print("\nload after: %s" % uptime())
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
