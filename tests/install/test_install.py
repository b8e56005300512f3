"""`cmake --install`: every file in its place, and a manual page that renders
cleanly and lists what the program's own help lists."""
import gzip
import json
import re
import subprocess
from pathlib import Path

from conftest import VERSION, run

EXPECTED_FILES = {
    "bin/pomly",
    "share/man/man1/pomly.1.gz",
    "share/bash-completion/completions/pomly",
    "share/zsh/site-functions/_pomly",
    "share/fish/vendor_completions.d/pomly.fish",
    "share/doc/pomly/README.md",
    "share/doc/pomly/LICENSE",
    "share/doc/pomly/THIRD-PARTY-NOTICES",
}


def test_install_puts_each_file_in_its_place(prefix, home):
    files = {str(p.relative_to(prefix)) for p in prefix.rglob("*") if not p.is_dir()}
    assert files == EXPECTED_FILES
    r = run(prefix / "bin/pomly", "--version", env=home)
    assert r.stdout.splitlines()[0] == f"pomly version v{VERSION}"
    assert "MIT License" in (prefix / "share/doc/pomly/LICENSE").read_text()
    # Every library and page component built into the program has its licence:
    # the page's packages and every package they bring into the bundle.
    notices = (prefix / "share/doc/pomly/THIRD-PARTY-NOTICES").read_text()
    lock = json.loads((Path(__file__).parents[2] / "package-lock.json").read_text())
    bundled = {path.rsplit("node_modules/", 1)[1] for path, entry in lock["packages"].items()
               if path and not entry.get("dev")}
    assert {"apexcharts", "@svgdotjs/svg.js", "air-datepicker", "@fontsource/inter"} <= bundled
    for part in ["libfmt-dev", "libyaml-cpp-dev", "libutf8proc-dev", "libhowardhinnant-date-dev",
                 "libcpp-httplib-dev", *sorted(bundled)]:
        assert f"\n{part} " in notices, part
    assert "SIL OPEN FONT LICENSE" in notices.upper()


def man_page(prefix, tmp_path):
    page = tmp_path / "pomly.1"
    page.write_bytes(gzip.decompress((prefix / "share/man/man1/pomly.1.gz").read_bytes()))
    return page


def test_man_page_renders_without_warnings(prefix, tmp_path, home):
    page = man_page(prefix, tmp_path)
    r = run("groff", "-ww", "-z", "-man", page)
    assert r.stderr == ""
    r = run("man", "-l", page, env=dict(home, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
    assert r.stderr == ""
    assert r.stdout.startswith("POMLY(1)")


def rendered(prefix, tmp_path, home):
    """The page as plain text by section (the lines under each heading), white
    space collapsed and dashes plain; "" holds the whole page."""
    r = run("man", "--nh", "--nj", "-l", man_page(prefix, tmp_path),
            env=dict(home, MANWIDTH="1000", MANPAGER="cat", PAGER="cat"))
    text = re.sub(r".\x08", "", r.stdout).replace("\u2212", "-").replace("\u2010", "-")
    sections = {"": []}
    current = None
    for line in text.splitlines()[1:-1]:  # without the header and footer lines
        if re.fullmatch(r"[A-Z][A-Z ]+", line):
            current = line
            sections[current] = []
        elif current:
            sections[current].append(line)
        sections[""].append(line)
    return {name: " ".join(" ".join(lines).split()) for name, lines in sections.items()}


def help_entries(out):
    """The (forms, usage) pairs of the option lines of a command's help."""
    entries = []
    section = False
    for line in out.splitlines():
        if line == "OPTIONS:":
            section = True
        elif section and line.startswith("   --") or section and line.startswith("   -"):
            forms, usage = re.split(r"\s{2,}", line.strip(), maxsplit=1)
            entries.append([forms, usage])
        elif section and line.startswith("      ") and entries:
            entries[-1][1] += " " + line.strip()  # a usage text's next line
    return entries


def test_man_page_lists_every_command_flag_variable_file_and_status(prefix, tmp_path, home):
    man = rendered(prefix, tmp_path, home)
    page = man[""]
    env = dict(home, NO_COLOR="")
    pomly = prefix / "bin/pomly"

    # Commands and their usage texts, from the app help's command list.
    app_help = run(pomly, "--help", env=env).stdout
    commands = re.findall(r"^   (\S[^\n]*?)\s{2,}(\S[^\n]*)$", app_help, re.M)
    assert len(commands) == 11
    for names, usage in commands:
        for name in names.split(", "):
            assert re.search(rf"(^| ){re.escape(name)}[ ,]", man["COMMANDS"]), name
        assert usage in page

    # Each command's flags as its help lists them (forms and usage text); a
    # switch's "(default: false)" goes without saying.
    for names, _ in commands:
        name = names.split(", ")[0]
        entries = help_entries(run(pomly, "help", name, env=env).stdout)
        assert entries, name
        for forms, usage in entries:
            assert forms in page, (name, forms)
            usage = re.sub(r"\s+", " ", usage.removesuffix(" (default: false)"))
            assert usage in page, (name, usage)

    # Global flags: every name and alias of the app help's OPTIONS, written in
    # the manual as there: the name with two dashes, each alias with one
    # ("-int", not "--int").
    flags = re.findall(r"^\s+((?:-\S+, )*)--(\S+) $", app_help, re.M)
    assert len(flags) == 17
    for aliases, name in flags:
        for form in [f"--{name}", *re.findall(r"(-\S+),", aliases)]:
            assert re.search(rf"(^| ){re.escape(form)}\b", man["OPTIONS"]), form

    variables = man["ENVIRONMENT"]
    for var in ["POMLY_ENV", "NO_COLOR", "POMLY_NO_COLOR", "POMLY_UPDATE_NOTIFIER", "VISUAL",
                "EDITOR", "SHELL", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
                "XDG_DATA_DIRS"]:
        assert re.search(rf"\b{var}\b", variables), var
    files = man["FILES"]
    for path in ["$XDG_CONFIG_HOME/pomly/config.yml", "$XDG_DATA_HOME/pomly/pomly.db",
                 "$XDG_DATA_HOME/pomly/status.json", "$XDG_DATA_HOME/pomly/log/pomly.log"]:
        assert path in files
    statuses = man["EXIT STATUS"]
    for status in ["0", "1", "3"]:
        assert re.search(rf"(^| ){status} [A-Za-z]", statuses), status
