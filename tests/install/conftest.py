"""Shared fixtures: the build tree under test and a staged `cmake --install`.

The build sets POMLY_BUILD_DIR (a configured and built tree), POMLY_CMAKE,
POMLY_CPACK and POMLY_VERSION when it registers these tests.
"""
import os
import subprocess
from pathlib import Path

import pytest

BUILD_DIR = Path(os.environ["POMLY_BUILD_DIR"])
CMAKE = os.environ.get("POMLY_CMAKE", "cmake")
CPACK = os.environ.get("POMLY_CPACK", "cpack")
VERSION = os.environ["POMLY_VERSION"]


def run(*args, **kw):
    """Runs a command and fails the test with its output when it fails."""
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True, **kw)
    assert r.returncode == 0, f"{args} exited {r.returncode}\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}"
    return r


@pytest.fixture(scope="session")
def prefix(tmp_path_factory):
    """The project installed with `cmake --install` into a fresh prefix."""
    root = tmp_path_factory.mktemp("prefix")
    run(CMAKE, "--install", BUILD_DIR, "--prefix", root)
    return root


@pytest.fixture
def home(tmp_path):
    """An environment whose home and XDG folders are private to the test."""
    h = tmp_path / "home"
    h.mkdir()
    return {
        "HOME": str(h),
        "PATH": "/usr/bin:/bin",
        "LANG": "C.UTF-8",
        "TERM": "xterm",
        "XDG_CONFIG_HOME": str(h / ".config"),
        "XDG_DATA_HOME": str(h / ".local/share"),
    }
