// engine_ref is the reference side of the engine benchmark (bench/run_engine.sh).
//
//	engine_ref gen WORKLOAD          write the shared workload file
//	engine_ref run WORKLOAD DIR PHASE  time one phase's rows on the reference engine:
//	                                   insert (leaves the 50k file), commit or read
//
// The workload file holds session-like records and range queries, so that both
// engines run on identical bytes:
//
//	<records> <queries>
//	<key>\t<value>        one line per record, keys ascending
//	<start>\t<end>        one line per 7-day range query
//
// "run" prints one "<row> <nanoseconds per operation>" line per row, the same
// rows and format as engine_bench, the C++ side.
package main

import (
	"bufio"
	"bytes"
	"fmt"
	"os"
	"path/filepath"
	"sort"
	"strings"
	"syscall"
	"time"

	bolt "go.etcd.io/bbolt"
)

const (
	records        = 50000
	queries        = 1000
	singleCommits  = 200
	openCloseReps  = 200
	scanReps       = 20
	insertReps     = 5
	sessionsBucket = "sessions"
)

func die(format string, args ...interface{}) {
	fmt.Fprintf(os.Stderr, "engine_ref: "+format+"\n", args...)
	os.Exit(1)
}

func check(err error) {
	if err != nil {
		die("%v", err)
	}
}

// record is one session as the program stores it: a compact JSON object of
// about 350 bytes.
func record(start time.Time, n int) string {
	work := 25 * time.Minute
	end := start.Add(work)
	mid := start.Add(work / 2)
	tags := []string{`"deep-work"`, `"pomly"`, `"reading"`, `"writing"`, `"review"`}[:n%4+1]
	span := func(from, to time.Time) string {
		return fmt.Sprintf(`{"start_time":"%s","end_time":"%s"}`,
			from.Format(time.RFC3339Nano), to.Format(time.RFC3339Nano))
	}
	timeline := span(start, end)
	if n%4 == 0 { // paused once
		timeline = span(start, mid) + "," + span(mid.Add(3*time.Minute), end)
	}
	return fmt.Sprintf(`{"name":"Work session","tags":[%s],"start_time":"%s","end_time":"%s",`+
		`"duration":%d,"timeline":[%s],"completed":true}`,
		strings.Join(tags, ","), start.Format(time.RFC3339Nano), end.Format(time.RFC3339Nano),
		int64(work), timeline)
}

func cmdGen(path string) {
	loc, err := time.LoadLocation("Europe/Berlin")
	check(err)
	w := bufio.NewWriter(mustCreate(path))
	fmt.Fprintf(w, "%d %d\n", records, queries)
	t := time.Date(2013, 1, 1, 8, 0, 0, 0, loc)
	starts := make([]time.Time, records)
	for i := 0; i < records; i++ {
		// About two hours apart, with odd seconds and nanoseconds.
		t = t.Add(2*time.Hour + time.Duration(i%97)*time.Second + time.Duration(i*7919%1000000007))
		starts[i] = t
		fmt.Fprintf(w, "%s\t%s\n", t.Format(time.RFC3339Nano), record(t, i))
	}
	for q := 0; q < queries; q++ {
		s := starts[(q*7919)%(records-200)].Add(-time.Minute)
		fmt.Fprintf(w, "%s\t%s\n", s.Format(time.RFC3339Nano), s.AddDate(0, 0, 7).Format(time.RFC3339Nano))
	}
	check(w.Flush())
}

func mustCreate(path string) *os.File {
	f, err := os.Create(path)
	check(err)
	return f
}

type workload struct {
	keys, values [][]byte
	ranges       [][2][]byte
}

func load(path string) workload {
	data, err := os.ReadFile(path)
	check(err)
	lines := strings.Split(strings.TrimRight(string(data), "\n"), "\n")
	var n, m int
	_, err = fmt.Sscanf(lines[0], "%d %d", &n, &m)
	check(err)
	var wl workload
	for i, line := range lines[1:] {
		kv := strings.SplitN(line, "\t", 2)
		if i < n {
			wl.keys = append(wl.keys, []byte(kv[0]))
			wl.values = append(wl.values, []byte(kv[1]))
		} else {
			wl.ranges = append(wl.ranges, [2][]byte{[]byte(kv[0]), []byte(kv[1])})
		}
	}
	return wl
}

func open(path string) *bolt.DB {
	db, err := bolt.Open(path, 0600, &bolt.Options{Timeout: time.Second})
	check(err)
	return db
}

func median(ds []time.Duration) time.Duration {
	sort.Slice(ds, func(i, j int) bool { return ds[i] < ds[j] })
	return ds[len(ds)/2]
}

func report(row string, perOp time.Duration) { fmt.Printf("%s %d\n", row, perOp.Nanoseconds()) }

func insertAll(path string, wl workload) time.Duration {
	os.Remove(path)
	db := open(path)
	defer db.Close()
	start := time.Now()
	check(db.Update(func(tx *bolt.Tx) error {
		b, err := tx.CreateBucketIfNotExists([]byte(sessionsBucket))
		if err != nil {
			return err
		}
		for i := range wl.keys {
			if err := b.Put(wl.keys[i], wl.values[i]); err != nil {
				return err
			}
		}
		return nil
	}))
	return time.Since(start)
}

// insertPhase leaves the 50k file for the other phases.
func insertPhase(wl workload, path string) {
	var inserts []time.Duration
	for r := 0; r < insertReps; r++ {
		inserts = append(inserts, insertAll(path, wl))
	}
	report("insert_50k", median(inserts))
}

func commitPhase(wl workload, path, dir string) {
	// Each commit is paired with one round of the floor, run just before it,
	// so both see the same disk (fdatasync times drift with other I/O).
	floor := newFsyncFloor(dir)
	db := open(path)
	last := wl.keys[len(wl.keys)-1]
	var commits, floors []time.Duration
	for i := 0; i < singleCommits; i++ {
		floors = append(floors, floor.round(i))
		key := append(append([]byte{}, last...), fmt.Sprintf("#%03d", i)...)
		start := time.Now()
		check(db.Update(func(tx *bolt.Tx) error {
			return tx.Bucket([]byte(sessionsBucket)).Put(key, wl.values[i])
		}))
		commits = append(commits, time.Since(start))
	}
	report("single_commit", median(commits))
	report("fsync_floor", median(floors))
	check(db.Close())
	floor.f.Close()
}

func readPhase(wl workload, path string) {
	var opens []time.Duration
	for i := 0; i < openCloseReps; i++ {
		start := time.Now()
		db := open(path)
		check(db.Close())
		opens = append(opens, time.Since(start))
	}
	report("open_close", median(opens))

	db := open(path)
	defer db.Close()
	var scans []time.Duration
	total := 0
	for r := 0; r < scanReps; r++ {
		start := time.Now()
		check(db.View(func(tx *bolt.Tx) error {
			c := tx.Bucket([]byte(sessionsBucket)).Cursor()
			for k, v := c.First(); k != nil; k, v = c.Next() {
				total += len(k) + len(v)
			}
			return nil
		}))
		scans = append(scans, time.Since(start))
	}
	report("full_scan", median(scans))

	found := 0
	start := time.Now()
	check(db.View(func(tx *bolt.Tx) error {
		b := tx.Bucket([]byte(sessionsBucket))
		for _, r := range wl.ranges {
			c := b.Cursor()
			for k, v := c.Seek(r[0]); k != nil && bytes.Compare(k, r[1]) <= 0; k, v = c.Next() {
				found += len(v)
			}
		}
		return nil
	}))
	report("range_7d", time.Since(start)/time.Duration(len(wl.ranges)))
	fmt.Fprintf(os.Stderr, "engine_ref: scanned %d bytes, ranges returned %d bytes\n", total, found)
}

// fsyncFloor is the least a durable commit must do: write its pages and make
// them durable, then write its meta and make that durable. Two 4 KiB writes,
// each followed by fdatasync, on already written blocks.
type fsyncFloor struct {
	f    *os.File
	page []byte
}

const floorPages = 64

func newFsyncFloor(dir string) *fsyncFloor {
	fl := &fsyncFloor{mustCreate(filepath.Join(dir, "floor.bin")), bytes.Repeat([]byte{0xA5}, 4096)}
	for p := int64(0); p < floorPages; p++ {
		_, err := fl.f.WriteAt(fl.page, p*4096)
		check(err)
	}
	check(fl.f.Sync())
	return fl
}

func (fl *fsyncFloor) round(i int) time.Duration {
	start := time.Now()
	for _, off := range []int64{int64(i%(floorPages-2)+2) * 4096, int64(i%2) * 4096} {
		_, err := fl.f.WriteAt(fl.page, off)
		check(err)
		check(syscall.Fdatasync(int(fl.f.Fd())))
	}
	return time.Since(start)
}

func main() {
	args := os.Args[1:]
	switch {
	case len(args) == 2 && args[0] == "gen":
		cmdGen(args[1])
	case len(args) == 4 && args[0] == "run":
		wl, path := load(args[1]), filepath.Join(args[2], "ref.db")
		switch args[3] {
		case "insert":
			insertPhase(wl, path)
		case "commit":
			commitPhase(wl, path, args[2])
		case "read":
			readPhase(wl, path)
		default:
			die("unknown phase %q", args[3])
		}
	default:
		die("usage: engine_ref gen WORKLOAD | run WORKLOAD DIR insert|commit|read")
	}
}
