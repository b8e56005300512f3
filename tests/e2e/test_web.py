"""`pomly stats --port`: the web report of the built program, over database
files written by the reference engine (dbfixture)."""
import html
import os
import signal
import socket
import subprocess
import time

import pytest

from conftest import BIN
from test_stats import record, stretch, write_store


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fetch(port, target, headers=""):
    """Sends one GET and gives (status, body); status 0 when the connection
    closed without a response."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n{headers}"
                  "Connection: close\r\n\r\n".encode())
        raw = b""
        while chunk := s.recv(65536):
            raw += chunk
    head, _, body = raw.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 "):
        return 0, ""
    return int(head[9:12]), body.decode("utf-8", "replace")


@pytest.fixture
def served(dbfixture, home):
    """Starts the report over a store of one week's sessions; gives the
    process and its port, and ends it after the test."""
    write_store(dbfixture, home, [
        record([stretch("2024-03-04T09:00:00+01:00", "2024-03-04T09:25:00+01:00")], ["before"]),
    ])
    port = free_port()
    proc = subprocess.Popen([BIN, "stats", "--port", str(port)], env=home.env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.time() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            assert time.time() < deadline and proc.poll() is None, "the server didn't start"
            time.sleep(0.05)
    yield proc, port
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    proc.stdout.close()


WEEK = "/?start_time=2024-03-04&end_time=2024-03-10"


def test_a_store_replaced_while_serving_is_read_at_its_path(dbfixture, home, served, tmp_path):
    _, port = served
    status, body = fetch(port, WEEK)
    assert status == 200 and '"name":"before"' in html.unescape(body)
    # A sync tool puts another copy in place by rename while the page is open.
    other = tmp_path / "synced.db"
    lines = ["pomly\tversion\tv1.4.2", "timers\t", "sessions\t"]
    synced = record([stretch("2024-03-05T10:00:00+01:00", "2024-03-05T10:25:00+01:00")],
                    ["synced"])
    lines.append(f"sessions\t2024-03-05T10:00:00+01:00\t{synced}")
    subprocess.run([dbfixture, "write", str(other)], input="\n".join(lines) + "\n", text=True,
                   check=True)
    os.replace(other, home.data / "pomly" / "pomly.db")
    status, body = fetch(port, WEEK)
    stats = html.unescape(body)
    assert status == 200
    assert '"name":"synced"' in stats and '"name":"before"' not in stats
    msgs = [r["msg"] for r in home.log_records()]
    assert "database file was replaced, reading the file now at its path" in msgs


def test_another_site_can_link_to_the_report_but_not_load_it(served):
    _, port = served
    embedded = "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n"
    linked = "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"
    for target in (WEEK, "/web/css/styles.css"):
        assert fetch(port, target, embedded)[0] == 403
        assert fetch(port, target, linked)[0] == 200
    assert fetch(port, "//web/./css/styles.css")[1] == fetch(port, "/web/css/styles.css")[1]


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_ends_the_server_at_once_with_success(served, sig):
    proc, port = served
    assert fetch(port, WEEK)[0] == 200
    proc.send_signal(sig)
    assert proc.wait(timeout=10) == 0
