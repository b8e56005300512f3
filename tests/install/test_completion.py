"""The installed completion scripts in the real shells, typed in a terminal
(a tmux pane): each asks the installed program for its candidates."""
import re
import subprocess
import time

import pytest


class Shell:
    """One interactive shell in a detached tmux session; what the screen shows."""

    def __init__(self, tmp_path, env, *command):
        self.sock = str(tmp_path / "tmux.sock")
        self._tmux("-f", "/dev/null", "new-session", "-d", "-x", "200", "-y", "40",
                   "-c", str(work_folder(tmp_path)), *command, env=env)

    def _tmux(self, *args, env=None):
        return subprocess.run(["tmux", "-u", "-S", self.sock, *args], env=env, check=True,
                              capture_output=True, text=True, timeout=10).stdout

    def screen(self):
        return self._tmux("capture-pane", "-p")

    def wait_for(self, pred, what, timeout=20):
        deadline = time.time() + timeout
        while True:
            text = self.screen()
            if pred(text):
                return text
            assert time.time() < deadline, f"{what}; screen:\n{text}"
            time.sleep(0.05)

    def type(self, *keys):
        self._tmux("send-keys", *keys)

    def prompt_line(self):
        """The last line of the screen that holds the prompt."""
        return [line for line in self.screen().splitlines() if line.startswith("$ ")][-1]

    def fresh_line(self):
        """Clears the screen and the command line, and waits for a new prompt."""
        self.type("C-u", "clear", "Enter")
        self.wait_for(lambda s: s.strip() == "$", "no prompt after clear")

    def close(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], capture_output=True)


# The files of the folder the shells start in. Each begins as a command does
# ("de" as delete), so that file names or commands offered where neither
# belongs show on the command line.
FILES = ["chime.wav", "demo.txt", "hook.sh"]


def work_folder(tmp_path):
    work = tmp_path / "work"
    work.mkdir(exist_ok=True)
    for name in FILES:
        (work / name).touch()
    return work


def start_bash(tmp_path, env, prefix):
    # bash-completion loads a command's script from the completions folder of
    # each XDG_DATA_DIRS entry the first time the command is completed.
    env = dict(env, XDG_DATA_DIRS=f"{prefix}/share:/usr/share", PS1="$ ")
    rc = tmp_path / "bashrc"
    rc.write_text(". /usr/share/bash-completion/bash_completion\nPS1='$ '\n")
    return Shell(tmp_path, env, "bash", "--noprofile", "--rcfile", str(rc), "-i")


def start_zsh(tmp_path, env, prefix):
    home = tmp_path / "zdot"
    home.mkdir()
    (home / ".zshrc").write_text(
        f"fpath=({prefix}/share/zsh/site-functions $fpath)\n"
        "autoload -Uz compinit && compinit -u -D\nPS1='$ '\n")
    return Shell(tmp_path, dict(env, ZDOTDIR=str(home)), "zsh", "-i")


def start_fish(tmp_path, env, prefix):
    # fish reads vendor_completions.d of each XDG_DATA_DIRS entry.
    env = dict(env, XDG_DATA_DIRS=f"{prefix}/share:/usr/share")
    init = "set -g fish_greeting; function fish_prompt; echo -n '$ '; end"
    return Shell(tmp_path, env, "fish", "--init-command", init, "-i")


@pytest.fixture(params=["bash", "zsh", "fish"])
def shell(request, tmp_path, home, prefix):
    env = dict(home, PATH=f"{prefix}/bin:/usr/bin:/bin")
    sh = {"bash": start_bash, "zsh": start_zsh, "fish": start_fish}[request.param](
        tmp_path, env, prefix)
    try:
        sh.wait_for(lambda s: s.rstrip().endswith("$"), "no prompt")
        yield sh
    finally:
        sh.close()


def test_a_command_name_completes(shell):
    shell.type("pomly li", "Tab")
    shell.wait_for(lambda s: "$ pomly list" in s, "li did not complete to list")
    # After a flag (one that takes no value here), commands are offered again.
    shell.fresh_line()
    shell.type("pomly -d res", "Tab")
    shell.wait_for(lambda s: "$ pomly -d resume" in s, "res did not complete to resume")


def test_a_commands_flags_are_offered(shell):
    shell.type("pomly list --", "Tab")
    # bash lists the candidates on a second Tab; zsh and fish on the first.
    time.sleep(0.3)
    shell.type("Tab")
    screen = shell.wait_for(lambda s: "--json" in s and "--no-color" in s,
                            "no flags offered for list")
    for flag in ["--start", "--end", "--period", "--tag", "--help"]:
        assert flag in screen
    # Flags of other commands are not.
    assert "--port" not in screen and "--work" not in screen


@pytest.mark.parametrize("shell", ["zsh", "fish"], indirect=True)
def test_zsh_and_fish_show_what_each_command_does(shell):
    shell.type("pomly st", "Tab")
    # zsh first inserts what the candidates share ("stat"), and lists them on
    # the next Tab; fish lists them at once.
    time.sleep(0.3)
    shell.type("Tab")
    shell.wait_for(lambda s: "Print the status of the timer" in s and "Track your progress" in s,
                   "no descriptions for stats and status")


# (typed, the command line after one Tab). A flag's value completes from the
# names it takes (the periods, the built-in sounds and "off"), and sound flags
# and the session command from file names too; help's topic is a command.
VALUES = [
    ("pomly list --period yes", "pomly list --period yesterday"),
    ("pomly stats -p 36", "pomly stats -p 365days"),
    ("pomly edit-tag --period all", "pomly edit-tag --period all-time"),
    ("pomly delete -period 18", "pomly delete -period 180days"),
    ("pomly help edit-c", "pomly help edit-config"),
    ("pomly h edit-t", "pomly h edit-tag"),
    ("pomly --sound fire", "pomly --sound fireplace"),
    ("pomly --work-sound loud", "pomly --work-sound loud_bell"),
    ("pomly resume -bs of", "pomly resume -bs off"),
    ("pomly --break-sound chi", "pomly --break-sound chime.wav"),
    ("pomly resume --sound ./chi", "pomly resume --sound ./chime.wav"),
    ("pomly -cmd ./ho", "pomly -cmd ./hook.sh"),
]


def test_a_flags_value_and_a_help_topic_complete(shell):
    for typed, completed in VALUES:
        shell.fresh_line()
        shell.type(typed, "Tab")
        shell.wait_for(lambda s: f"$ {completed}" in s,
                       f"{typed!r} did not complete to {completed!r}")


# Values that are no listed name and no file (a date, a duration, a number, a
# tag), and what follows a help topic: Tab offers nothing, neither the
# commands ("delete") nor the folder's files ("demo.txt").
NOTHING = [
    "pomly --since de",
    "pomly -w de",
    "pomly list --start de",
    "pomly edit-tag -t de",
    "pomly stats --port de",
    "pomly help list de",
]


def test_a_value_without_candidates_completes_to_nothing(shell):
    for typed in NOTHING:
        shell.fresh_line()
        # The shell reads the key after Tab only once the completion is done.
        shell.type(typed, "Tab", "X")
        screen = shell.wait_for(lambda s: "X" in s, f"the key after Tab did not show: {typed!r}")
        assert shell.prompt_line().rstrip() == f"$ {typed}X", screen


def shows(screen, word):
    """Whether the screen shows word as a whole ("off" is also in "coffee_shop")."""
    return re.search(rf"(?<![\w.]){re.escape(word)}(?![\w.])", screen) is not None


@pytest.mark.parametrize("typed, offered", [
    ("pomly list --period ", ["today", "yesterday", "7days", "14days", "30days", "90days",
                              "180days", "365days", "all-time"]),
    ("pomly --sound ", ["bell", "birds", "coffee_shop", "fireplace", "loud_bell", "playground",
                        "rain", "tick_tock", "wind", "off", *FILES]),
])
def test_every_value_is_offered(shell, typed, offered):
    shell.type(typed, "Tab")
    # bash lists the candidates on a second Tab; zsh and fish on the first.
    time.sleep(0.3)
    shell.type("Tab")
    screen = shell.wait_for(lambda s: all(shows(s, word) for word in offered),
                            f"not every value offered after {typed!r}")
    assert not shows(screen, "help") and not shows(screen, "delete")
