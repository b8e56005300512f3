// refdriver runs the reference engine on database files for the compatibility
// and crash tests: it writes workload scripts, checks files for consistency,
// dumps their entries in the format engine_tool prints, and holds or probes
// the file lock.
//
//	refdriver write [-pagesize N] FILE SCRIPT...   apply scripts (see script.go)
//	refdriver check FILE                           consistency check; exit 1 on errors
//	refdriver dump FILE                            every bucket and entry, in key order
//	refdriver info FILE PATH                       "inline" or "paged", and the key count
//	refdriver freepages FILE                       free page ids on the stored freelist
//	refdriver hold FILE SECONDS                    lock the file, print "locked", wait
//	refdriver open FILE TIMEOUT_MS                 try to open; print "ok" or the error
package main

import (
	"bufio"
	"encoding/hex"
	"fmt"
	"os"
	"strconv"
	"strings"
	"time"

	bolt "go.etcd.io/bbolt"
)

// Exit statuses: 1 for a failed check or operation, 2 for a bad command line,
// 3 when the file lock was not obtained in time.
const (
	exitFailed  = 1
	exitUsage   = 2
	exitTimeout = 3
)

func die(status int, format string, args ...interface{}) {
	fmt.Fprintf(os.Stderr, "refdriver: "+format+"\n", args...)
	os.Exit(status)
}

func open(path string, opts *bolt.Options) *bolt.DB {
	if opts == nil {
		opts = &bolt.Options{}
	}
	if opts.Timeout == 0 {
		opts.Timeout = 5 * time.Second
	}
	db, err := bolt.Open(path, 0600, opts)
	if err != nil {
		status := exitFailed
		if err.Error() == "timeout" {
			status = exitTimeout
		}
		die(status, "open %s: %v", path, err)
	}
	return db
}

func closeDB(db *bolt.DB) {
	if err := db.Close(); err != nil {
		die(exitFailed, "close: %v", err)
	}
}

func hexOrDash(b []byte) string {
	if len(b) == 0 {
		return "-"
	}
	return hex.EncodeToString(b)
}

// dumpBucket prints b's entries in key order. A nested bucket prints as a
// "bucket" line followed by its own entries; plain entries as "key" lines.
// Empty byte strings print as "-".
func dumpBucket(w *bufio.Writer, b *bolt.Bucket, path string) {
	c := b.Cursor()
	for k, v := c.First(); k != nil; k, v = c.Next() {
		if sub := b.Bucket(k); sub != nil {
			child := path + "/" + hex.EncodeToString(k)
			fmt.Fprintf(w, "bucket %s\n", child)
			dumpBucket(w, sub, child)
			continue
		}
		fmt.Fprintf(w, "key %s %s %s\n", path, hex.EncodeToString(k), hexOrDash(v))
	}
}

func cmdDump(path string) {
	db := open(path, nil)
	w := bufio.NewWriter(os.Stdout)
	err := db.View(func(tx *bolt.Tx) error {
		return tx.ForEach(func(name []byte, b *bolt.Bucket) error {
			p := hex.EncodeToString(name)
			fmt.Fprintf(w, "bucket %s\n", p)
			dumpBucket(w, b, p)
			return nil
		})
	})
	if err != nil {
		die(exitFailed, "dump: %v", err)
	}
	if err := w.Flush(); err != nil {
		die(exitFailed, "dump: %v", err)
	}
	closeDB(db)
}

func cmdCheck(path string) {
	db := open(path, nil)
	failed := 0
	err := db.View(func(tx *bolt.Tx) error {
		for err := range tx.Check() {
			fmt.Println(err)
			failed++
		}
		return nil
	})
	closeDB(db)
	if err != nil {
		die(exitFailed, "check: %v", err)
	}
	if failed > 0 {
		die(exitFailed, "%s: %d consistency errors", path, failed)
	}
	fmt.Println("ok")
}

func cmdInfo(path, bucket string) {
	db := open(path, nil)
	err := db.View(func(tx *bolt.Tx) error {
		b, err := bucketAt(tx, bucket, false)
		if err != nil {
			return err
		}
		kind := "paged"
		if b.Root() == 0 {
			kind = "inline"
		}
		fmt.Printf("%s keys=%d\n", kind, b.Stats().KeyN)
		return nil
	})
	closeDB(db)
	if err != nil {
		die(exitFailed, "info: %v", err)
	}
}

func cmdFreePages(path string) {
	db := open(path, nil)
	fmt.Println(db.Stats().FreePageN)
	closeDB(db)
}

func cmdWrite(args []string) {
	opts := &bolt.Options{}
	if len(args) >= 2 && args[0] == "-pagesize" {
		opts.PageSize = atoi(args[1])
		args = args[2:]
	}
	if len(args) < 2 {
		die(exitUsage, "write [-pagesize N] FILE SCRIPT...")
	}
	db := open(args[0], opts)
	for _, script := range args[1:] {
		if err := runScript(db, script); err != nil {
			die(exitFailed, "%s: %v", script, err)
		}
	}
	closeDB(db)
}

func cmdHold(path, seconds string) {
	secs, err := strconv.ParseFloat(seconds, 64)
	if err != nil {
		die(exitUsage, "bad seconds %q", seconds)
	}
	db := open(path, nil)
	fmt.Println("locked")
	time.Sleep(time.Duration(secs * float64(time.Second)))
	closeDB(db)
}

func cmdOpen(path, timeoutMs string) {
	ms := atoi(timeoutMs)
	db, err := bolt.Open(path, 0600, &bolt.Options{Timeout: time.Duration(ms) * time.Millisecond})
	if err != nil {
		fmt.Println(err)
		if err.Error() == "timeout" {
			os.Exit(exitTimeout)
		}
		os.Exit(exitFailed)
	}
	fmt.Println("ok")
	closeDB(db)
}

func main() {
	args := os.Args[1:]
	if len(args) == 0 {
		die(exitUsage, "usage: refdriver write|check|dump|info|freepages|hold|open ...")
	}
	need := func(n int) {
		if len(args)-1 != n {
			die(exitUsage, "%s takes %d arguments", args[0], n)
		}
	}
	defer func() {
		if r := recover(); r != nil {
			die(exitFailed, "%s", strings.TrimSpace(fmt.Sprint(r)))
		}
	}()
	switch args[0] {
	case "write":
		cmdWrite(args[1:])
	case "check":
		need(1)
		cmdCheck(args[1])
	case "dump":
		need(1)
		cmdDump(args[1])
	case "info":
		need(2)
		cmdInfo(args[1], args[2])
	case "freepages":
		need(1)
		cmdFreePages(args[1])
	case "hold":
		need(2)
		cmdHold(args[1], args[2])
	case "open":
		need(2)
		cmdOpen(args[1], args[2])
	default:
		die(exitUsage, "unknown command %q", args[0])
	}
}
