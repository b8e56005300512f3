package main

// Workload scripts shared with engine_tool: the same text drives both engines,
// so a file written by either one must dump to exactly the same entries.
//
// One operation per line; '#' starts a comment. PATH is bucket names joined by
// '/'. A KEY token "c*N" stands for the character c repeated N times.
//
//	update                          begin a read-write transaction
//	commit | rollback               end it
//	bucket PATH                     create every bucket along PATH if absent
//	put PATH KEY SIZE               put KEY with a generated value of SIZE bytes
//	delete PATH KEY                 delete KEY
//	fill PATH PREFIX FROM TO SIZE   put PREFIX%08d for FROM <= n < TO
//	erase PATH PREFIX FROM TO       delete PREFIX%08d for FROM <= n < TO
//	random PATH SEED COUNT KEYS MAXSIZE
//	                                COUNT random puts (3 in 4) and deletes of
//	                                keys r%06d below KEYS, sizes up to MAXSIZE
//	clear PATH                      delete every plain key through a cursor

import (
	"bufio"
	"fmt"
	"os"
	"strconv"
	"strings"

	bolt "go.etcd.io/bbolt"
)

// genValue is the value stored for key with the given size. It depends on
// both, so overwriting a key with another size changes its bytes.
func genValue(key []byte, size int) []byte {
	sum := 0
	for _, c := range key {
		sum += int(c)
	}
	v := make([]byte, size)
	for i := range v {
		v[i] = byte((i*31 + len(key)*7 + sum + size) % 251)
	}
	return v
}

// splitmix64, the generator behind "random".
type rng struct{ state uint64 }

func (r *rng) next() uint64 {
	r.state += 0x9E3779B97F4A7C15
	z := r.state
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9
	z = (z ^ (z >> 27)) * 0x94D049BB133111EB
	return z ^ (z >> 31)
}

func parseKey(tok string) []byte {
	if len(tok) >= 3 && tok[1] == '*' {
		n, err := strconv.Atoi(tok[2:])
		if err == nil {
			return []byte(strings.Repeat(tok[:1], n))
		}
	}
	return []byte(tok)
}

func seqKey(prefix string, n int) []byte { return []byte(fmt.Sprintf("%s%08d", prefix, n)) }

type scriptError struct {
	line int
	msg  string
}

func (e *scriptError) Error() string { return fmt.Sprintf("script line %d: %s", e.line, e.msg) }

// bucketAt creates (create=true) or finds the bucket at path.
func bucketAt(tx *bolt.Tx, path string, create bool) (*bolt.Bucket, error) {
	var b *bolt.Bucket
	for i, name := range strings.Split(path, "/") {
		var err error
		switch {
		case i == 0 && create:
			b, err = tx.CreateBucketIfNotExists([]byte(name))
		case i == 0:
			b = tx.Bucket([]byte(name))
		case create:
			b, err = b.CreateBucketIfNotExists([]byte(name))
		default:
			b = b.Bucket([]byte(name))
		}
		if err != nil {
			return nil, err
		}
		if b == nil {
			return nil, fmt.Errorf("bucket %q not found", path)
		}
	}
	return b, nil
}

func atoi(tok string) int {
	n, err := strconv.Atoi(tok)
	if err != nil {
		panic(fmt.Sprintf("bad number %q", tok))
	}
	return n
}

// runOp applies one operation inside tx.
func runOp(tx *bolt.Tx, f []string) error {
	want := map[string]int{"bucket": 2, "put": 4, "delete": 3, "fill": 6, "erase": 5, "random": 6, "clear": 2}
	n, ok := want[f[0]]
	if !ok {
		return fmt.Errorf("unknown operation %q", f[0])
	}
	if len(f) != n {
		return fmt.Errorf("%s takes %d arguments", f[0], n-1)
	}
	b, err := bucketAt(tx, f[1], f[0] == "bucket")
	if err != nil {
		return err
	}
	switch f[0] {
	case "put":
		k := parseKey(f[2])
		return b.Put(k, genValue(k, atoi(f[3])))
	case "delete":
		return b.Delete(parseKey(f[2]))
	case "fill":
		size := atoi(f[5])
		for i := atoi(f[3]); i < atoi(f[4]); i++ {
			k := seqKey(f[2], i)
			if err := b.Put(k, genValue(k, size)); err != nil {
				return err
			}
		}
	case "erase":
		for i := atoi(f[3]); i < atoi(f[4]); i++ {
			if err := b.Delete(seqKey(f[2], i)); err != nil {
				return err
			}
		}
	case "random":
		g := rng{uint64(atoi(f[2]))}
		count, keys, maxSize := atoi(f[3]), uint64(atoi(f[4])), uint64(atoi(f[5]))
		for i := 0; i < count; i++ {
			r := g.next()
			k := []byte(fmt.Sprintf("r%06d", r%keys))
			if r>>62 == 0 {
				err = b.Delete(k)
			} else {
				err = b.Put(k, genValue(k, int(g.next()%(maxSize+1))))
			}
			if err != nil {
				return err
			}
		}
	case "clear":
		c := b.Cursor()
		for k, _ := c.First(); k != nil; {
			if b.Bucket(k) != nil {
				k, _ = c.Next()
				continue
			}
			if err := c.Delete(); err != nil {
				return err
			}
			// After a cursor delete the reference engine's cursor already
			// points at the following entry; re-seek to stay independent of that.
			k, _ = c.Seek(k)
		}
	}
	return nil
}

// runScript applies the script at path to db, one transaction per update block.
func runScript(db *bolt.DB, path string) error {
	file, err := os.Open(path)
	if err != nil {
		return err
	}
	defer file.Close()
	var tx *bolt.Tx
	defer func() {
		if tx != nil {
			_ = tx.Rollback()
		}
	}()
	sc := bufio.NewScanner(file)
	for line := 1; sc.Scan(); line++ {
		text := sc.Text()
		if i := strings.IndexByte(text, '#'); i >= 0 {
			text = text[:i]
		}
		f := strings.Fields(text)
		if len(f) == 0 {
			continue
		}
		fail := func(err error) error { return &scriptError{line, err.Error()} }
		switch f[0] {
		case "update":
			if tx != nil {
				return fail(fmt.Errorf("nested update"))
			}
			if tx, err = db.Begin(true); err != nil {
				return fail(err)
			}
		case "commit", "rollback":
			if tx == nil {
				return fail(fmt.Errorf("%s outside update", f[0]))
			}
			if f[0] == "commit" {
				err = tx.Commit()
			} else {
				err = tx.Rollback()
			}
			tx = nil
			if err != nil {
				return fail(err)
			}
		default:
			if tx == nil {
				return fail(fmt.Errorf("%s outside update", f[0]))
			}
			if err := runOp(tx, f); err != nil {
				return fail(err)
			}
		}
	}
	if tx != nil {
		return fmt.Errorf("script ends inside an update")
	}
	return sc.Err()
}
