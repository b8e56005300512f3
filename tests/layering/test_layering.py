"""Dependencies point down only: a component's own code includes headers of
itself and of the components below it, never of one above. The order comes
from the build (the component list of the top-level CMakeLists.txt, lowest
first), so that the check and the build agree on what "below" means.

Test code is exempt: a component's tests may use the fakes and helpers of any
layer, as their TEST_DEPS say."""

import os
import re
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# Components after which anything may be included: tests and benchmarks.
UNLAYERED = ("tests/", "bench")
TEST_FILE = re.compile(r"(_test\.cc|test_util\.h|test_fixtures\.h|test_streams\.h|_probe\.cc)$|(^|/)(testdata|compat)/")


def component_of(path, components):
    """The component a path belongs to: the longest component folder holding it."""
    best = None
    for c in components:
        if path == c or path.startswith(c + "/"):
            if best is None or len(c) > len(best):
                best = c
    return best


def violations(root, order):
    """Every "file: includes header (component above)" found under root."""
    layered = [c for c in order if not c.startswith(UNLAYERED)]
    rank = {c: i for i, c in enumerate(layered)}
    found = []
    for comp in layered:
        folder = Path(root) / comp
        if not folder.is_dir():
            continue
        for f in sorted(folder.rglob("*")):
            if f.suffix not in (".cc", ".h"):
                continue
            rel = f.relative_to(root).as_posix()
            if component_of(rel, layered) != comp or TEST_FILE.search(rel):
                continue
            for inc in INCLUDE.findall(f.read_text(errors="replace")):
                target = component_of(inc, layered)
                if target is not None and rank[target] > rank[comp]:
                    found.append(f"{rel}: includes {inc} ({target} is above {comp})")
    return found


def component_order():
    order = os.environ.get("POMLY_COMPONENT_ORDER", "")
    assert order, "POMLY_COMPONENT_ORDER is not set (run through ctest)"
    return order.split(";")


def test_no_component_includes_a_header_from_above():
    root = os.environ["POMLY_SOURCE_DIR"]
    assert violations(root, component_order()) == []


def test_an_upward_include_is_caught(tmp_path):
    (tmp_path / "store/engine").mkdir(parents=True)
    (tmp_path / "store/engine/db.cc").write_text('#include "store/engine/db.h"\n#include "store/keys.h"\n')
    (tmp_path / "store/keys.cc").write_text('#include "store/engine/db.h"\n#include "app/app.h"\n')
    (tmp_path / "store/keys_test.cc").write_text('#include "app/app.h"\n')
    (tmp_path / "app").mkdir()
    (tmp_path / "app/app.cc").write_text('#include "store/keys.h"\n#include "pomly_version.h"\n')
    order = ["internal/errors", "store/engine", "store", "app", "tests/e2e"]
    assert sorted(violations(tmp_path, order)) == [
        "store/engine/db.cc: includes store/keys.h (store is above store/engine)",
        "store/keys.cc: includes app/app.h (app is above store)",
    ]
