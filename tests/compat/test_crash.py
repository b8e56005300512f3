"""A process killed at any moment of a stream of commits loses nothing it acknowledged.

engine_tool's crash command commits in a loop and prints each commit's number
once the commit returned. We kill it with SIGKILL after a random delay, then
check that the file opens in our engine, holds exactly the workload state of
one commit (engine_tool crashverify) that is no older than the last one
acknowledged or seen before, and at most one newer than that, and
passes the reference engine's consistency check. The next round continues on
the same file.

POMLY_CRASH_ROUNDS sets the number of rounds (thousands by hand; the default is
POMLY_CRASH_DEFAULT_ROUNDS, which the build sets, else 200); POMLY_CRASH_SEED
replays one run's kill delays.
"""

import os
import random
import time

from conftest import ref_check


def test_kill_during_commits_keeps_acknowledged_state(ref, ours, tmp_path):
    rounds = int(os.environ.get("POMLY_CRASH_ROUNDS",
                                os.environ.get("POMLY_CRASH_DEFAULT_ROUNDS", "200")))
    seed = int(os.environ.get("POMLY_CRASH_SEED", str(random.randrange(1 << 32))))
    rng = random.Random(seed)
    print(f"POMLY_CRASH_SEED={seed}")
    db = tmp_path / "crash.db"
    # Created up front: a kill while the very first open writes the new-file
    # layout may leave a file that never became a database.
    ours.run("open", db, 1000)
    acked = 0  # the last commit acknowledged
    stored = 0  # the commit the file held after the previous round
    killed_mid_stream = 0
    for n in range(rounds):
        proc = ours.popen("crash", db)
        # Mostly kill among the commits, timed from the first acknowledgement;
        # sometimes at any moment from the start, open included.
        first = "" if rng.random() < 0.2 else proc.stdout.readline()
        time.sleep(rng.uniform(0.0, 0.03))
        proc.kill()
        # Read through the same buffered stream as readline (communicate would
        # skip what it buffered).
        out, err = proc.stdout.read(), proc.stderr.read()
        proc.wait()
        acks = [int(x) for x in (first + out).split()]
        context = f"round {n} (POMLY_CRASH_SEED={seed})"
        assert proc.returncode == -9, f"{context}: crash loop ended by itself: {err}"
        if acks:
            assert acks == list(range(stored + 1, acks[-1] + 1)), f"{context}: acks {acks} after {stored}"
            acked = acks[-1]
            killed_mid_stream += 1
        # The commit after the last acknowledged one may have become durable
        # without its acknowledgement; nothing older may be lost.
        low = max(acked, stored)
        verify = ours.run("crashverify", db, low, low + 1, check=False)
        assert verify.returncode == 0, f"{context}: {verify.stdout}{verify.stderr}"
        stored = int(verify.stdout.split()[1])
        ref_check(ref, db)
    print(f"{rounds} rounds, {killed_mid_stream} killed after a commit, {acked} commits acknowledged")
    # Most kills must land among commits, not all before the first one.
    assert killed_mid_stream >= rounds // 2
