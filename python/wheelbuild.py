"""The build backend of pyproject.toml: builds the module through CMake and packs it as a wheel.

`python3 -m pip install --no-build-isolation .` calls it. It configures the project for the
interpreter that runs it (tests and benchmarks off), builds the compiled part alone, and packs
the package folder that the build assembles, with the quarn-plot script. Everything it needs is
the standard library, CMake and a C++ compiler, so it works offline. The build folder is
build/wheel under the source (reused by the next build), or the config setting build-dir.
"""

import base64
import csv
import hashlib
import io
import os
import pathlib
import re
import subprocess
import sys
import sysconfig
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parents[1]
NAME = "quarn"
SUMMARY = "Homology gradient vector fields and A-W decompositions over Z_2"


def _version():
    """The project's version from CMakeLists.txt, in its normal form ("0.01" is "0.1")."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*quarn\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("no project version in CMakeLists.txt")
    return ".".join(str(int(part)) for part in found.group(1).split("."))


def _tag():
    """The wheel's tag for this interpreter: its own ABI and platform."""
    interpreter = "cp%d%d" % sys.version_info[:2]
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return "%s-%s-%s" % (interpreter, interpreter, platform)


def _metadata():
    return ("Metadata-Version: 2.1\nName: %s\nVersion: %s\nSummary: %s\nLicense: MIT\n"
            "Requires-Python: >=3.8\nRequires-Dist: numpy\n" % (NAME, _version(), SUMMARY))


def _wheelfile():
    return ("Wheel-Version: 1.0\nGenerator: quarn wheelbuild\nRoot-Is-Purelib: false\n"
            "Tag: %s\n" % _tag())


def _distinfo():
    return "%s-%s.dist-info" % (NAME, _version())


def get_requires_for_build_wheel(config_settings=None):
    """Nothing beyond the standard library (CMake and the compiler are no Python packages)."""
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    """Writes the .dist-info folder without building, so that pip resolves first."""
    folder = pathlib.Path(metadata_directory) / _distinfo()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata())
    (folder / "WHEEL").write_text(_wheelfile())
    return folder.name


def _build(config_settings):
    """Configures and builds the compiled part; returns the package folder of the build."""
    setting = (config_settings or {}).get("build-dir")
    build = pathlib.Path(setting) if setting else SOURCE / "build" / "wheel"
    configure = ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 "-DQUARN_TESTS=OFF", "-DQUARN_BENCH=OFF", "-DQUARN_PYTHON=ON",
                 "-DQUARN_PYTHON_EXECUTABLE=" + sys.executable]
    # pip shows the output of a build that fails; the compiler's lines go to its log.
    subprocess.run(configure, check=True, stdout=sys.stderr)
    jobs = str(min(4, os.cpu_count() or 1))
    subprocess.run(["cmake", "--build", str(build), "--target", "_quarn", "-j", jobs],
                   check=True, stdout=sys.stderr)
    package = build / "python" / NAME
    if not any(package.glob("_quarn*")):
        raise RuntimeError("the build made no compiled module in %s: is pybind11 installed? "
                           "(Debian: pybind11-dev python3-pybind11)" % package)
    return package


def _record(entries):
    """RECORD: every file with its hash and size, and RECORD itself without them."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    for name, data in entries:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        writer.writerow([name, "sha256=" + digest, len(data)])
    writer.writerow([_distinfo() + "/RECORD", "", ""])
    return out.getvalue().encode()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    """Builds the wheel: the package folder, the quarn-plot script and the .dist-info."""
    package = _build(config_settings)
    entries = []
    for path in sorted(package.iterdir()):
        if path.is_file() and (path.suffix == ".py" or path.name.startswith("_quarn")):
            entries.append(("%s/%s" % (NAME, path.name), path.read_bytes()))
    script = (SOURCE / "python" / "quarn-plot").read_text()
    # pip replaces "#!python" with the interpreter it installs for.
    script = re.sub(r"\A#![^\n]*", "#!python", script)
    data = "%s-%s.data" % (NAME, _version())
    entries.append(("%s/scripts/quarn-plot" % data, script.encode()))
    entries.append((_distinfo() + "/METADATA", _metadata().encode()))
    entries.append((_distinfo() + "/WHEEL", _wheelfile().encode()))
    name = "%s-%s-%s.whl" % (NAME, _version(), _tag())
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for entry, content in entries:
            info = zipfile.ZipInfo(entry, date_time=(2020, 1, 1, 0, 0, 0))
            executable = entry.endswith("quarn-plot") or "_quarn" in entry
            # A regular file's mode: pip makes a script executable only if its mode says so.
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, content)
        wheel.writestr(_distinfo() + "/RECORD", _record(entries))
    return name
