"""An in-memory model of the workload scripts that refdriver and engine_tool run.

Applying a script here gives the entries a correct engine must hold afterwards,
printed in the dump format both tools share, so each engine's files are
compared with what was put rather than only with each other.
"""

import copy

MASK64 = (1 << 64) - 1


def gen_value(key: bytes, size: int) -> bytes:
    """The value stored for key with the given size (same rule as the tools)."""
    c = len(key) * 7 + sum(key) + size
    # (i*31 + c) % 251 repeats every 251 bytes.
    pattern = bytes((i * 31 + c) % 251 for i in range(251))
    return (pattern * (size // 251 + 1))[:size]


class SplitMix64:
    def __init__(self, seed: int):
        self.state = seed & MASK64

    def next(self) -> int:
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)


def parse_key(tok: str) -> bytes:
    if len(tok) >= 3 and tok[1] == "*" and tok[2:].isdigit():
        return tok[0].encode() * int(tok[2:])
    return tok.encode()


def seq_key(prefix: str, n: int) -> bytes:
    return f"{prefix}{n:08d}".encode()


class Model:
    """Buckets are dicts: key -> dict (a nested bucket) or int (a value's size)."""

    def __init__(self):
        self.top = {}
        self._tx = None

    def _bucket(self, path: str, create: bool) -> dict:
        b = self._tx
        for name in path.split("/"):
            name = name.encode()
            if name not in b:
                if not create:
                    raise KeyError(f"bucket {path!r} not found")
                b[name] = {}
            b = b[name]
            if not isinstance(b, dict):
                raise ValueError(f"{path!r} is not a bucket")
        return b

    @staticmethod
    def _put(b: dict, key: bytes, size: int):
        if isinstance(b.get(key), dict):
            raise ValueError(f"{key!r} is a bucket")
        b[key] = size

    @staticmethod
    def _delete(b: dict, key: bytes):
        if isinstance(b.get(key), dict):
            raise ValueError(f"{key!r} is a bucket")
        b.pop(key, None)

    def _op(self, f):
        op, path, args = f[0], f[1], f[2:]
        b = self._bucket(path, create=(op == "bucket"))
        if op == "put":
            self._put(b, parse_key(args[0]), int(args[1]))
        elif op == "delete":
            self._delete(b, parse_key(args[0]))
        elif op == "fill":
            for n in range(int(args[1]), int(args[2])):
                self._put(b, seq_key(args[0], n), int(args[3]))
        elif op == "erase":
            for n in range(int(args[1]), int(args[2])):
                self._delete(b, seq_key(args[0], n))
        elif op == "random":
            g = SplitMix64(int(args[0]))
            count, keys, max_size = int(args[1]), int(args[2]), int(args[3])
            for _ in range(count):
                r = g.next()
                key = f"r{r % keys:06d}".encode()
                if r >> 62 == 0:
                    self._delete(b, key)
                else:
                    self._put(b, key, g.next() % (max_size + 1))
        elif op == "clear":
            for k in [k for k, v in b.items() if not isinstance(v, dict)]:
                del b[k]
        elif op != "bucket":
            raise ValueError(f"unknown operation {op!r}")

    def apply(self, script: str):
        for line in script.splitlines():
            f = line.split("#", 1)[0].split()
            if not f:
                continue
            if f[0] == "update":
                self._tx = copy.deepcopy(self.top)
            elif f[0] == "commit":
                self.top, self._tx = self._tx, None
            elif f[0] == "rollback":
                self._tx = None
            else:
                self._op(f)

    def dump(self) -> str:
        lines = []

        def walk(b: dict, path: str):
            for k in sorted(b):
                v = b[k]
                if isinstance(v, dict):
                    child = f"{path}/{k.hex()}"
                    lines.append(f"bucket {child}")
                    walk(v, child)
                else:
                    lines.append(f"key {path} {k.hex()} {gen_value(k, v).hex() or '-'}")

        for name in sorted(self.top):
            lines.append(f"bucket {name.hex()}")
            walk(self.top[name], name.hex())
        return "".join(line + "\n" for line in lines)
