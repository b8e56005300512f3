"""The installed completion scripts in the real shells, typed in a terminal
(a tmux pane): each asks the installed program for its candidates."""
import subprocess
import time

import pytest


class Shell:
    """One interactive shell in a detached tmux session; what the screen shows."""

    def __init__(self, tmp_path, env, *command):
        self.sock = str(tmp_path / "tmux.sock")
        self._tmux("-f", "/dev/null", "new-session", "-d", "-x", "200", "-y", "40", *command,
                   env=env)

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
