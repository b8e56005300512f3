"""Shared fixtures: a private home for every test and helpers to run pomly."""
import json
import os
import subprocess

import pexpect
import pytest

BIN = os.environ.get("POMLY_BIN", "pomly")


class Home:
    """A temporary home with XDG folders; runs pomly inside it."""

    def __init__(self, root):
        self.root = root
        self.config = root / ".config"
        self.data = root / ".local" / "share"
        self.env = {
            "HOME": str(root),
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "TZ": "Europe/Berlin",
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CONFIG_DIRS": str(root / "etc-xdg"),
            "XDG_DATA_DIRS": str(root / "usr-share"),
            "LANG": "C.UTF-8",
        }

    def run(self, *args, env=None, input=None, timeout=30):
        full = dict(self.env)
        full.update(env or {})
        return subprocess.run([BIN, *args], env=full, input=input, capture_output=True,
                              text=True, timeout=timeout)

    def run_tty(self, *args, env=None, timeout=30):
        """Runs pomly in a pseudo-terminal; gives its output and exit status."""
        full = dict(self.env)
        full.update(env or {})
        child = pexpect.spawn(BIN, list(args), env=full, encoding="utf-8", timeout=timeout)
        out = child.read()
        child.close()
        return out.replace("\r\n", "\n"), child.exitstatus

    def log_path(self, suffix=""):
        name = f"pomly_{suffix}.log" if suffix else "pomly.log"
        return self.data / "pomly" / "log" / name

    def log_records(self, suffix=""):
        path = self.log_path(suffix)
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines()]


@pytest.fixture
def home(tmp_path):
    return Home(tmp_path)


def interrupt(child):
    """Ctrl-C during a countdown: the timer is saved and the process ends with 0."""
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0, child.before
