// dbfixture prepares and holds database files for the end-to-end tests with
// the reference engine, so that the program under test reads files it did not
// write itself.
//
//	dbfixture write FILE     read lines "BUCKET<TAB>KEY<TAB>VALUE" from standard
//	                         input and put them in one transaction
//	dbfixture dump FILE      print every entry of every bucket the same way
//	dbfixture hold FILE SECONDS
//	                         lock the file, print "locked", wait, release
package main

import (
	"bufio"
	"fmt"
	"os"
	"strconv"
	"strings"
	"time"

	bolt "go.etcd.io/bbolt"
)

func die(format string, args ...interface{}) {
	fmt.Fprintf(os.Stderr, "dbfixture: "+format+"\n", args...)
	os.Exit(1)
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
	defer db.Close()
	err := db.Update(func(tx *bolt.Tx) error {
		sc := bufio.NewScanner(os.Stdin)
		sc.Buffer(make([]byte, 1<<20), 1<<24)
		for sc.Scan() {
			if sc.Text() == "" {
				continue
			}
			parts := strings.SplitN(sc.Text(), "\t", 3)
			if len(parts) < 2 {
				return fmt.Errorf("bad line %q", sc.Text())
			}
			b, err := tx.CreateBucketIfNotExists([]byte(parts[0]))
			if err != nil {
				return err
			}
			// A line with only a bucket name creates the bucket.
			if len(parts) == 3 {
				if err := b.Put([]byte(parts[1]), []byte(parts[2])); err != nil {
					return err
				}
			}
		}
		return sc.Err()
	})
	if err != nil {
		die("write: %v", err)
	}
}

func dump(path string) {
	db := open(path)
	defer db.Close()
	w := bufio.NewWriter(os.Stdout)
	defer w.Flush()
	err := db.View(func(tx *bolt.Tx) error {
		return tx.ForEach(func(name []byte, b *bolt.Bucket) error {
			return b.ForEach(func(k, v []byte) error {
				fmt.Fprintf(w, "%s\t%s\t%s\n", name, k, v)
				return nil
			})
		})
	})
	if err != nil {
		die("dump: %v", err)
	}
}

func hold(path, seconds string) {
	n, err := strconv.Atoi(seconds)
	if err != nil {
		die("bad seconds %q", seconds)
	}
	db := open(path)
	fmt.Println("locked")
	time.Sleep(time.Duration(n) * time.Second)
	db.Close()
}

func main() {
	switch {
	case len(os.Args) == 3 && os.Args[1] == "write":
		write(os.Args[2])
	case len(os.Args) == 3 && os.Args[1] == "dump":
		dump(os.Args[2])
	case len(os.Args) == 4 && os.Args[1] == "hold":
		hold(os.Args[2], os.Args[3])
	default:
		die("usage: dbfixture write FILE | dump FILE | hold FILE SECONDS")
	}
}
