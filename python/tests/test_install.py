"""The module installed: by cmake --install where the plain interpreter finds it (~/.local in a
scratch HOME, /usr/local in a scratch root), quarn-plot without PYTHONPATH, pip in a virtual
environment, and an import by the wrong interpreter that names the right one."""

import os
import pathlib
import shlex
import shutil
import subprocess
import sys

import pytest

from conftest import EXAMPLES, SOURCE

BUILD = pathlib.Path(os.environ.get("QUARN_BUILD", SOURCE / "build" / "release"))
PYTHON = os.environ.get("QUARN_PYTHON", sys.executable)
IMPORT = "import quarn; print(quarn.__file__, quarn.homology(quarn.read(%r)).betti)" % str(
    EXAMPLES / "torus.cub")


def plain_env(**extra):
    """The environment of a user's shell: no PYTHONPATH, nothing of the build."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "QUARN_"))}
    env.update(MPLBACKEND="Agg", **extra)
    return env


def run(command, cwd, env, timeout=300):
    done = subprocess.run([str(c) for c in command], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=timeout)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def install(prefix, env):
    return run(["cmake", "--install", BUILD, "--component", "python", "--prefix", prefix],
               cwd=BUILD, env=env)


def plots(script, cwd, env):
    """quarn-plot draws the torus to a PNG."""
    picture = pathlib.Path(cwd) / "torus.png"
    run([script, EXAMPLES / "torus.cub", "-o", picture], cwd=cwd, env=env)
    assert picture.stat().st_size > 1000


def test_user_prefix_in_a_scratch_home(tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    env = plain_env(HOME=str(home))
    install(home / ".local", env)
    printed = run([PYTHON, "-c", IMPORT], cwd=tmp_path, env=env)
    assert printed.startswith(str(home / ".local" / "lib")) and printed.endswith("[1, 2, 1]\n")
    assert "site-packages" in printed
    plots(home / ".local" / "bin" / "quarn-plot", tmp_path, env)


def test_usr_local_in_a_scratch_root(tmp_path):
    # The scratch root's /usr/local is mounted over the real one in a mount namespace of its own,
    # so that the plain interpreter searches it as it would search /usr/local.
    probe = subprocess.run(["unshare", "-m", "mount", "--bind", str(tmp_path), "/mnt"],
                           capture_output=True)
    if probe.returncode != 0:
        pytest.skip("no mount namespace here (unshare -m needs root)")
    root = tmp_path / "root"
    install("/usr/local", plain_env(DESTDIR=str(root)))
    local = root / "usr" / "local"
    assert list(local.glob("lib/python3*/dist-packages/quarn/_quarn*"))
    script = " && ".join(shlex.join(map(str, c)) for c in (
        ["mount", "--bind", local, "/usr/local"], ["cd", tmp_path], [PYTHON, "-c", IMPORT],
        ["/usr/local/bin/quarn-plot", EXAMPLES / "torus.cub", "-o", tmp_path / "torus.png"]))
    printed = run(["unshare", "-m", "sh", "-c", script], cwd=tmp_path, env=plain_env())
    assert printed.startswith("/usr/local/lib/python3") and "[1, 2, 1]" in printed
    assert (tmp_path / "torus.png").stat().st_size > 1000


def test_quarn_plot_of_any_prefix_runs_without_pythonpath(tmp_path):
    prefix = tmp_path / "opt"
    install(prefix, plain_env(HOME=str(tmp_path)))
    plots(prefix / "bin" / "quarn-plot", tmp_path, plain_env(HOME=str(tmp_path)))


def test_pip_install_in_a_virtual_environment(tmp_path):
    venv = tmp_path / "venv"
    env = plain_env(HOME=str(tmp_path))
    run([PYTHON, "-m", "venv", "--system-site-packages", venv], cwd=tmp_path, env=env)
    python = venv / "bin" / "python3"
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         "--config-settings", "build-dir=%s" % (tmp_path / "build"), SOURCE], cwd=tmp_path,
        env=env, timeout=900)
    printed = run([python, "-c", IMPORT], cwd=tmp_path, env=env)
    assert printed.startswith(str(venv)) and printed.endswith("[1, 2, 1]\n")
    plots(venv / "bin" / "quarn-plot", tmp_path, env)


def test_another_interpreter_is_told_which_one_the_module_is_for(tmp_path):
    # The compiled part of another Python version: the file name this interpreter does not load.
    package = tmp_path / "quarn"
    shutil.copytree(BUILD / "python" / "quarn", package)
    (compiled,) = package.glob("_quarn*")
    compiled.rename(package / "_quarn.cpython-39-x86_64-linux-gnu.so")
    done = subprocess.run([PYTHON, "-c", "import quarn"], cwd=tmp_path, capture_output=True,
                          text=True, env=plain_env(PYTHONPATH=str(tmp_path)), timeout=60)
    assert done.returncode == 1
    last = done.stderr.strip().splitlines()[-1]
    assert "circular import" not in done.stderr
    built = "%d.%d" % sys.version_info[:2]
    assert last.startswith("ImportError: quarn was built for %s (Python %s) and does not load in "
                           % (PYTHON, built)), last
