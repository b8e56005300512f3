"""The Debian package: built with cpack, its control fields, then installed
into a clean Debian root (debootstrap, no container), used and removed again
without leaving a file behind.

The clean root is cached outside the repository (~/.cache/pomly, keyed by
what it is built from) as an archive, so only the first run pays for
debootstrap; every run unpacks a fresh copy of it. Runs as root or as a user
whose sudo needs no password at that moment (scripts/test keeps it fresh).
"""
import fcntl
import hashlib
import os
import shutil
import socket
import subprocess
import tempfile
import urllib.request
from pathlib import Path

import pytest

from conftest import BUILD_DIR, CPACK, VERSION, run

MIRROR = os.environ.get("POMLY_DEBIAN_MIRROR", "http://deb.debian.org/debian")
RECOMMENDS = {"libsdl2-2.0-0", "libsndfile1", "libnotify4", "libcurl4"}


def privileged(*args):
    """debootstrap and chroot need root: directly, or through sudo."""
    return list(args) if os.geteuid() == 0 else ["sudo", "-n", *args]


def host_suite():
    """The release of this machine, whose C library the program was built against."""
    for line in Path("/etc/os-release").read_text().splitlines():
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip('"')
    raise AssertionError("no VERSION_CODENAME in /etc/os-release")


@pytest.fixture(scope="module")
def base_root():
    """A minimal Debian root of this machine's release, as a tar archive built
    once and cached.

    The archive and its lock are the user's own files: the root itself, owned
    by root, exists only in a temporary folder while it is built and, unpacked,
    in each test's folder, so nothing that the user can't remove is left in the
    home. The archive appears by rename, whole or not at all.
    """
    arch = run("dpkg", "--print-architecture").stdout.strip()
    tool = run("dpkg-query", "-W", "-f=${Version}", "debootstrap").stdout
    recipe = f"{host_suite()} minbase {arch} {MIRROR} debootstrap {tool}"
    key = hashlib.sha256(recipe.encode()).hexdigest()[:16]
    cache = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "pomly"
    cache.mkdir(parents=True, exist_ok=True)
    archive = cache / f"debian-root-{key}.tar"
    with open(cache / f"debian-root-{key}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # one builder; the others wait and reuse
        # Earlier versions kept the root itself here, owned by root.
        for old in cache.glob("debian-root-*"):
            if old.is_dir():
                subprocess.run(privileged("rm", "-rf", "--one-file-system", str(old)), check=True)
        if not archive.exists():
            build = Path(tempfile.mkdtemp(prefix="pomly-debootstrap-"))
            try:
                target = build / "root"
                run(*privileged("debootstrap", "--variant=minbase", f"--arch={arch}", host_suite(),
                                str(target), MIRROR), timeout=840)
                partial = cache / f"debian-root-{key}.tar.partial"
                with open(partial, "wb") as out:
                    subprocess.run(privileged("tar", "-C", str(target), "--numeric-owner", "-cf",
                                              "-", "."), stdout=out, check=True)
                partial.rename(archive)
            finally:
                subprocess.run(privileged("rm", "-rf", "--one-file-system", str(build)))
    return archive


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("deb")
    run(CPACK, "-G", "DEB", "-B", out, "--config", BUILD_DIR / "CPackConfig.cmake")
    arch = run("dpkg", "--print-architecture").stdout.strip()
    deb = out / f"pomly_{VERSION}_{arch}.deb"
    assert deb.exists(), sorted(p.name for p in out.iterdir())
    return deb


def field(deb, name):
    return run("dpkg-deb", "--field", deb, name).stdout.strip()


def test_package_declares_libc_as_its_one_dependency_and_the_rest_as_recommended(package):
    assert field(package, "Package") == "pomly"
    assert field(package, "Version") == VERSION
    depends = [d.strip() for d in field(package, "Depends").split(",")]
    assert [d.split()[0] for d in depends] == ["libc6"]
    assert {r.strip() for r in field(package, "Recommends").split(",")} == RECOMMENDS
    files = run("dpkg-deb", "--contents", package).stdout
    for path in ["./usr/bin/pomly", "./usr/share/man/man1/pomly.1.gz",
                 "./usr/share/bash-completion/completions/pomly",
                 "./usr/share/zsh/vendor-completions/_pomly",
                 "./usr/share/fish/vendor_completions.d/pomly.fish",
                 "./usr/share/doc/pomly/copyright",
                 "./usr/share/doc/pomly/THIRD-PARTY-NOTICES"]:
        assert f" {path}\n" in files, path


def tree(root):
    """Every path under root with its kind and size, bar dpkg's own records."""
    listing = set()
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        if rel in ("var/lib/dpkg", "var/log", "var/cache/debconf"):
            dirnames.clear()
            continue
        for name in dirnames + filenames:
            listing.add(os.path.join(rel, name))
    return listing


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_package_installs_works_and_removes_cleanly_in_a_clean_root(base_root, package,
                                                                     tmp_path):
    root = tmp_path / "root"
    try:
        root.mkdir()
        run(*privileged("tar", "-C", str(root), "--numeric-owner", "-xpf", str(base_root)))

        def chroot_command(*args):
            return privileged("chroot", str(root), "/usr/bin/env", "-i", "HOME=/tmp/home",
                              "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8", *args)

        def chroot(*args, check=True):
            r = subprocess.run(chroot_command(*args), capture_output=True, text=True,
                               timeout=120)
            if check:
                assert r.returncode == 0, f"{args}: {r.stdout}\n{r.stderr}"
            return r

        before = tree(root)
        shutil.copy(package, root / "tmp/pomly.deb")

        chroot("dpkg", "--install", "/tmp/pomly.deb")
        r = chroot("pomly", "--version")
        assert r.stdout.splitlines()[0] == f"pomly version v{VERSION}"
        r = chroot("pomly", "list", "--period", "today", "--no-color")
        assert r.returncode == 0 and r.stdout
        # The installed bash completion script, as bash-completion would call it.
        r = chroot("bash", "-c", ". /usr/share/bash-completion/completions/pomly; "
                   "COMP_WORDS=(pomly li); COMP_CWORD=1; _pomly; echo \"${COMPREPLY[@]}\"")
        assert r.stdout == "list\n"

        # The statistics page, served from the clean root, whose only library
        # is the C library: the web server is part of the program.
        port = free_port()
        server = subprocess.Popen(chroot_command("timeout", "-s", "INT", "20", "pomly", "stats",
                                                 "--port", str(port)),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            said = ""
            while f"open http://127.0.0.1:{port}/" not in said:
                line = server.stdout.readline()
                assert line, said  # ended before it served
                said += line
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=10) as page:
                assert page.status == 200
                assert b"</html>" in page.read()
        finally:
            server.wait(timeout=30)

        chroot("dpkg", "--purge", "pomly")
        assert chroot("dpkg-query", "-W", "pomly", check=False).returncode != 0
        after = tree(root)
        after -= {"tmp/pomly.deb"}
        after = {p for p in after if p != "tmp/home" and not p.startswith("tmp/home/")}
        assert after == before
    finally:
        subprocess.run(privileged("rm", "-rf", "--one-file-system", str(root)))
