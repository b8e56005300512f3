// list_ref is the reference side of the session-list benchmark (bench/list.sh):
// the work of listing every session as JSON, done in Go with the reference
// engine and encoding/json.
//
//	list_ref gen FILE            write ten years of sessions (50,000) ending now
//	list_ref list [-decode-only] FILE
//	                             open and prepare the store, scan the whole range,
//	                             decode every record; then encode the list and
//	                             print it (not with -decode-only)
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"fmt"
	"os"
	"time"

	bolt "go.etcd.io/bbolt"
)

const sessions = 50000

type timeline struct {
	StartTime time.Time `json:"start_time"`
	EndTime   time.Time `json:"end_time"`
}

type session struct {
	StartTime time.Time     `json:"start_time"`
	EndTime   time.Time     `json:"end_time"`
	Name      string        `json:"name"`
	Tags      []string      `json:"tags"`
	Timeline  []timeline    `json:"timeline"`
	Duration  time.Duration `json:"duration"`
	Completed bool          `json:"completed"`
}

func check(err error) {
	if err != nil {
		fmt.Fprintf(os.Stderr, "list_ref: %v\n", err)
		os.Exit(1)
	}
}

// Sessions about 105 minutes apart, so that 50,000 of them reach back ten
// years; one in four was paused once, one in ten abandoned.
func gen(path string) {
	db, err := bolt.Open(path, 0600, &bolt.Options{Timeout: time.Second})
	check(err)
	defer db.Close()
	step := 105 * time.Minute
	base := time.Now().Add(-sessions * step).Truncate(time.Second)
	tags := [][]string{{"deep-work"}, {"pomly", "reading"}, {"writing"}, {"review", "deep-work", "pomly"}}
	check(db.Update(func(tx *bolt.Tx) error {
		b, err := tx.CreateBucketIfNotExists([]byte("sessions"))
		check(err)
		_, err = tx.CreateBucketIfNotExists([]byte("timers"))
		check(err)
		p, err := tx.CreateBucketIfNotExists([]byte("pomly"))
		check(err)
		check(p.Put([]byte("version"), []byte("v1.4.2")))
		for i := 0; i < sessions; i++ {
			// Odd seconds and fractions, so that keys of every length occur.
			t := base.Add(time.Duration(i)*step + time.Duration(i%97)*time.Second +
				time.Duration(i*7919%1000000000))
			s := session{StartTime: t, EndTime: t.Add(25 * time.Minute), Name: "Work session",
				Tags: tags[i%len(tags)], Duration: 25 * time.Minute, Completed: i%10 != 0}
			if i%4 == 0 {
				mid := t.Add(12 * time.Minute)
				s.Timeline = []timeline{{t, mid}, {mid.Add(3 * time.Minute), s.EndTime.Add(3 * time.Minute)}}
				s.EndTime = s.EndTime.Add(3 * time.Minute)
			} else {
				s.Timeline = []timeline{{t, s.EndTime}}
			}
			v, err := json.Marshal(s)
			check(err)
			check(b.Put([]byte(t.Format(time.RFC3339Nano)), v))
		}
		return nil
	}))
}

// The store's preparation on open, then the range scan of "all-time".
func list(path string, decodeOnly bool) {
	db, err := bolt.Open(path, 0600, &bolt.Options{Timeout: time.Second})
	check(err)
	defer db.Close()
	check(db.Update(func(tx *bolt.Tx) error {
		for _, name := range []string{"sessions", "timers", "pomly"} {
			if _, err := tx.CreateBucketIfNotExists([]byte(name)); err != nil {
				return err
			}
		}
		return nil
	}))
	check(db.Update(func(tx *bolt.Tx) error {
		if string(tx.Bucket([]byte("pomly")).Get([]byte("version"))) != "v1.4.2" {
			return tx.Bucket([]byte("pomly")).Put([]byte("version"), []byte("v1.4.2"))
		}
		return nil
	}))
	now := time.Now()
	start := time.Time{}
	end := time.Date(now.Year(), now.Month(), now.Day(), 23, 59, 59, 0, now.Location())
	var out []session
	check(db.View(func(tx *bolt.Tx) error {
		c := tx.Bucket([]byte("sessions")).Cursor()
		lo := []byte(start.Format(time.RFC3339))
		hi := []byte(end.Format(time.RFC3339))
		k, v := c.Seek(lo)
		if pk, pv := c.Prev(); pk != nil {
			var s session
			check(json.Unmarshal(pv, &s))
			if s.EndTime.After(start) {
				k, v = pk, pv
			} else {
				k, v = c.Next()
			}
		} else {
			k, v = c.Seek(lo)
		}
		for ; k != nil && bytes.Compare(k, hi) <= 0; k, v = c.Next() {
			var s session
			if err := json.Unmarshal(v, &s); err != nil {
				return err
			}
			out = append(out, s)
		}
		return nil
	}))
	if decodeOnly {
		fmt.Fprintln(os.Stderr, len(out))
		return
	}
	w := bufio.NewWriter(os.Stdout)
	check(json.NewEncoder(w).Encode(out))
	check(w.Flush())
}

func main() {
	switch {
	case len(os.Args) == 3 && os.Args[1] == "gen":
		gen(os.Args[2])
	case len(os.Args) == 3 && os.Args[1] == "list":
		list(os.Args[2], false)
	case len(os.Args) == 4 && os.Args[1] == "list" && os.Args[2] == "-decode-only":
		list(os.Args[3], true)
	default:
		fmt.Fprintln(os.Stderr, "usage: list_ref gen FILE | list [-decode-only] FILE")
		os.Exit(2)
	}
}
