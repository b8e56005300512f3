# Sourced by the benchmarks that run on a long history: builds the program
# (Release) in $build and the Go reference program bench/$1 beside it as
# $ref, makes a temporary home ($tmp, removed on exit) with proc_time, and
# writes ten years of history (50,000 sessions) with the reference engine
# into the store at $db. Sets pomly to the program. Needs root, build.
bench_history() {
  local ref_name="$1"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMLY_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target pomly >/dev/null
  (cd "$root/bench/$ref_name" &&
    GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$build/gocache" GOFLAGS= \
      go build -o "$build/$ref_name" .)
  ref="$build/$ref_name"

  tmp="$(mktemp -d "${TMPDIR:-/var/tmp}/pomly-bench.XXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  gcc -O2 -o "$tmp/proc_time" "$root/bench/proc_time.c"
  export TZ=Europe/Berlin NO_COLOR=1
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
  db="$XDG_DATA_HOME/pomly/pomly.db"
  mkdir -p "$(dirname "$db")"
  "$ref" gen "$db"
  pomly="$build/cmd/pomly/pomly"
}
