"""Shared fixtures: the two command-line drivers, one per engine.

POMLY_REFDRIVER names the reference engine's driver (refdriver), and
POMLY_ENGINE_TOOL our engine's (engine_tool); the build sets both when it
registers these tests. Both take the same subcommands and print the same dump
format, so a test can run a step with either engine by name.
"""

import os
import subprocess
from pathlib import Path

import pytest

# Exit status of both drivers when the file lock was not obtained in time.
EXIT_TIMEOUT = 3


class Driver:
    def __init__(self, name: str, exe: str):
        self.name = name
        self.exe = exe

    def __repr__(self):
        return self.name

    def run(self, *args, check=True, timeout=120) -> subprocess.CompletedProcess:
        proc = subprocess.run([self.exe, *map(str, args)], capture_output=True, text=True,
                              timeout=timeout)
        if check and proc.returncode != 0:
            raise AssertionError(f"{self.name} {' '.join(map(str, args))} exited "
                                 f"{proc.returncode}\nstdout: {proc.stdout[-2000:]}\n"
                                 f"stderr: {proc.stderr[-2000:]}")
        return proc

    def write(self, db: Path, script: str, tmp: Path):
        path = tmp / "step.txt"
        path.write_text(script)
        self.run("write", db, path)

    def dump(self, db: Path) -> str:
        return self.run("dump", db).stdout

    def popen(self, *args) -> subprocess.Popen:
        return subprocess.Popen([self.exe, *map(str, args)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)


def _driver(name: str, env: str) -> Driver:
    exe = os.environ.get(env)
    if not exe or not Path(exe).is_file():
        pytest.skip(f"{env} is not set to a built {name}; run these tests through ctest")
    return Driver(name, exe)


@pytest.fixture(scope="session")
def ref() -> Driver:
    return _driver("refdriver", "POMLY_REFDRIVER")


@pytest.fixture(scope="session")
def ours() -> Driver:
    return _driver("engine_tool", "POMLY_ENGINE_TOOL")


def ref_check(ref: Driver, db: Path):
    """Fails with the reference engine's consistency errors, if any."""
    proc = ref.run("check", db, check=False)
    assert proc.returncode == 0, f"reference check of {db.name} failed:\n{proc.stdout[:4000]}{proc.stderr}"
