"""The Windows program, pomly.exe, under Wine: the commands that need no
terminal, a short timer run ended by Ctrl-C, the database lock, and database
files passed between it, the Linux build and the reference engine.

Where a Linux build is given (POMLY_LINUX_BIN), every output is compared with
what it prints for the same command, byte for byte. The reference engine is
dbfixture, the small Go program of the Linux end-to-end tests."""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "e2e")
sys.path.insert(0, E2E)
from conftest import dump_db as dump  # noqa: E402  (the reference engine's reader)
from test_sessions import SESSIONS, TIMER  # noqa: E402  (the fixture records)

EXE = os.environ.get("POMLY_EXE", "pomly.exe")
WINE = os.environ.get("POMLY_WINE", "wine")
LINUX_BIN = os.environ.get("POMLY_LINUX_BIN", "")
GO_ENV = {"GO111MODULE": "off", "GOPATH": "/usr/share/gocode", "GOFLAGS": ""}
QUIET = {"SDL_AUDIODRIVER": "dummy"}
BUSY = "is Pomly already running? Only one instance can be active at a time"


def win_path(path):
    """The Windows form of a Linux path: Wine maps the root to drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


class Home:
    """Per-test folders, given to pomly.exe in Windows form and to the Linux
    build in Linux form, so that both work on the same files."""

    def __init__(self, root):
        self.root = root
        self.config = root / "config"
        self.data = root / "data"
        self.db = self.data / "pomly" / "pomly.db"
        self.common = {"TZ": "Europe/Berlin", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "LANG": "C.UTF-8", **QUIET}
        for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"):
            if name in os.environ:
                self.common[name] = os.environ[name]

    def env(self, windows, extra=None):
        form = win_path if windows else str
        env = dict(self.common)
        env.update({"XDG_CONFIG_HOME": form(self.config), "XDG_DATA_HOME": form(self.data),
                    "XDG_CONFIG_DIRS": form(self.root / "etc"),
                    "XDG_DATA_DIRS": form(self.root / "share"), "HOME": str(self.root)})
        env.update(extra or {})
        return env

    def run(self, *args, env=None, input=None, timeout=60):
        """Runs pomly.exe; gives the completed process, output as bytes."""
        return subprocess.run([WINE, EXE, *args], env=self.env(True, env), input=input,
                              capture_output=True, timeout=timeout)

    def run_linux(self, *args, env=None, input=None):
        return subprocess.run([LINUX_BIN, *args], env=self.env(False, env), input=input,
                              capture_output=True, timeout=60)

    def settings(self, **values):
        """Writes the settings file, so that no first-run dialogue is needed."""
        base = {"work_duration": "30s", "short_break_duration": "1s",
                "long_break_duration": "1s", "long_break_interval": 4, "notify": False,
                "auto_start_break": False, "auto_start_work": False, "work_msg": "Focus",
                "short_break_msg": "Breathe", "long_break_msg": "Walk"}
        base.update(values)
        path = self.config / "pomly" / "config.yml"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f"{k}: {json.dumps(v)}\n" for k, v in base.items()))


@pytest.fixture
def home(tmp_path):
    return Home(tmp_path)


@pytest.fixture(scope="session")
def dbtool(tmp_path_factory):
    go = shutil.which("go")
    if not go:
        pytest.skip("go is not installed (scripts/setup installs golang-go and bbolt)")
    out = tmp_path_factory.mktemp("dbfixture") / "dbfixture"
    subprocess.run([go, "build", "-o", str(out), "."], cwd=os.path.join(E2E, "dbfixture"),
                   env=dict(os.environ, **GO_ENV), check=True)
    return str(out)


def write_fixture(tool, home):
    home.db.parent.mkdir(parents=True, exist_ok=True)
    lines = ["pomly\tversion\tv1.4.2", f"timers\t2024-03-05T14:07:00+01:00\t{TIMER}"]
    lines += [f"sessions\t{json.loads(r)['start_time']}\t{r}" for r in SESSIONS]
    subprocess.run([tool, "write", str(home.db)], input="\n".join(lines) + "\n", text=True,
                   check=True)


def same_as_linux(home, r, *args, env=None):
    """The Linux build prints the same bytes and exits the same way."""
    if not LINUX_BIN:
        return
    linux = home.run_linux(*args, env=env)
    assert (r.returncode, r.stdout, r.stderr) == (linux.returncode, linux.stdout, linux.stderr)


@pytest.mark.parametrize("args", [["--version"], ["help"], ["help", "list"], ["list", "--help"]])
def test_version_and_help(home, args):
    r = home.run(*args, env={"POMLY_UPDATE_NOTIFIER": "false"})
    assert r.returncode == 0, r.stdout + r.stderr
    assert b"pomly" in r.stdout
    assert b"\r\n" not in r.stdout, "output to a pipe keeps its line ends"
    same_as_linux(home, r, *args, env={"POMLY_UPDATE_NOTIFIER": "false"})


@pytest.mark.parametrize("args", [["--no-such-flag"], ["list", "--period"]])
def test_malformed_command_lines(home, args):
    r = home.run(*args)
    assert r.returncode != 0
    same_as_linux(home, r, *args)


def test_unknown_first_word_starts_the_first_run_dialogue_like_linux(home):
    """A first word that names no command runs the default action: with no
    settings file and no input, the first-run dialogue ends the run. The only
    difference allowed is the settings path, in each system's form."""
    r = home.run("no-such-command", input=b"")
    assert r.returncode == 1
    if not LINUX_BIN:
        return
    linux = home.run_linux("no-such-command", input=b"")
    settings = home.config / "pomly" / "config.yml"
    windows_out = r.stdout.replace(win_path(settings).encode(), str(settings).encode())
    assert b"\r\n" not in r.stdout
    assert (r.returncode, windows_out, r.stderr) == (linux.returncode, linux.stdout, linux.stderr)
    assert not settings.exists()


@pytest.mark.parametrize("extra", [["--period", "all-time"], ["--start", "2024-03-05",
                                                              "--end", "2024-03-06 11:59:59 PM"]])
def test_list_of_a_file_written_by_the_reference_engine(dbtool, home, extra):
    write_fixture(dbtool, home)
    r = home.run("list", "--json", *extra)
    assert r.returncode == 0, r.stdout + r.stderr
    records = SESSIONS if extra[0] == "--period" else SESSIONS[1:]
    assert r.stdout.decode() == "[" + ",".join(records) + "]\n"
    same_as_linux(home, r, "list", "--json", *extra)
    # The table, with and without colours, as the Linux build draws it.
    for env in ({"NO_COLOR": ""}, {}):
        r = home.run("list", *extra, env=env)
        assert r.returncode == 0, r.stdout + r.stderr
        assert "│".encode() in r.stdout or b"|" in r.stdout
        same_as_linux(home, r, "list", *extra, env=env)


def test_stats_json(dbtool, home):
    write_fixture(dbtool, home)
    args = ["stats", "--json", "--period", "all-time"]
    r = home.run(*args)
    if r.returncode == 0:
        json.loads(r.stdout)
    same_as_linux(home, r, *args)


def test_a_port_taken_on_the_ipv6_loopback_fails_the_page_server_start(home):
    import socket
    home.settings()
    with socket.socket(socket.AF_INET6) as taken:
        taken.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        taken.bind(("::1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        runs = [home.run("stats", "--port", str(port), timeout=30)]
        if LINUX_BIN:
            runs.append(home.run_linux("stats", "--port", str(port)))
        for r in runs:
            assert r.returncode == 1, r
            assert f"unable to listen on [::1]:{port}: ".encode() in r.stdout + r.stderr, r


def wait_for(predicate, timeout=60, what="condition"):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class Output:
    """Collects a child's standard output on a thread while it runs."""

    def __init__(self, proc):
        import threading
        self.data = b""
        self.thread = threading.Thread(target=self._read, args=(proc.stdout,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for chunk in iter(lambda: stream.read1(4096), b""):
            self.data += chunk


def test_timer_run_status_lock_and_ctrl_c(dbtool, home):
    home.settings()
    proc = subprocess.Popen([WINE, EXE, "--tag", "smoke"], env=home.env(True),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    out = Output(proc)
    try:
        wait_for(lambda: "\U0001F552".encode() in out.data, what="the countdown")
        # Counting down: status prints the line, and the store is held.
        r = home.run("status")
        assert r.returncode == 0, r.stdout
        assert r.stdout.decode().startswith("[Work 1/4]: 00:"), r.stdout
        r = home.run("list", "--start", "2000-01-01")
        assert r.returncode == 1
        assert BUSY in r.stdout.decode()
        time.sleep(1)
        # Ctrl-C: Wine turns the signal into a console control event.
        proc.send_signal(signal.SIGINT)
        assert proc.wait(timeout=60) == 0, out.data
    finally:
        if proc.poll() is None:
            proc.kill()
    out.thread.join(timeout=10)
    text = out.data.decode()
    assert "[Work 1/4]" in text and "Focus" in text
    assert "\r\n" not in text.replace("\x1b[u\x1b[K\r", "")

    # The reference engine reads what pomly.exe stored.
    entries = dump(dbtool, home.db)
    assert entries["pomly"] == {"version": "v1.4.2"}
    (key, value), = entries["sessions"].items()
    session = json.loads(value)
    assert session["start_time"] == key
    assert session["tags"] == ["smoke"] and session["completed"] is False
    (timer,) = entries["timers"].values()
    assert json.loads(timer)["session_key"] == key
    # So do pomly.exe itself and the Linux build, alike.
    r = home.run("list", "--json", "--period", "all-time")
    assert r.returncode == 0
    assert json.loads(r.stdout) == [session]
    same_as_linux(home, r, "list", "--json", "--period", "all-time")


@pytest.mark.skipif(not LINUX_BIN, reason="needs a Linux build (POMLY_LINUX_BIN)")
def test_a_file_changed_by_the_linux_build_opens_in_pomly_exe(dbtool, home):
    write_fixture(dbtool, home)
    span = ["--start", "2024-03-05", "--end", "2024-03-06 11:59:59 PM"]
    r = home.run_linux("edit-tag", *span, "deep", "linux", input=b"\n", env={"NO_COLOR": ""})
    assert r.returncode == 0, r.stdout
    r = home.run("list", "--json", *span)
    assert r.returncode == 0, r.stdout + r.stderr
    assert any("linux" in (s["tags"] or []) for s in json.loads(r.stdout))
    same_as_linux(home, r, "list", "--json", *span)
    # And back: pomly.exe deletes, the Linux build and the reference engine agree.
    r = home.run("delete", "--start", "2024-03-01", "--end", "2024-03-01 11:59:59 PM",
                 input=b"\n", env={"NO_COLOR": ""})
    assert r.returncode == 0, r.stdout + r.stderr
    assert len(dump(dbtool, home.db)["sessions"]) == 2
    linux = home.run_linux("list", "--json", "--period", "all-time")
    assert linux.returncode == 0
    assert len(json.loads(linux.stdout)) == 2


def test_default_folders_are_the_known_folders(home):
    """Without the XDG variables the files go to the local application-data folder."""
    env = home.env(True, {"POMLY_ENV": "smoke"})
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"):
        del env[name]
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        pytest.skip("needs the Wine prefix of the test run (WINEPREFIX)")
    users = os.path.join(prefix, "drive_c", "users")
    local = [os.path.join(users, u, "AppData", "Local", "pomly") for u in os.listdir(users)]
    for folder in local:
        shutil.rmtree(folder, ignore_errors=True)
    r = subprocess.run([WINE, EXE, "status"], env=env, capture_output=True, timeout=60)
    assert (r.returncode, r.stdout) == (0, b"")
    assert any(os.path.exists(os.path.join(f, "pomly_smoke.db")) for f in local), local


# The libraries linked into pomly.exe, each named by the Debian package whose
# copyright file holds its licence (the sources they are built from).
LINKED_LIBRARIES = {
    "fmt": "libfmt-dev", "yaml-cpp": "libyaml-cpp-dev", "utf8proc": "libutf8proc-dev",
    "date": "libhowardhinnant-date-dev", "SDL2": "libsdl2-dev", "libsndfile": "libsndfile1-dev",
    "mpg123": "libmpg123-dev", "LAME": "libmp3lame0", "FLAC": "libflac-dev",
    "Opus": "libopus-dev", "Ogg": "libogg-dev", "Vorbis": "libvorbis-dev",
    "libcurl": "libcurl4-openssl-dev", "cpp-httplib": "libcpp-httplib-dev",
}


def test_install_puts_the_licence_notices_of_every_linked_library_beside_the_program(tmp_path):
    build = os.environ.get("POMLY_BUILD_DIR")
    if not build:
        pytest.skip("POMLY_BUILD_DIR (the Windows build tree) is not given")
    prefix = tmp_path / "prefix"
    r = subprocess.run([os.environ.get("POMLY_CMAKE", "cmake"), "--install", build, "--prefix",
                        str(prefix)], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    assert (prefix / "pomly.exe").is_file()
    notices = (prefix / "THIRD-PARTY-NOTICES.txt").read_text()
    for library, package in LINKED_LIBRARIES.items():
        assert f"\n{package} (Debian package)\n" in notices, library
    assert "\napexcharts " in notices and "\n@svgdotjs/svg.js " in notices


def test_edit_config_falls_back_to_the_systems_notepad(home):
    """With neither VISUAL nor EDITOR set, the settings open in Notepad. Wine's
    Notepad has no display to draw on here and ends with status 1; without
    it the command says which editor it looked for."""
    home.settings()
    unset = {"VISUAL": "", "EDITOR": ""}
    r = home.run("edit-config", env=unset)
    assert r.returncode == 1 and b"unable to find an editor" not in r.stdout + r.stderr, r
    notepad = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32",
                           "notepad.exe")
    os.rename(notepad, notepad + ".away")
    try:
        r = home.run("edit-config", env=unset)
    finally:
        os.rename(notepad + ".away", notepad)
    assert r.returncode == 1
    assert b"unable to find an editor: set VISUAL or EDITOR (Notepad is not installed)" in (
        r.stdout + r.stderr), r
