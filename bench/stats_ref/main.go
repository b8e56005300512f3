// stats_ref is the reference side of the statistics benchmark (bench/stats.sh):
// the work of `pomly stats --json`, done in Go with the reference engine,
// encoding/json and the time package, walking minutes one step at a time as
// the aggregation rules are written.
//
//	stats_ref gen FILE               write ten years of sessions (50,000) ending now
//	stats_ref stats PERIOD FILE      open and prepare the store, scan the period's
//	                                 range, decode every record, aggregate and
//	                                 print the statistics document
//	stats_ref range START END FILE   the same for the range between two RFC 3339
//	                                 times (a check for the end-to-end tests)
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"fmt"
	"math"
	"os"
	"sort"
	"strconv"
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
		fmt.Fprintf(os.Stderr, "stats_ref: %v\n", err)
		os.Exit(1)
	}
}

// Sessions about 105 minutes apart, so that 50,000 of them reach back ten
// years; each ran in one to four stretches with pauses between them, one in
// ten was abandoned, one in seven has no tags, and one in fifty was recorded
// under another zone's offset (while travelling).
func gen(path string) {
	db, err := bolt.Open(path, 0600, &bolt.Options{Timeout: time.Second})
	check(err)
	defer db.Close()
	step := 105 * time.Minute
	base := time.Now().Add(-sessions * step).Truncate(time.Second)
	tags := [][]string{{"deep-work"}, {"pomly", "reading"}, {"writing"}, nil,
		{"review", "deep-work", "pomly"}, {"a<b & c"}, {"reading"}}
	away := time.FixedZone("", -5*3600)
	check(db.Update(func(tx *bolt.Tx) error {
		b, err := tx.CreateBucketIfNotExists([]byte("sessions"))
		check(err)
		_, err = tx.CreateBucketIfNotExists([]byte("timers"))
		check(err)
		p, err := tx.CreateBucketIfNotExists([]byte("pomly"))
		check(err)
		check(p.Put([]byte("version"), []byte("v1.4.2")))
		for i := 0; i < sessions; i++ {
			t := base.Add(time.Duration(i)*step + time.Duration(i%97)*time.Second +
				time.Duration(i*7919%1000000000))
			if i%50 == 0 {
				t = t.In(away)
			}
			s := session{StartTime: t, Name: "Work session", Tags: tags[i%len(tags)],
				Duration: 25 * time.Minute, Completed: i%10 != 0}
			// 25 minutes of work in 1 to 4 stretches, with pauses of a few minutes.
			stretches := 1 + i%4
			at := t
			left := 25 * time.Minute
			for j := 0; j < stretches; j++ {
				d := left / time.Duration(stretches-j)
				s.Timeline = append(s.Timeline, timeline{at, at.Add(d)})
				left -= d
				at = at.Add(d + time.Duration(2+(i+j)%5)*time.Minute)
			}
			s.EndTime = s.Timeline[len(s.Timeline)-1].EndTime
			v, err := json.Marshal(s)
			check(err)
			check(b.Put([]byte(t.Format(time.RFC3339Nano)), v))
		}
		return nil
	}))
}

func roundToStart(t time.Time) time.Time {
	return time.Date(t.Year(), t.Month(), t.Day(), 0, 0, 0, 0, t.Location())
}

func roundToEnd(t time.Time) time.Time {
	return time.Date(t.Year(), t.Month(), t.Day(), 23, 59, 59, 0, t.Location())
}

func timeRange(period string) (time.Time, time.Time) {
	now := time.Now()
	offsets := map[string]int{"today": 0, "7days": -6, "14days": -13, "30days": -29,
		"90days": -89, "180days": -179, "365days": -364}
	switch period {
	case "all-time":
		return time.Time{}, roundToEnd(now)
	case "yesterday":
		day := now.AddDate(0, 0, -1)
		return roundToStart(day), roundToEnd(day)
	}
	off, ok := offsets[period]
	if !ok {
		check(fmt.Errorf("unknown period %q", period))
	}
	return roundToStart(now.AddDate(0, 0, off)), roundToEnd(now)
}

// The store's preparation on open, then the range scan of [start, end].
func readSessions(path string, start, end time.Time) []session {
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
	return out
}

// The aggregation, step by step as its rules are written.

type aggregates struct {
	Weekly, Weekday, Daily, Yearly, Monthly, Hourly map[string]time.Duration
}

type lastDay struct {
	StartTime time.Time     `json:"start_time"`
	Tags      []string      `json:"tags"`
	Duration  time.Duration `json:"duration"`
}

type stats struct {
	aggr                      aggregates
	start, end                time.Time
	sessions                  []session
	timeline                  []lastDay
	tags                      map[string]time.Duration
	total                     time.Duration
	completed, abandoned      int
	avgCompleted, avgAbandond int
	avgTime                   time.Duration
}

func (st *stats) sessionDuration(s session) time.Duration {
	var sum time.Duration
	for _, t := range s.Timeline {
		if t.StartTime.After(st.start) && t.EndTime.Before(st.end) {
			sum += t.EndTime.Sub(t.StartTime)
			continue
		}
		for d := t.StartTime; d.Before(t.EndTime); d = d.Add(time.Minute) {
			if !d.Before(st.start) {
				if d.After(st.end) {
					return sum
				}
				sum += time.Minute
			}
		}
	}
	return sum
}

func (st *stats) summary() {
	st.tags = map[string]time.Duration{}
	for _, s := range st.sessions {
		d := st.sessionDuration(s)
		if len(s.Tags) == 0 {
			st.tags["uncategorized"] += d
		}
		for _, tag := range s.Tags {
			st.tags[tag] += d
		}
		st.total += d
		if s.Completed {
			st.completed++
		} else {
			st.abandoned++
		}
	}
	days := int(math.Round(st.end.Sub(st.start).Hours())) / 24
	if days == 0 {
		days = 1
	}
	st.avgTime = time.Duration(float64(st.total) / float64(days))
	st.avgCompleted = int(math.Round(float64(st.completed) / float64(days)))
	st.avgAbandond = int(math.Round(float64(st.abandoned) / float64(days)))
}

func weekKey(t time.Time) string {
	y, w := t.ISOWeek()
	return fmt.Sprintf("%d-W%d", y, w)
}

func (st *stats) updateAggr(s, e time.Time, a *aggregates, kind string) {
	for d := s; d.Before(e); d = d.Add(time.Minute) {
		if d.Before(st.start) {
			continue
		}
		if d.After(st.end) {
			return
		}
		if kind == "All" || kind == "Yearly" {
			a.Yearly[strconv.Itoa(d.Year())] += time.Minute
		}
		if kind == "All" || kind == "Monthly" {
			a.Monthly[d.Month().String()] += time.Minute
		}
		if kind == "All" || kind == "Weekly" {
			a.Weekly[weekKey(d)] += time.Minute
		}
		if kind == "All" || kind == "Weekday" {
			a.Weekday[d.Weekday().String()] += time.Minute
		}
		if kind == "All" || kind == "Daily" {
			a.Daily[d.Format("2006-01-02")] += time.Minute
		}
		if kind == "All" || kind == "Hourly" {
			a.Hourly[fmt.Sprintf("%02d:00", d.Hour())] += time.Minute
		}
	}
}

func (st *stats) aggregate() {
	a := aggregates{map[string]time.Duration{}, map[string]time.Duration{},
		map[string]time.Duration{}, map[string]time.Duration{}, map[string]time.Duration{},
		map[string]time.Duration{}}
	for d := roundToStart(st.start); d.Before(st.end); d = d.AddDate(0, 0, 1) {
		a.Daily[d.Format("2006-01-02")] = 0
	}
	for i := 0; i < 7; i++ {
		a.Weekday[time.Weekday(i).String()] = 0
	}
	for h := 0; h < 24; h++ {
		a.Hourly[fmt.Sprintf("%02d:00", h)] = 0
	}
	st.timeline = []lastDay{}
	last := roundToStart(st.end)
	for _, s := range st.sessions {
		for _, t := range s.Timeline {
			b, e := t.StartTime, t.EndTime
			if e.After(last) {
				for d := b; d.Before(e); d = d.Add(time.Minute) {
					if !d.Before(last) {
						st.timeline = append(st.timeline, lastDay{d, s.Tags, e.Sub(d)})
						break
					}
				}
			}
			if !(b.After(st.start) && e.Before(st.end)) {
				st.updateAggr(b, e, &a, "All")
				continue
			}
			if b.Year() == e.Year() {
				a.Yearly[strconv.Itoa(b.Year())] += e.Sub(b)
			} else {
				st.updateAggr(b, e, &a, "Yearly")
			}
			if b.Month() == e.Month() {
				a.Monthly[b.Month().String()] += e.Sub(b)
			} else {
				st.updateAggr(b, e, &a, "Monthly")
			}
			_, wb := b.ISOWeek()
			_, we := e.ISOWeek()
			if wb == we {
				a.Weekly[weekKey(b)] += e.Sub(b)
			} else {
				st.updateAggr(b, e, &a, "Weekly")
			}
			if b.Weekday() == e.Weekday() {
				a.Weekday[b.Weekday().String()] += e.Sub(b)
			} else {
				st.updateAggr(b, e, &a, "Weekday")
			}
			if b.Day() == e.Day() {
				a.Daily[b.Format("2006-01-02")] += e.Sub(b)
			} else {
				st.updateAggr(b, e, &a, "Daily")
			}
			if b.Hour() == e.Hour() {
				a.Hourly[fmt.Sprintf("%02d:00", b.Hour())] += e.Sub(b)
			} else {
				st.updateAggr(b, e, &a, "Hourly")
			}
		}
	}
	st.aggr = a
}

// The document.

type record struct {
	Name     string        `json:"name"`
	Duration time.Duration `json:"duration"`
}

type counts struct {
	Completed int           `json:"completed"`
	Abandoned int           `json:"abandoned"`
	Duration  time.Duration `json:"duration"`
}

type document struct {
	StartTime time.Time `json:"start_time"`
	EndTime   time.Time `json:"end_time"`
	Tags      []record  `json:"tags"`
	Hourly    []record  `json:"hourly"`
	Timeline  []lastDay `json:"timeline"`
	Daily     []record  `json:"daily"`
	Weekday   []record  `json:"weekday"`
	Weekly    []record  `json:"weekly"`
	Yearly    []record  `json:"yearly"`
	Monthly   []record  `json:"monthly"`
	Totals    counts    `json:"totals"`
	Averages  counts    `json:"averages"`
}

// Records in name order, then stably in the given order.
func records(m map[string]time.Duration, less func(a, b record) bool) []record {
	var out []record
	for k, v := range m {
		out = append(out, record{k, v})
	}
	sort.Slice(out, func(i, j int) bool { return out[i].Name < out[j].Name })
	if less != nil {
		sort.SliceStable(out, func(i, j int) bool { return less(out[i], out[j]) })
	}
	return out
}

func isDigit(c byte) bool { return c >= '0' && c <= '9' }

func digitRun(s string) int {
	n := 0
	for n < len(s) && isDigit(s[n]) {
		n++
	}
	return n
}

func naturalLess(a, b string) bool {
	for {
		i := 0
		for i < len(a) && i < len(b) && a[i] == b[i] && !isDigit(a[i]) {
			i++
		}
		a, b = a[i:], b[i:]
		if a == "" {
			return b != ""
		}
		ra, rb := digitRun(a), digitRun(b)
		if ra > 0 && rb > 0 {
			na, ea := strconv.ParseUint(a[:ra], 10, 64)
			nb, eb := strconv.ParseUint(b[:rb], 10, 64)
			if ea == nil && eb == nil {
				if na != nb {
					return na < nb
				}
				if len(a) > ra && len(b) > rb {
					a, b = a[ra:], b[rb:]
					continue
				}
			}
		}
		return a < b
	}
}

func monthNumber(name string) int {
	for m := time.January; m <= time.December; m++ {
		if m.String() == name {
			return int(m)
		}
	}
	return 13
}

func weekdayNumber(name string) int {
	for d := time.Sunday; d <= time.Saturday; d++ {
		if d.String() == name {
			return int(d)
		}
	}
	return 7
}

func (st *stats) document() document {
	return document{
		StartTime: st.start,
		EndTime:   st.end,
		Tags:      records(st.tags, func(a, b record) bool { return a.Duration > b.Duration }),
		Hourly:    records(st.aggr.Hourly, nil),
		Timeline:  st.timeline,
		Daily:     records(st.aggr.Daily, nil),
		Weekday: records(st.aggr.Weekday, func(a, b record) bool {
			return weekdayNumber(a.Name) < weekdayNumber(b.Name)
		}),
		Weekly: records(st.aggr.Weekly, func(a, b record) bool { return naturalLess(a.Name, b.Name) }),
		Yearly: records(st.aggr.Yearly, nil),
		Monthly: records(st.aggr.Monthly, func(a, b record) bool {
			return monthNumber(a.Name) < monthNumber(b.Name)
		}),
		Totals:   counts{st.completed, st.abandoned, st.total},
		Averages: counts{st.avgCompleted, st.avgAbandond, st.avgTime},
	}
}

func run(start, end time.Time, path string) {
	st := stats{sessions: readSessions(path, start, end), end: end, start: start}
	if st.start.IsZero() {
		if len(st.sessions) > 0 {
			st.start = roundToStart(st.sessions[0].StartTime)
		} else {
			st.start = roundToStart(st.end)
		}
	}
	st.summary()
	st.aggregate()
	w := bufio.NewWriter(os.Stdout)
	check(json.NewEncoder(w).Encode(st.document()))
	check(w.Flush())
}

func main() {
	switch {
	case len(os.Args) == 3 && os.Args[1] == "gen":
		gen(os.Args[2])
	case len(os.Args) == 4 && os.Args[1] == "stats":
		start, end := timeRange(os.Args[2])
		run(start, end, os.Args[3])
	case len(os.Args) == 5 && os.Args[1] == "range":
		start, err := time.Parse(time.RFC3339, os.Args[2])
		check(err)
		end, err := time.Parse(time.RFC3339, os.Args[3])
		check(err)
		run(start, end, os.Args[4])
	default:
		fmt.Fprintln(os.Stderr, "usage: stats_ref gen FILE | stats PERIOD FILE | range START END FILE")
		os.Exit(2)
	}
}
