"""A file from before the 1.4.0 format, written by the reference engine, is
converted once by the store, and the result passes the reference engine's
consistency check and reads back as expected; a second open changes nothing.

Run by ctest with OLDFILE (the Go tool) and STORE_OPEN (our opener) set.
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

EXPECTED = """bucket pomly
version v1.4.2
bucket sessions
2024-03-10T09:00:00+01:00 {"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00","name":"Work session","tags":["maths"],"timeline":[{"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00"}],"duration":1500000000000,"completed":true}
2024-03-11T10:30:00.25+01:00 {"start_time":"2024-03-11T10:30:00.25+01:00","end_time":"0001-01-01T00:00:00Z","name":"Work session","tags":null,"timeline":null,"duration":3000000000000,"completed":false}
2024-03-12T08:00:00+01:00 {"start_time":"2024-03-12T08:00:00+01:00","end_time":"2024-03-12T08:05:00+01:00","name":"Work session","tags":[],"timeline":null,"duration":300000000000,"completed":true}
bucket timers
"""


def run(*args: str) -> str:
    proc = subprocess.run(args, capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(args)} exited {proc.returncode}: {proc.stderr}")
    return proc.stdout


def main() -> None:
    oldfile, store_open = os.environ["OLDFILE"], os.environ["STORE_OPEN"]
    # The keys above carry Berlin's winter offset.
    os.environ["TZ"] = "Europe/Berlin"
    with tempfile.TemporaryDirectory() as tmp:
        db = str(Path(tmp) / "pomly.db")
        run(oldfile, "write", db)
        run(store_open, db)
        first = run(oldfile, "dump", db)
        if first != EXPECTED:
            sys.exit(f"converted file differs:\n{first}\nexpected:\n{EXPECTED}")
        run(store_open, db)
        if run(oldfile, "dump", db) != first:
            sys.exit("a second open changed the file")
    print("ok")


if __name__ == "__main__":
    main()
