"""The Windows packages as users get them, under Wine: the zip unpacked and
run, and the installer run silently, checked (files, PATH, the "Apps &
features" entry), its program run on a file of the reference engine, and
uninstalled silently, leaving the user's PATH as it was and their data in
place.

Both packages are made here with cpack from the Windows build tree
(POMLY_BUILD_DIR), as a release is."""
import os
import re
import shutil
import subprocess
import time
import zipfile
from pathlib import Path

import pytest

from smoke_test import LINKED_LIBRARIES, SESSIONS, dbtool, win_path, write_fixture  # noqa: F401

WINE = os.environ.get("POMLY_WINE", "wine")
VERSION = os.environ.get("POMLY_VERSION", "")
NAME = f"pomly-{VERSION}-windows-x86_64"
TEXT_FILES = ["README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
ENVIRONMENT = r"HKCU\Environment"
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\pomly"


def wine_env(extra=None):
    """The test run's prefix, no display, no terminal, and no XDG variables:
    the program's files go to the known folders, as on a user's machine."""
    env = {name: os.environ[name] for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES",
                                               "PATH", "HOME", "USER") if name in os.environ}
    env.update({"LANG": "C.UTF-8", "TZ": "Europe/Berlin", "SDL_AUDIODRIVER": "dummy",
                "POMLY_UPDATE_NOTIFIER": "false"})
    env.update(extra or {})
    return env


def wine(*args, check=True, timeout=120):
    r = subprocess.run([WINE, *map(str, args)], env=wine_env(), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=timeout)
    if check:
        assert r.returncode == 0, (args, r.stdout, r.stderr)
    return r


def wine_gui(*args):
    """Runs a window program (the installer, the uninstaller) to its end. It
    gets no standard streams: Wine starts its desktop process for it, which
    would hold captured ones open for long after the program ended."""
    r = subprocess.run([WINE, *map(str, args)], env=wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    assert r.returncode == 0, args


def reg_values(key):
    """The values of a registry key as {name: (type, data)}; None when the key is missing."""
    r = wine("reg", "query", key, check=False)
    if r.returncode != 0:
        return None
    values = {}
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        m = re.match(r"^    (.+?)    (REG_[A-Z_]+)    ?(.*?)\r?$", line)
        if m:
            values[m.group(1)] = (m.group(2), m.group(3))
    return values


def user_path():
    """The user's Path value (type, text), or None when there is none."""
    return (reg_values(ENVIRONMENT) or {}).get("Path")


def set_user_path(value):
    if value is None:
        wine("reg", "delete", ENVIRONMENT, "/v", "Path", "/f", check=False)
    else:
        wine("reg", "add", ENVIRONMENT, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", value, "/f")


class User:
    """The Wine user's local application-data folder, in both forms."""

    def __init__(self):
        out = wine("cmd", "/c", "echo", "%LOCALAPPDATA%").stdout.decode().strip()
        assert re.match(r"^C:\\users\\[^\\]+\\AppData\\Local$", out, re.I), out
        self.local_windows = out
        self.local = os.path.join(os.environ["WINEPREFIX"], "drive_c",
                                  *out.split("\\")[1:])
        self.install_windows = out + r"\Programs\pomly"
        self.install = os.path.join(self.local, "Programs", "pomly")
        self.data = os.path.join(self.local, "pomly")

    def clean(self):
        shutil.rmtree(self.install, ignore_errors=True)
        shutil.rmtree(self.data, ignore_errors=True)
        wine("reg", "delete", UNINSTALL, "/f", check=False)


@pytest.fixture(scope="module")
def packages(tmp_path_factory):
    """The zip and the installer, made by cpack from the Windows build tree."""
    build = os.environ.get("POMLY_BUILD_DIR")
    if not build or not VERSION:
        pytest.skip("POMLY_BUILD_DIR and POMLY_VERSION (the Windows build tree) are not given")
    out = tmp_path_factory.mktemp("packages")
    r = subprocess.run([os.environ.get("POMLY_CPACK", "cpack"), "-G", "ZIP;NSIS", "-B", str(out),
                        "--config", os.path.join(build, "CPackConfig.cmake")],
                       capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    return {"zip": out / f"{NAME}.zip", "exe": out / f"{NAME}.exe"}


@pytest.fixture
def user():
    """The Wine user, without pomly, with their PATH given back afterwards."""
    u = User()
    u.clean()
    saved = user_path()
    yield u
    u.clean()
    set_user_path(saved[1] if saved else None)


def text_lines_end_in_crlf(data):
    return data.count(b"\n") > 0 and data.count(b"\n") == data.count(b"\r\n")


def test_zip_holds_the_program_and_its_text_files_in_one_folder(packages, tmp_path):
    with zipfile.ZipFile(packages["zip"]) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        assert names == sorted(f"{NAME}/{f}" for f in ["pomly.exe", *TEXT_FILES])
        z.extractall(tmp_path)
    folder = tmp_path / NAME
    for name in TEXT_FILES:
        assert text_lines_end_in_crlf((folder / name).read_bytes()), name

    # The README's opening and its Windows section, and no more.
    readme = (folder / "README.txt").read_text()
    assert readme.startswith("# pomly\n")
    assert "\n### Windows\n" in readme
    assert "%LOCALAPPDATA%\\Programs\\pomly" in readme
    assert "%LOCALAPPDATA%\\pomly\\pomly.db" in readme
    assert "## Quick start" not in readme and "## Commands" not in readme
    assert "Permission is hereby granted" in (folder / "LICENSE.txt").read_text()
    notices = (folder / "THIRD-PARTY-NOTICES.txt").read_text()
    for library, package in LINKED_LIBRARIES.items():
        assert f"\n{package} (Debian package)\n" in notices, library

    r = subprocess.run([WINE, str(folder / "pomly.exe"), "--version"], env=wine_env(),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    assert r.stdout.decode().splitlines()[0] == f"pomly version v{VERSION}"


def uninstalled(user, timeout=60):
    """Waits for the uninstaller to finish: it runs from a copy of itself in
    the temporary folder, so that it can delete itself, and returns before
    that copy has finished. The "Apps & features" entry goes last."""
    end = time.time() + timeout
    while time.time() < end:
        if not os.path.exists(user.install) and reg_values(UNINSTALL) is None:
            return True
        time.sleep(0.2)
    return False


def install(packages):
    wine_gui(packages["exe"], "/S")


# Each case: the user's Path before installing (None: no such value), and how
# the uninstaller is started: as "Apps & features" starts it (the registered
# quiet command), or through Wine's drive Z: (the Linux root), so that the
# folder it sees differs in form from the one on PATH.
@pytest.mark.parametrize("path_before,started_by", [
    (r"C:\tools;;%USERPROFILE%\bin", "quiet uninstall command"),
    (None, "another form of its path"),
])
def test_installer_installs_for_the_user_and_uninstalls_cleanly(packages, user, dbtool,
                                                                path_before, started_by):
    set_user_path(path_before)
    install(packages)

    # The files, in the user's program folder.
    assert sorted(os.listdir(user.install)) == sorted(["pomly.exe", "uninstall.exe",
                                                       *TEXT_FILES])
    # The folder appended to the user's PATH, as an expandable string.
    expected = user.install_windows if path_before is None else \
        path_before + ";" + user.install_windows
    assert user_path() == ("REG_EXPAND_SZ", expected)
    # The "Apps & features" entry of this user.
    entry = reg_values(UNINSTALL)
    assert entry is not None
    assert entry["DisplayName"] == ("REG_SZ", "pomly")
    assert entry["DisplayVersion"] == ("REG_SZ", VERSION)
    assert entry["InstallLocation"] == ("REG_SZ", user.install_windows)
    assert entry["UninstallString"] == ("REG_SZ", f'"{user.install_windows}\\uninstall.exe"')
    assert entry["QuietUninstallString"] == ("REG_SZ",
                                             f'"{user.install_windows}\\uninstall.exe" /S')

    # Installing again (an upgrade) adds no second PATH entry.
    install(packages)
    assert user_path() == ("REG_EXPAND_SZ", expected)

    # The installed program, by its Windows path, on a file of the reference
    # engine in the default data folder.
    exe = user.install_windows + r"\pomly.exe"
    r = wine(exe, "--version")
    assert r.stdout.decode().splitlines()[0] == f"pomly version v{VERSION}"

    class Home:
        db = Path(user.data) / "pomly.db"
    write_fixture(dbtool, Home)
    r = wine(exe, "list", "--json", "--period", "all-time")
    assert r.stdout.decode() == "[" + ",".join(SESSIONS) + "]\n"

    if started_by == "quiet uninstall command":
        program, flag = re.fullmatch(r'"(.+)" (/S)', entry["QuietUninstallString"][1]).groups()
        wine_gui(program, flag)
    else:
        wine_gui(win_path(os.path.join(user.install, "uninstall.exe")), "/S")
    assert uninstalled(user)

    # PATH as it was and the user's data untouched.
    assert user_path() == (None if path_before is None else ("REG_EXPAND_SZ", path_before))
    assert Home.db.is_file()


# The installer's strings hold 1023 characters. A PATH longer than that can't
# be read whole; one a little shorter has no room left for the folder. Either
# must stay as it was: not cut short, nor replaced by the folder alone.
@pytest.mark.parametrize("length", [1000, 1500])
def test_a_path_too_long_to_change_safely_is_left_as_it_was(packages, user, length):
    long_path = "C:\\" + "x" * (length - 3)
    set_user_path(long_path)
    install(packages)
    assert os.path.isfile(os.path.join(user.install, "pomly.exe"))
    assert user_path() == ("REG_EXPAND_SZ", long_path)
    wine_gui(os.path.join(user.install, "uninstall.exe"), "/S")
    assert uninstalled(user)
    assert user_path() == ("REG_EXPAND_SZ", long_path)
