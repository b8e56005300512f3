"""Files move between our engine and the reference engine in both directions.

Each scenario is a list of steps (a workload script and the bucket shapes it
must leave). Every scenario runs on three files: one written only by our
engine, one only by the reference, and one where the two take turns, so each
engine changes files the other wrote. After every step both engines'
consistency checks must pass and both must dump exactly the entries the
in-memory model holds.
"""

import struct
from pathlib import Path

import pytest

from conftest import ref_check
from workload import Model, gen_value

PAGE = 4096
# A value needing more than 0xFFFF pages, so that deleting it leaves a freelist
# whose count field overflows into the leading u64.
HUGE = 67_000 * PAGE


def lines(fmt: str, n: int) -> str:
    return "".join(fmt.format(i=i) + "\n" for i in range(n))


SCENARIOS = {
    "many_keys": [
        ("update\nbucket many\nfill many k 0 8000 40\ncommit\n"
         "update\nfill many k 8000 20000 150\ncommit\n", {"many": "paged"}),
        ("update\nrandom many 11 20000 30000 400\ncommit\n"
         "update\nerase many k 0 4000\ncommit\n", {}),
        ("update\nrandom many 12 10000 30000 50\nfill many z 0 3000 10\ncommit\n", {}),
    ],
    "nested_and_inline": [
        ("update\n"
         "bucket top/inline\nput top/inline a 10\nput top/inline b 0\n"
         "bucket top/empty\n"
         "bucket top/deep/er/and/deeper\nput top/deep/er/and/deeper leaf 20\n"
         "put top/deep key-beside-bucket 30\n"
         "bucket other\nput other k*32768 1\nput other x 0\n"
         "commit\n",
         {"top": "paged", "top/inline": "inline", "top/empty": "inline", "top/deep": "paged",
          "top/deep/er/and/deeper": "inline", "other": "paged"}),
        ("update\n" + lines("bucket top/wide/w{i:04d}\nput top/wide/w{i:04d} v 20", 300) +
         "bucket top/wide/paged\nfill top/wide/paged k 0 100 100\n"
         "fill top/inline c 0 20 100\ncommit\n",
         {"top/wide": "paged", "top/wide/w0123": "inline", "top/wide/paged": "paged",
          "top/inline": "paged"}),
        ("update\n" + lines("clear top/wide/w{i:04d}", 150) +
         "clear top/inline\nerase top/wide/paged k 0 99\ncommit\n",
         {"top/wide/w0001": "inline", "top/inline": "inline", "top/wide/paged": "inline"}),
    ],
    # A quarter page holds 16 + (16 + 3 + 989) bytes: one more value byte and
    # the bucket needs a page of its own.
    "grow_and_shrink": [
        ("update\nbucket g/b\nput g/b one 989\ncommit\n", {"g/b": "inline"}),
        ("update\nput g/b one 990\ncommit\n", {"g/b": "paged"}),
        ("update\nput g/b one 989\ncommit\n", {"g/b": "inline"}),
        ("update\nfill g/b k 0 400 100\ncommit\n", {"g/b": "paged"}),
        ("update\nerase g/b k 0 400\ncommit\n", {"g/b": "inline"}),
        ("update\ndelete g/b one\ncommit\n", {"g/b": "inline"}),
    ],
    "large_values": [
        ("update\nbucket big\nput big a 4097\nput big b 10000\nput big c 100000\n"
         "put big d 1000000\nput big e 4080\nfill big s 0 50 10\ncommit\n", {}),
        ("update\nput big b 10\nput big a 200000\ndelete big c\nput big f 3000000\ncommit\n", {}),
        ("update\ndelete big d\nput big b 20000\nrandom big 5 200 100 9000\ncommit\n", {}),
    ],
    "deletes": [
        ("update\nbucket d/sub\nfill d k 0 5000 200\nfill d/sub k 0 500 50\ncommit\n", {}),
        ("update\nerase d k 1000 4000\ncommit\n"
         "update\n" + lines("delete d k{i:08d}", 1000) + "commit\n", {}),
        ("update\nclear d\nerase d/sub k 0 500\ndelete d absent\ncommit\n", {"d/sub": "inline"}),
        ("update\nfill d k 0 100 10\nrollback\n"
         "update\nput d after 5\ncommit\n", {"d": "paged"}),
    ],
    "big_freelist": [
        (f"update\nbucket big\nput big huge {HUGE}\ncommit\n"
         "update\ndelete big huge\ncommit\n"
         "update\nfill big k 0 10 10\ncommit\n", {}),
        ("update\nrandom big 3 2000 3000 500\ncommit\n", {}),
        ("update\nfill big z 0 100 100\ncommit\n", {}),
    ],
}


def fnv1a64(data: bytes) -> int:
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def stored_freelist(db: Path) -> list:
    """The free page ids on the current meta's freelist page, read from the raw file."""
    with open(db, "rb") as f:
        head = f.read(PAGE)
        page_size = struct.unpack_from("<I", head, 24)[0]
        f.seek(page_size)
        metas = [head[:80], f.read(80)]
        best = None
        for m in metas:
            magic, version = struct.unpack_from("<II", m, 16)
            checksum = struct.unpack_from("<Q", m, 72)[0]
            if magic != 0xED0CDAED or version != 2 or checksum != fnv1a64(m[16:72]):
                continue
            freelist, hwm, txid = struct.unpack_from("<QQQ", m, 48)
            if best is None or txid > best[2]:
                best = (freelist, hwm, txid)
        assert best is not None, "no valid meta"
        freelist, hwm, _ = best
        f.seek(freelist * page_size)
        header = f.read(16)
        _, flags, count, overflow = struct.unpack("<QHHI", header)
        assert flags == 0x10, f"freelist page {freelist} has flags {flags:#x}"
        body = f.read((overflow + 1) * page_size - 16)
        if count == 0xFFFF:
            count = struct.unpack_from("<Q", body, 0)[0]
            assert count >= 0xFFFF, "overflowed count field holds a small number"
            body = body[8:]
        ids = list(struct.unpack_from(f"<{count}Q", body, 0))
        assert ids == sorted(set(ids)), "freelist ids are not ascending and unique"
        assert all(2 <= i < hwm for i in ids), "freelist id outside the used part of the file"
        return ids


def check_step(ref, ours, db: Path, model: Model, kinds: dict, step: int):
    ref_check(ref, db)
    # Our own consistency walk must accept whatever the reference accepts.
    ours.run("check", db)
    want = model.dump()
    for driver in (ref, ours):
        got = driver.dump(db)
        assert got == want, f"step {step}: {driver} dump differs from the model"
    for path, kind in kinds.items():
        info = ref.run("info", db, path).stdout
        assert info.startswith(kind + " "), f"step {step}: bucket {path} is {info.strip()}"
    ids = stored_freelist(db)
    assert int(ref.run("freepages", db).stdout) == len(ids)
    return ids


@pytest.mark.parametrize("writers", ["ours", "ref", "turns"])
@pytest.mark.parametrize("scenario", SCENARIOS)
def test_scenario(ref, ours, tmp_path, scenario, writers):
    db = tmp_path / "test.db"
    model = Model()
    for step, (script, kinds) in enumerate(SCENARIOS[scenario]):
        if writers == "turns":
            writer = ref if step % 2 == 0 else ours
        else:
            writer = ours if writers == "ours" else ref
        writer.write(db, script, tmp_path)
        model.apply(script)
        ids = check_step(ref, ours, db, model, kinds, step)
        if scenario == "big_freelist":
            assert len(ids) > 0xFFFF, f"step {step}: only {len(ids)} free pages"
    db.unlink()  # some are hundreds of megabytes; a failed test keeps its file


def test_new_files_match(ref, ours, tmp_path):
    """A file opened once and closed holds the same four pages from either engine."""
    files = {}
    for driver in (ref, ours):
        db = tmp_path / f"{driver}.db"
        assert driver.run("open", db, 1000).stdout.strip() == "ok"
        ref_check(ref, db)
        files[driver.name] = db.read_bytes()
    ours_bytes, ref_bytes = files["engine_tool"], files["refdriver"]
    assert ours_bytes[:4 * PAGE] == ref_bytes[:4 * PAGE]
    assert ours_bytes[4 * PAGE:].count(0) == len(ours_bytes) - 4 * PAGE


def test_each_engine_reads_an_empty_file_the_other_created(ref, ours, tmp_path):
    for creator, reader in ((ref, ours), (ours, ref)):
        db = tmp_path / f"{creator}.db"
        creator.run("open", db, 1000)
        assert reader.dump(db) == ""
        reader.write(db, "update\nbucket b\nput b k 3\ncommit\n", tmp_path)
        ref_check(ref, db)
        assert creator.dump(db) == f"bucket 62\nkey 62 6b {gen_value(b'k', 3).hex()}\n"


@pytest.mark.parametrize("page_size", [1024, 16384])
def test_files_of_another_page_size_keep_it(ref, ours, tmp_path, page_size):
    """A file made where pages are not 4 KiB is read and changed in its own page size."""
    db = tmp_path / "test.db"
    model = Model()
    steps = [s for s, _ in SCENARIOS["nested_and_inline"]] + [s for s, _ in SCENARIOS["deletes"]]
    script = tmp_path / "first.txt"
    script.write_text(steps[0])
    ref.run("write", "-pagesize", page_size, db, script)
    model.apply(steps[0])
    for step, text in enumerate(steps[1:], start=1):
        (ours if step % 2 else ref).write(db, text, tmp_path)
        model.apply(text)
        ref_check(ref, db)
        ours.run("check", db)
        assert ours.dump(db) == model.dump(), f"step {step}"
        assert struct.unpack_from("<I", db.read_bytes()[:PAGE], 24)[0] == page_size
