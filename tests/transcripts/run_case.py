#!/usr/bin/env python3
"""Runs one end-to-end transcript case and compares what the program printed and wrote.

A case is a plain text file of sections, each opened by a line that starts with "=== ":

    === program gvf_simplicial        the program to run (from --bindir)
    === args -a 1 cells.txt           its arguments, split like a shell does (optional); several
                                      args sections run the program once for each, and every run
                                      must give the same expected results
    === input cells.txt               a file created in the scratch folder before the run;
    (0,1)                             its text is the lines up to the next section
    === input cells.txt noeol         the same, without the final line break
    === example torus.sim             a shipped example copied into the scratch folder
    === dir sub                       a folder created in the scratch folder
    === stdin cells.txt               the run reads this input (or example) file as its standard
                                      input (otherwise the standard input is empty)
    === stdout                        the expected standard output
    === stderr                        the expected standard error (empty if the section is absent)
    === exit 255                      the expected exit status (0 if absent)
    === output out.txt                the expected text of a file the run writes
    === timeout 120                   seconds before the run counts as hung (default 60)
    === closed stdout                 the run starts with its standard output closed (the stdout
                                      section then expects nothing)

Lines starting with "#" before the first section are comments. Every file the run leaves in
the scratch folder must be named by an output section, so a stray log file fails the case, and
every input file must still hold its bytes afterwards, so a run that overwrites its input fails.

Before comparing, the time figures are masked: every stopwatch text ("0.00 sec (0.000 min)",
with an " out of ..." part) becomes <time>, the date after "Start time: " becomes <date>, and
"Aborted after" lines, which appear only when a run happened to take more than a second, are
dropped. Carriage returns and backspaces are shown as \\r and \\b, a backslash as \\\\, and a
text that does not end with a line break gets a last line "\\ no newline at end".
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys

TIME = re.compile(
    r"\d+(?:\.\d+)? sec \(\d+\.\d+ (?:min|hours)\)"
    r"(?: out of \d+ sec \(\d+\.\d+ (?:min|hours)\))?"
)
START = re.compile(r"(Start time: ).*$", re.MULTILINE)
ABORTED = re.compile(r"^Aborted after <time>\.\n", re.MULTILINE)


def parse_case(path):
    case = {"argsets": [], "inputs": [], "dirs": [], "outputs": {}, "exit": 0,
            "stderr": "", "stdout": None, "timeout": 60, "stdin": None,
            "closed": False}
    current = None
    body = []

    def close():
        if current is None:
            return
        kind, arg = current
        text = "".join(line + "\n" for line in body)
        if kind == "input":
            name, _, flag = arg.partition(" ")
            if flag.strip() == "noeol" and text.endswith("\n"):
                text = text[:-1]
            case["inputs"].append((name, text))
        elif kind == "stdout":
            case["stdout"] = text
        elif kind == "stderr":
            case["stderr"] = text
        elif kind == "output":
            case["outputs"][arg] = text
        elif body and any(line.strip() for line in body):
            raise SystemExit(f"{path}: section '{kind}' takes no text")

    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        if line.startswith("=== "):
            close()
            kind, _, arg = line[4:].partition(" ")
            arg = arg.strip()
            current, body = (kind, arg), []
            if kind == "program":
                case["program"] = arg
            elif kind == "args":
                case["argsets"].append(shlex.split(arg))
            elif kind == "example":
                case["inputs"].append((os.path.basename(arg), None, arg))
            elif kind == "dir":
                case["dirs"].append(arg)
            elif kind == "stdin":
                case["stdin"] = arg
            elif kind == "exit":
                case["exit"] = int(arg)
            elif kind == "timeout":
                case["timeout"] = float(arg)
            elif kind == "closed" and arg == "stdout":
                case["closed"] = True
            elif kind not in ("input", "stdout", "stderr", "output", "closed"):
                raise SystemExit(f"{path}: unknown section '{kind}'")
        elif current is None:
            if line.strip() and not line.startswith("#"):
                raise SystemExit(f"{path}: text before the first section: {line!r}")
        else:
            body.append(line)
    close()
    if "program" not in case or case["stdout"] is None:
        raise SystemExit(f"{path}: a case needs a program and a stdout section")
    if not case["argsets"]:
        case["argsets"].append([])
    return case


def shown(data):
    text = data.decode("utf-8", errors="backslashreplace")
    text = TIME.sub("<time>", text)
    text = START.sub(r"\1<date>", text)
    text = ABORTED.sub("", text)
    text = text.replace("\\", "\\\\").replace("\r", "\\r").replace("\b", "\\b")
    if text and not text.endswith("\n"):
        text += "\n\\ no newline at end\n"
    return text


def compare(what, expected, actual):
    if expected == actual:
        return True
    print(f"--- {what} differs (expected, then actual):")
    sys.stdout.writelines(difflib.unified_diff(
        expected.splitlines(keepends=True), actual.splitlines(keepends=True),
        "expected", "actual"))
    print()
    return False


def prepare(case, scratch, examples):
    """Creates the scratch folder afresh with the case's inputs; returns their names and bytes."""
    if os.path.isdir(scratch):
        for name in os.listdir(scratch):  # an earlier run may have left unreadable files
            full = os.path.join(scratch, name)
            if not os.path.islink(full):
                os.chmod(full, 0o700)
        shutil.rmtree(scratch)
    os.makedirs(scratch)
    given = {}
    for entry in case["inputs"]:
        name = entry[0]
        if entry[1] is None:
            shutil.copyfile(os.path.join(os.path.abspath(examples), entry[2]), os.path.join(scratch, name))
        else:
            with open(os.path.join(scratch, name), "w", encoding="utf-8", newline="") as f:
                f.write(entry[1])
        with open(os.path.join(scratch, name), "rb") as f:
            given[name] = f.read()
    for name in case["dirs"]:
        os.makedirs(os.path.join(scratch, name), exist_ok=True)
        given[name] = None
    return given


def check(case, args, options):
    """Runs the program once with args; prints what differs and returns whether all matched."""
    scratch = options.scratch
    given = prepare(case, scratch, options.examples)
    program = os.path.join(os.path.abspath(options.bindir), case["program"])
    stdin = subprocess.DEVNULL
    if case["stdin"] is not None:
        stdin = open(os.path.join(scratch, case["stdin"]), "rb")
    try:
        run = subprocess.run([case["program"]] + args, executable=program, cwd=scratch,
                             stdin=stdin, capture_output=True, timeout=case["timeout"],
                             preexec_fn=(lambda: os.close(1)) if case["closed"] else None)
    except subprocess.TimeoutExpired:
        print(f"the run did not end within {case['timeout']} seconds")
        return False
    finally:
        if stdin is not subprocess.DEVNULL:
            stdin.close()

    ok = compare("standard output", case["stdout"], shown(run.stdout))
    ok = compare("standard error", case["stderr"], shown(run.stderr)) and ok
    if run.returncode != case["exit"]:
        print(f"--- exit status: expected {case['exit']}, got {run.returncode}")
        ok = False
    for name, expected in case["outputs"].items():
        full = os.path.join(scratch, name)
        if not os.path.isfile(full):
            print(f"--- the run wrote no file {name}")
            ok = False
            continue
        with open(full, "rb") as f:
            ok = compare(f"file {name}", expected, shown(f.read())) and ok
    for name in sorted(os.listdir(scratch)):
        if name not in given and name not in case["outputs"]:
            print(f"--- the run wrote a file that the case does not expect: {name}")
            ok = False
    for name, data in given.items():
        if data is None or name in case["outputs"]:
            continue
        full = os.path.join(scratch, name)
        if not os.path.isfile(full):
            print(f"--- the run removed its input {name}")
            ok = False
            continue
        with open(full, "rb") as f:
            if f.read() != data:
                print(f"--- the run changed its input {name}")
                ok = False
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("case")
    options = parser.parse_args()
    case = parse_case(options.case)
    ok = True
    for args in case["argsets"]:
        if not check(case, args, options):
            print(f"=== failed: {case['program']} {' '.join(shlex.quote(a) for a in args)}")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
