"""The version output and its release check, against release hosts of our own
on the loopback interface. The check runs in the test build of the program
(POMLY_RELEASE_TEST_BIN), which takes the release base and the time limit
from POMLY_TEST_RELEASE_BASE and POMLY_TEST_RELEASE_TIME_LIMIT; the program
built for users reads neither."""
import os
import re
import signal
import socket
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pexpect
import pytest

from conftest import BIN

TEST_BIN = os.environ.get("POMLY_RELEASE_TEST_BIN")
ESC = "\x1b"
ERASE = "\r\x1b[2K"
SUCCESS = "Congratulations, you are using the latest version of pomly"
FRAME = re.compile(r"\r\x1b\[96m(.{2})\x1b\[0m \x1b\[97mChecking for updates\.\.\.\x1b\[0m"
                   r"\x1b\[90m \((\w+)\)\x1b\[0m")

pytestmark = pytest.mark.skipif(not TEST_BIN, reason="POMLY_RELEASE_TEST_BIN is not set")


class ReleaseHost:
    """An HTTP server whose paths answer with redirects: routes maps a path to
    the path (or full address) its redirect points at; any other path gets a
    page. delay holds back every redirect by that many seconds."""

    def __init__(self, routes, delay=0.0):
        host = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                host.paths.append(self.path)
                target = routes.get(self.path)
                if target is None:
                    body = b"<html>release</html>"
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                if target.startswith("/"):
                    target = host.address + target
                time.sleep(delay)
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.paths = []
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.address = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.base = self.address + "/owner/pomly"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def hosts():
    made = []

    def make(routes, delay=0.0):
        made.append(ReleaseHost(routes, delay))
        return made[-1]

    yield make
    for h in made:
        h.close()


def latest_to(tag):
    return {"/owner/pomly/releases/latest": f"/owner/pomly/releases/tag/{tag}"}


def check_env(base, **extra):
    env = {"POMLY_UPDATE_NOTIFIER": "", "POMLY_TEST_RELEASE_BASE": base}
    env.update(extra)
    return env


def run_tty(home, env, timeout=30):
    full = dict(home.env)
    full.update(env)
    child = pexpect.spawn(TEST_BIN, ["--version"], env=full, encoding="utf-8", timeout=timeout)
    out = child.read()
    child.close()
    return out.replace("\r\n", "\n"), child.exitstatus


def outcome(out):
    """The version lines, and what the terminal shows after the spinner's
    last frame was erased."""
    lines = out.split("\n", 2)
    assert lines[0] == "pomly version v1.4.2"
    assert lines[1].endswith("/releases/v1.4.2")
    rest = lines[2]
    assert FRAME.match(rest), rest
    return rest[rest.rindex(ERASE) + len(ERASE):]


def listener():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    return s


def test_without_the_variable_no_request_is_made(home):
    # A listener that would queue any connection attempt, accepted or not.
    with listener() as s:
        base = f"http://127.0.0.1:{s.getsockname()[1]}/owner/pomly"
        r = subprocess.run([TEST_BIN, "--version"], env=dict(home.env, POMLY_TEST_RELEASE_BASE=base),
                           capture_output=True, text=True, timeout=30)
        assert r.returncode == 0
        assert r.stdout.splitlines()[0] == "pomly version v1.4.2"
        assert len(r.stdout.splitlines()) == 2
        s.setblocking(False)
        with pytest.raises(BlockingIOError):
            s.accept()
    # The program as built for users doesn't even load the HTTP library to start.
    ldd = subprocess.run(["ldd", BIN], capture_output=True, text=True)
    assert "curl" not in ldd.stdout


@pytest.mark.parametrize("tag", ["v1.4.2", "v1.5.0", "v1.4.1"])
def test_the_latest_release_gives_success_or_the_update_notice(home, hosts, tag):
    host = hosts(latest_to(tag))
    out, status = run_tty(home, check_env(host.base))
    assert status == 0
    if tag == "v1.4.2":
        want = f"{ESC}[30;42m SUCCESS {ESC}[0m {ESC}[32m{SUCCESS}{ESC}[0m\n"
    else:
        address = f"{host.base}/releases/tag/{tag}"
        want = (f"{ESC}[43;30m UPDATE AVAILABLE {ESC}[0m {ESC}[33mA new release of pomly is "
                f"available: {tag} at {address}{ESC}[0m\n")
    assert outcome(out) == want
    assert host.paths == ["/owner/pomly/releases/latest", f"/owner/pomly/releases/tag/{tag}"]


def test_failures_are_one_error_line(home, hosts):
    http_error = f"{ESC}[30;101m  ERROR  {ESC}[0m {ESC}[91mHTTP Error: Failed to check for update{ESC}[0m\n"
    mismatch = f"{ESC}[30;101m  ERROR  {ESC}[0m {ESC}[91mFailed to get latest version{ESC}[0m\n"
    # Eleven redirects: the latest-release address, then ten more before the tag page.
    chain = {"/owner/pomly/releases/latest": "/hop/10"}
    chain.update({f"/hop/{n}": f"/hop/{n - 1}" for n in range(10, 1, -1)})
    chain["/hop/1"] = "/owner/pomly/releases/tag/v1.4.2"
    ten = dict(chain, **{"/owner/pomly/releases/latest": "/hop/9"})
    cases = [
        (hosts(chain).base, http_error),
        (hosts(ten).base, f"{ESC}[30;42m SUCCESS {ESC}[0m {ESC}[32m{SUCCESS}{ESC}[0m\n"),
        (hosts({}).base, mismatch),  # answered without a redirect
    ]
    for base, want in cases:
        out, status = run_tty(home, check_env(base))
        assert status == 0
        assert outcome(out) == want, base
    # No server at all.
    with listener() as s:
        port = s.getsockname()[1]
    out, status = run_tty(home, check_env(f"http://127.0.0.1:{port}/owner/pomly"))
    assert (status, outcome(out)) == (0, http_error)


def test_a_host_that_never_answers_runs_into_the_time_limit(home):
    with listener() as s:  # connections wait in its queue, never answered
        base = f"http://127.0.0.1:{s.getsockname()[1]}/owner/pomly"
        started = time.monotonic()
        out, status = run_tty(home, check_env(base, POMLY_TEST_RELEASE_TIME_LIMIT="1500ms"))
        took = time.monotonic() - started
    assert status == 0
    assert outcome(out).endswith("HTTP Error: Failed to check for update\x1b[0m\n")
    assert 1.5 <= took < 8, took


def test_spinner_frames_colours_and_elapsed_time(home, hosts):
    host = hosts(latest_to("v1.4.2"), delay=2.5)
    out, status = run_tty(home, check_env(host.base))
    assert status == 0
    rest = out.split("\n", 2)[2]
    spinner, _, after = rest.rpartition(ERASE)
    frames = FRAME.findall(spinner)
    # Nothing but frames before the outcome: one every 200 ms for 2.5 s
    # (fewer when a busy machine is slow to wake the spinner).
    assert "".join(f"\r{ESC}[96m{f}{ESC}[0m {ESC}[97mChecking for updates...{ESC}[0m"
                   f"{ESC}[90m ({e}){ESC}[0m" for f, e in frames) == spinner
    assert 5 <= len(frames) <= 16, frames
    order = ["▀ ", " ▀", " ▄", "▄ "]
    assert [f for f, _ in frames] == [order[i % 4] for i in range(len(frames))]
    elapsed = [e for _, e in frames]
    assert elapsed[0] == "0s"
    assert {"1s", "2s"} <= set(elapsed) <= {"0s", "1s", "2s", "3s"}
    assert elapsed == sorted(elapsed)
    assert after == f"{ESC}[30;42m SUCCESS {ESC}[0m {ESC}[32m{SUCCESS}{ESC}[0m\n"


def test_plain_mode_prints_the_spinner_text_once(home, hosts):
    for tag, last in [("v1.4.2", SUCCESS),
                      ("v1.5.0", "UPDATE AVAILABLE: A new release of pomly is available: v1.5.0 "
                                 "at {base}/releases/tag/v1.5.0")]:
        host = hosts(latest_to(tag), delay=0.5)
        r = subprocess.run([TEST_BIN, "--version"],
                           env=dict(home.env, NO_COLOR="", **check_env(host.base)),
                           capture_output=True, text=True, timeout=30)
        assert r.returncode == 0
        lines = r.stdout.split("\n")
        assert lines[0] == "pomly version v1.4.2"
        assert lines[2:] == ["Checking for updates...", last.format(base=host.base), ""]
        assert ESC not in r.stdout


def test_ctrl_c_during_the_check_ends_the_process_at_once(home):
    with listener() as s:
        base = f"http://127.0.0.1:{s.getsockname()[1]}/owner/pomly"
        child = pexpect.spawn(TEST_BIN, ["--version"], env=dict(home.env, **check_env(base)),
                              encoding="utf-8", timeout=30)
        child.expect_exact("Checking for updates...")
        child.expect_exact("(1s)")
        started = time.monotonic()
        child.sendintr()
        child.expect(pexpect.EOF, timeout=5)
        took = time.monotonic() - started
        child.close()
    assert took < 1, took
    assert child.signalstatus == signal.SIGINT
