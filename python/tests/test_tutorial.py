"""docs/python.md runs: its python blocks in order in one namespace, each printing exactly the
text block that follows it in the tutorial."""

import contextlib
import io
import os
import re

from conftest import SOURCE

DOC = SOURCE / "docs" / "python.md"


def blocks():
    """(language, code) of every fenced block, in order."""
    return re.findall(r"^```(\w*)\n(.*?)^```$", DOC.read_text(), flags=re.S | re.M)


def test_every_python_block_of_the_tutorial_runs_and_prints_what_it_shows(tmp_path,
                                                                         monkeypatch):
    monkeypatch.chdir(tmp_path)
    os.symlink(SOURCE / "examples", tmp_path / "examples")
    found = blocks()
    namespace = {"__name__": "tutorial"}
    ran = 0
    for k, (language, code) in enumerate(found):
        if language != "python":
            continue
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            exec(compile(code, "%s block %d" % (DOC.name, k), "exec"), namespace)
        ran += 1
        shown = found[k + 1][1] if k + 1 < len(found) and found[k + 1][0] == "text" else ""
        assert out.getvalue() == shown, "block %d" % k
    assert ran >= 6
    # Every picture the tutorial shows is one its code draws.
    pictures = re.findall(r"!\[[^]]*\]\(images/([^)]+)\)", DOC.read_text())
    assert len(pictures) >= 3
    for picture in pictures:
        assert (tmp_path / picture).stat().st_size > 1000, picture
        assert (DOC.parent / "images" / picture).exists(), picture
