"""The desktop notifier against a private session bus.

Run under dbus-run-session (ctest does this); each test starts its own fake
notification service, or none, and runs the notifier through its probe.
"""
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
PROBE = os.environ.get("POMLY_NOTIFY_PROBE", "")
# A hang guard only: the notifier must come back on its own long before this.
GUARD_SECONDS = 15


@pytest.fixture(scope="session", autouse=True)
def needs_bus_and_probe():
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        pytest.fail("run under dbus-run-session: no session bus")
    if not PROBE or not os.access(PROBE, os.X_OK):
        pytest.fail("POMLY_NOTIFY_PROBE must name the built probe program")


class FakeService:
    def __init__(self, log_path, silent=False):
        self.log_path = log_path
        args = [sys.executable, str(HERE / "fake_notification_server.py"), str(log_path)]
        if silent:
            args.append("--silent")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if line.strip() != "ready":
            self.stop()
            pytest.fail("the fake notification service did not start")

    def records(self):
        if not self.log_path.exists():
            return []
        return [json.loads(line) for line in self.log_path.read_text("utf-8").splitlines()]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=GUARD_SECONDS)


@pytest.fixture
def service(tmp_path):
    svc = FakeService(tmp_path / "calls.jsonl")
    yield svc
    svc.stop()


def probe(title, message, icon, timeout_ms=None, env=None):
    args = [PROBE, title, message, icon]
    if timeout_ms is not None:
        args.append(str(timeout_ms))
    return subprocess.run(args, capture_output=True, text=True, timeout=GUARD_SECONDS,
                          env=env)


@pytest.mark.parametrize("title,message,icon", [
    ("Work session is finished", "Take a breather", "/home/u/.local/share/pomly/files/icon.png"),
    ("Short break is finished", "Focus on one task: 完成", ""),
    ("Long break is finished", "quotes \" and <b>markup</b> & ampersands", "/tmp/a b/icon.png"),
])
def test_title_message_and_icon_arrive(service, title, message, icon):
    result = probe(title, message, icon)
    assert result.returncode == 0, result.stdout + result.stderr
    [call] = service.records()
    assert call["app_name"] == "pomly"
    assert call["summary"] == title
    assert call["body"] == message
    assert call["app_icon"] == icon


def test_each_show_is_one_notification(service):
    for n in range(3):
        assert probe(f"title {n}", "message", "").returncode == 0
    assert [c["summary"] for c in service.records()] == ["title 0", "title 1", "title 2"]


def test_no_service_on_the_bus_is_an_error():
    result = probe("Work session is finished", "message", "")
    assert result.returncode == 1
    assert "org.freedesktop.Notifications" in result.stdout


def test_no_bus_at_all_is_an_error(tmp_path):
    env = dict(os.environ)
    env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={tmp_path}/no-bus-here"
    env.pop("DISPLAY", None)
    result = probe("Work session is finished", "message", "", env=env)
    assert result.returncode == 1
    assert result.stdout.strip() != ""


def test_a_service_that_never_answers_does_not_hang_the_caller(tmp_path):
    silent = FakeService(tmp_path / "calls.jsonl", silent=True)
    try:
        # Without its own limit the call would wait for the bus's 25 seconds,
        # beyond the guard.
        result = probe("Work session is finished", "message", "", timeout_ms=300)
        assert result.returncode == 1
        assert result.stdout.strip() == "the notification service did not answer within 300ms"
    finally:
        silent.stop()
