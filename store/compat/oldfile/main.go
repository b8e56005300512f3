// oldfile writes and reads session-store files with the reference engine, so
// that the store's tests can start from a file that engine wrote and check
// what the store left behind.
//
//	oldfile write FILE   a file from before the 1.4.0 format: lengths in
//	                     minutes, keys of other forms, paused timers, no version
//	oldfile dump FILE    consistency check, then every bucket and entry in key
//	                     order: "bucket NAME" and "KEY VALUE" lines
package main

import (
	"bufio"
	"fmt"
	"os"
	"time"

	bolt "go.etcd.io/bbolt"
)

func die(format string, args ...interface{}) {
	fmt.Fprintf(os.Stderr, "oldfile: "+format+"\n", args...)
	os.Exit(1)
}

var oldSessions = [][2]string{
	{"2024-03-10T09:00:00+01:00",
		`{"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00",` +
			`"name":"Work session","tags":["maths"],"timeline":[{"start_time":` +
			`"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00"}],` +
			`"duration":25,"completed":true}`},
	{"2024-03-11 10:30:00 +0100 CET",
		`{ "duration" : 50, "completed" : false, "name" : "Work session", ` +
			`"start_time" : "2024-03-11T10:30:00.25+01:00", "legacy": 1 }`},
	{"2024-03-12T07:00:00Z",
		`{"start_time":"2024-03-12T08:00:00+01:00","end_time":"2024-03-12T08:05:00+01:00",` +
			`"name":"Work session","tags":[],"timeline":null,"duration":5,"completed":true}`},
}

var oldTimers = [][2]string{
	{"2024-03-10T08:00:00+01:00", `{"opts":null,"work_cycle":2}`},
	{"2024-03-11T08:00:00+01:00", `not even json`},
}

func put(tx *bolt.Tx, bucket string, records [][2]string) error {
	b, err := tx.CreateBucketIfNotExists([]byte(bucket))
	if err != nil {
		return err
	}
	for _, r := range records {
		if err := b.Put([]byte(r[0]), []byte(r[1])); err != nil {
			return err
		}
	}
	return nil
}

func open(path string) *bolt.DB {
	db, err := bolt.Open(path, 0600, &bolt.Options{Timeout: 5 * time.Second})
	if err != nil {
		die("open %s: %v", path, err)
	}
	return db
}

func write(path string) {
	db := open(path)
	err := db.Update(func(tx *bolt.Tx) error {
		if err := put(tx, "sessions", oldSessions); err != nil {
			return err
		}
		return put(tx, "timers", oldTimers)
	})
	if err != nil {
		die("write: %v", err)
	}
	if err := db.Close(); err != nil {
		die("close: %v", err)
	}
}

func dump(path string) {
	db := open(path)
	w := bufio.NewWriter(os.Stdout)
	err := db.View(func(tx *bolt.Tx) error {
		for err := range tx.Check() {
			return fmt.Errorf("check: %v", err)
		}
		return tx.ForEach(func(name []byte, b *bolt.Bucket) error {
			fmt.Fprintf(w, "bucket %s\n", name)
			return b.ForEach(func(k, v []byte) error {
				fmt.Fprintf(w, "%s %s\n", k, v)
				return nil
			})
		})
	})
	if err != nil {
		die("dump: %v", err)
	}
	if err := w.Flush(); err != nil {
		die("dump: %v", err)
	}
	if err := db.Close(); err != nil {
		die("close: %v", err)
	}
}

func main() {
	if len(os.Args) != 3 {
		die("usage: oldfile write|dump FILE")
	}
	switch os.Args[1] {
	case "write":
		write(os.Args[2])
	case "dump":
		dump(os.Args[2])
	default:
		die("unknown command %q", os.Args[1])
	}
}
