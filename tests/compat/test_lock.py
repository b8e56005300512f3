"""Only one process holds a database file, whichever engine each one runs."""

import time

import pytest

from conftest import EXIT_TIMEOUT

PAIRS = [("ref", "ours"), ("ours", "ref"), ("ours", "ours")]


def pick(ref, ours, name):
    return ref if name == "ref" else ours


@pytest.mark.parametrize("holder_name,prober_name", PAIRS)
def test_holder_makes_the_other_time_out(ref, ours, tmp_path, holder_name, prober_name):
    holder, prober = pick(ref, ours, holder_name), pick(ref, ours, prober_name)
    db = tmp_path / "lock.db"
    holder.run("open", db, 1000)
    proc = holder.popen("hold", db, 60)
    try:
        assert proc.stdout.readline().strip() == "locked"
        started = time.monotonic()
        probe = prober.run("open", db, 400, check=False)
        waited = time.monotonic() - started
        assert (probe.returncode, probe.stdout.strip()) == (EXIT_TIMEOUT, "timeout")
        # It retried for its timeout rather than giving up at the first refusal.
        assert waited >= 0.3
    finally:
        proc.kill()
        proc.wait()
    # The lock dies with its holder.
    assert prober.run("open", db, 400).stdout.strip() == "ok"


@pytest.mark.parametrize("holder_name,prober_name", PAIRS)
def test_waiter_gets_the_lock_once_released(ref, ours, tmp_path, holder_name, prober_name):
    holder, prober = pick(ref, ours, holder_name), pick(ref, ours, prober_name)
    db = tmp_path / "lock.db"
    holder.run("open", db, 1000)
    proc = holder.popen("hold", db, 1)
    try:
        assert proc.stdout.readline().strip() == "locked"
        assert prober.run("open", db, 10_000).stdout.strip() == "ok"
    finally:
        proc.kill()
        proc.wait()
