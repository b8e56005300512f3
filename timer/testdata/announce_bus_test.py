"""Announcing a session's end with the real notifier and sound output.

Run under dbus-run-session (ctest does this). Each test gives the probe its
own data folders and settings, a fake notification service on the private
bus (or none, or no bus at all), and SDL's disk driver, whose file holds every
sample that was really played.
"""
import json
import os
import struct
import subprocess
import sys
import wave
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
FAKE_SERVER = HERE.parents[1] / "internal" / "platform" / "notify" / "fake_notification_server.py"
PROBE = os.environ.get("POMLY_ANNOUNCE_PROBE", "")
GUARD_SECONDS = 30


@pytest.fixture(scope="session", autouse=True)
def needs_bus_and_probe():
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        pytest.fail("run under dbus-run-session: no session bus")
    if not PROBE or not os.access(PROBE, os.X_OK):
        pytest.fail("POMLY_ANNOUNCE_PROBE must name the built probe program")


class FakeService:
    def __init__(self, log_path):
        self.log_path = log_path
        self.proc = subprocess.Popen([sys.executable, str(FAKE_SERVER), str(log_path)],
                                     stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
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


def write_ramp_wav(path, frames, rate, first):
    """A mono 16-bit sound whose frame i holds first + i."""
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", first + i) for i in range(frames)))


class Setup:
    """Folders, settings and environment of one probe run."""

    def __init__(self, root):
        self.root = root
        self.data_home = root / "home"
        self.data_dir = root / "share"
        self.played = root / "played.raw"
        self.settings = {
            "message": {"Work session": "Pomly on your task", "Short break": "Take a breather",
                        "Long break": "Take a long break"},
            "sound": "", "break_sound": "off", "work_sound": "off",
            "path_to_config": str(root / "config" / "pomly" / "config.yml"),
            "session_cmd": "", "notify": True, "sound_on_break": False,
        }
        self.env = dict(os.environ)
        self.env.update({
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_DATA_DIRS": str(self.data_dir),
            "NO_COLOR": "1",
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": str(self.played),
            "SDL_DISKAUDIODELAY": "1",
        })

    def put_icon(self, base):
        icon = base / "pomly" / "files" / "icon.png"
        icon.parent.mkdir(parents=True, exist_ok=True)
        icon.write_bytes(b"png")
        return icon

    def run(self, *steps):
        return subprocess.run([PROBE, json.dumps(self.settings), *steps], env=self.env,
                              capture_output=True, text=True, timeout=GUARD_SECONDS)

    def played_values(self):
        """The non-silent frames played, as 16-bit sample values."""
        data = self.played.read_bytes() if self.played.exists() else b""
        values = []
        for left, right in struct.iter_unpack("<ff", data[:len(data) // 8 * 8]):
            assert left == right
            if left != 0.0:
                values.append(round(left * 32768))
        return values


@pytest.fixture
def setup(tmp_path):
    return Setup(tmp_path)


@pytest.mark.parametrize("ended,next_kind,title,message", [
    ("Work session", "Short break", "Work session is finished", "Take a breather"),
    ("Work session", "Long break", "Work session is finished", "Take a long break"),
    ("Short break", "Work session", "Short break is finished", "Pomly on your task"),
    ("Long break", "Work session", "Long break is finished", "Pomly on your task"),
])
def test_notification_names_the_end_and_the_next_message(setup, service, ended, next_kind,
                                                          title, message):
    icon = setup.put_icon(setup.data_dir)
    result = setup.run(f"notify:{ended}:{next_kind}")
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout == ""
    [call] = service.records()
    assert call["summary"] == title
    assert call["body"] == message
    assert call["app_icon"] == str(icon)


def test_icon_of_the_data_home_comes_first_and_none_is_none(setup, service):
    setup.put_icon(setup.data_dir)
    assert setup.run("notify:Work session:Short break").returncode == 0
    home_icon = setup.put_icon(setup.data_home)
    assert setup.run("notify:Work session:Short break").returncode == 0
    setup.settings["path_to_config"] = str(setup.root / "elsewhere" / "config.yml")
    assert setup.run("notify:Work session:Short break").returncode == 0
    icons = [c["app_icon"] for c in service.records()]
    assert icons == [str(setup.data_dir / "pomly/files/icon.png"), str(home_icon), ""]


def test_bell_plays_to_its_end_after_the_notification(setup, service):
    write_ramp_wav(setup.root / "bell.wav", 3000, 16000, 1)
    setup.settings["break_sound"] = str(setup.root / "bell.wav")
    result = setup.run("notify:Work session:Short break")
    assert result.returncode == 0, result.stdout + result.stderr
    assert len(service.records()) == 1
    assert setup.played_values() == list(range(1, 3001))


@pytest.mark.parametrize("bus", ["none on the bus", "no bus at all"])
def test_without_a_notification_service_the_error_is_printed_and_the_bell_rings(setup, bus):
    if bus == "no bus at all":
        setup.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={setup.root}/no-bus-here"
        setup.env.pop("DISPLAY", None)
    write_ramp_wav(setup.root / "bell.wav", 2000, 8000, 100)
    setup.settings["work_sound"] = str(setup.root / "bell.wav")
    result = setup.run("notify:Short break:Work session")
    assert result.returncode == 0, result.stdout + result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == 1, result.stdout
    assert lines[0].startswith("unable to display notification: ")
    assert len(lines[0]) > len("unable to display notification: ")
    assert setup.played_values() == list(range(100, 2100))


def test_built_in_bell_and_session_command(setup, service):
    setup.settings["break_sound"] = "bell"
    marker = setup.root / "ran"
    setup.settings["session_cmd"] = f"touch '{marker}'"
    result = setup.run("notify:Work session:Short break", "cmd")
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout == ""
    assert marker.exists()
    # A bell of at least a second at any usual rate.
    assert len(setup.played_values()) >= 8000


def test_failing_session_command_stops_with_its_exit_status(setup):
    setup.settings["session_cmd"] = "sh -c 'exit 3'"
    result = setup.run("cmd")
    assert result.returncode == 1
    assert result.stdout == "exit status 3\n"
