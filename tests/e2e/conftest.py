"""Shared fixtures: a private home for every test and helpers to run pomly."""
import json
import os
import shutil
import subprocess

import pexpect
import pytest

BIN = os.environ.get("POMLY_BIN", "pomly")
HERE = os.path.dirname(os.path.abspath(__file__))
GO_ENV = {"GO111MODULE": "off", "GOPATH": "/usr/share/gocode", "GOFLAGS": ""}


@pytest.fixture(scope="session")
def dbfixture(tmp_path_factory):
    """The reference engine's fixture tool (dbfixture/), built once per run."""
    go = shutil.which("go")
    if not go:
        pytest.skip("go is not installed (scripts/setup installs golang-go and bbolt)")
    out = tmp_path_factory.mktemp("dbfixture") / "dbfixture"
    subprocess.run([go, "build", "-o", str(out), "."], cwd=os.path.join(HERE, "dbfixture"),
                   env=dict(os.environ, **GO_ENV), check=True)
    return str(out)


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


def dump_db(tool, path):
    """Every entry of a database file, read by the reference engine tool:
    {bucket: {key: value as stored}}."""
    out = subprocess.run([tool, "dump", str(path)], capture_output=True, text=True, check=True,
                         timeout=30).stdout
    entries = {}
    for line in out.splitlines():
        bucket, key, value = line.split("\t", 2)
        entries.setdefault(bucket, {})[key] = value
    return entries
