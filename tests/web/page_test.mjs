// The statistics page in a real browser: Debian's chromium, headless, driven
// by playwright-core, loads the page that the built program serves over a
// database written by the reference engine, and checks what a person sees.
//
// Environment: POMLY_BIN (the program), POMLY_DBFIXTURE (the reference
// engine's fixture writer, tests/e2e/dbfixture), POMLY_ARTIFACTS (where the
// screenshots go), CHROMIUM (default /usr/bin/chromium).
// Prints one line per check and "N passed, N failed" at the end; exits 1 when
// a check failed.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const BIN = process.env.POMLY_BIN;
const DBFIXTURE = process.env.POMLY_DBFIXTURE;
const ARTIFACTS = process.env.POMLY_ARTIFACTS || tmpdir();
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TZ = 'Europe/Berlin';
process.env.TZ = TZ; // the dates below are computed in the zone pomly runs in

let passed = 0;
let failed = 0;
async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok     ${name}`);
  } catch (err) {
    failed++;
    console.log(`FAILED ${name}\n       ${String(err && err.stack ? err.stack : err).replace(/\n/g, '\n       ')}`);
  }
}
function expectEqual(actual, expected, what) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${what}: got ${JSON.stringify(actual)}, want ${JSON.stringify(expected)}`);
  }
}

// ---- fixture --------------------------------------------------------------

const pad = (n) => String(n).padStart(2, '0');
function isoDate(d) {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
// An RFC 3339 text of a local time, with the zone's offset at that time.
function rfc3339(d) {
  const off = -d.getTimezoneOffset();
  const sign = off >= 0 ? '+' : '-';
  const abs = Math.abs(off);
  return `${isoDate(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}` +
    `${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}
function daysAgo(n, hour, minute = 0) {
  const d = new Date();
  d.setHours(hour, minute, 0, 0);
  d.setDate(d.getDate() - n);
  return d;
}
function record(start, minutes, tags, completed) {
  const end = new Date(start.getTime() + minutes * 60000);
  return JSON.stringify({
    start_time: rfc3339(start), end_time: rfc3339(end), name: 'Work session', tags,
    timeline: [{ start_time: rfc3339(start), end_time: rfc3339(end) }],
    duration: 1500000000000, completed,
  });
}

// A tag a page could be broken by if it weren't escaped.
const MARKUP_TAG = `a<b>"c"&'d'`;
// Today 100 minutes of MARKUP_TAG from 08:00 and 29 untagged from 18:30,
// yesterday 50 of "reading": 2h 59m in the last seven days, two sessions
// completed and one abandoned. The page lists empty dates only from the first
// session on, so a first one in 2000 lets the ranges below show a bar for
// every date; the two "winter" sessions are Decembers of two years.
const SESSIONS = [
  [new Date(2000, 0, 3, 9, 0), 25, ['old'], true],
  [new Date(2023, 11, 20, 10, 0), 60, ['winter'], true],
  [new Date(2024, 11, 10, 10, 0), 90, ['winter'], true],
  [daysAgo(1, 9), 50, ['reading'], false],
  [daysAgo(0, 8), 100, [MARKUP_TAG], true],
  [daysAgo(0, 18, 30), 29, null, true],
];

const home = mkdtempSync(path.join(tmpdir(), 'pomly-web-'));
const env = {
  HOME: home, PATH: process.env.PATH, TZ, LANG: 'C.UTF-8', NO_COLOR: '1',
  XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
  XDG_CONFIG_DIRS: path.join(home, 'etc-xdg'), XDG_DATA_DIRS: path.join(home, 'usr-share'),
};
const dbPath = path.join(home, '.local/share/pomly/pomly.db');
mkdirSync(path.dirname(dbPath), { recursive: true });
{
  const lines = ['pomly\tversion\tv1.4.2', 'timers\t', 'sessions\t'];
  for (const [start, minutes, tags, completed] of SESSIONS) {
    lines.push(`sessions\t${rfc3339(start)}\t${record(start, minutes, tags, completed)}`);
  }
  const r = spawnSync(DBFIXTURE, ['write', dbPath], { input: lines.join('\n') + '\n' });
  if (r.status !== 0) throw new Error(`dbfixture: ${r.stderr}`);
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts `pomly stats` and resolves once it said where it listens.
function startServer(port) {
  const child = spawn(BIN, ['stats', '--port', String(port)], { env });
  let out = '';
  const ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes(`open http://127.0.0.1:${port}/`)) resolve();
    });
    child.on('exit', (code) => reject(new Error(`pomly stats exited with ${code}: ${out}`)));
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, ready, exited, output: () => out };
}

function runPomly(args) {
  return spawnSync(BIN, args, { env, encoding: 'utf8', timeout: 30000 });
}

// ---- browser --------------------------------------------------------------

// A fresh profile for every run; playwright passes it as --user-data-dir.
const profile = mkdtempSync(path.join(tmpdir(), 'pomly-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM,
  headless: true,
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ],
  viewport: { width: 1440, height: 900 },
  locale: 'en-US',
  timezoneId: TZ,
});

const DESKTOP = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };

// Opens a page at a viewport and colour scheme, waits until the script has
// drawn it, and collects what its console and scripts report as errors.
async function open(url, { viewport = DESKTOP, scheme = 'light' } = {}) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  await page.emulateMedia({ colorScheme: scheme });
  const errors = [];
  page.on('console', (msg) => { if (msg.type() === 'error') errors.push(msg.text()); });
  page.on('pageerror', (err) => errors.push(String(err)));
  page.on('requestfailed', (req) => errors.push(`request failed: ${req.url()}`));
  await page.goto(url, { waitUntil: 'networkidle' });
  await page.waitForFunction(() => document.body.dataset.drawn === 'true', null, { timeout: 15000 });
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}
const text = (page, id) => page.locator(`#${id}`).innerText();

// Every visible element lies inside the viewport's width (the page scrolls
// down, never sideways): gives the ones that don't.
function outsideViewport(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const out = [];
    for (const el of document.body.querySelectorAll('*')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      const style = getComputedStyle(el);
      if (style.visibility === 'hidden' || style.opacity === '0') continue;
      if (r.left < -0.5 || r.right > width + 0.5) {
        out.push(`${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}.${el.className.baseVal ?? el.className} ` +
          `${Math.round(r.left)}..${Math.round(r.right)}`);
      }
    }
    if (document.documentElement.scrollWidth > width) out.push(`page scrolls to ${document.documentElement.scrollWidth}`);
    return out;
  });
}

// Axis labels of one chart whose boxes overlap: the chart component's labels
// of the category axis and the page's own (heatmap months and weekdays,
// timeline hours), compared pairwise within each chart.
function overlappingLabels(page) {
  return page.evaluate(() => {
    const found = [];
    for (const chart of document.querySelectorAll('.chart')) {
      const boxes = [...chart.querySelectorAll('.apexcharts-xaxis-label, .tick-label')]
        .filter((el) => el.textContent.trim() !== '')
        .map((el) => ({ text: el.textContent, r: el.getBoundingClientRect() }))
        .filter((b) => b.r.width > 0);
      for (let i = 0; i < boxes.length; i++) {
        for (let j = i + 1; j < boxes.length; j++) {
          const a = boxes[i].r;
          const b = boxes[j].r;
          const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          if (w > 0.5 && h > 0.5) found.push(`${boxes[i].text} / ${boxes[j].text}`);
        }
      }
    }
    return found;
  });
}

// The values of a bar chart's bars, by category index.
function barValues(page, id) {
  return page.evaluate((sel) => [...document.querySelectorAll(`${sel} .apexcharts-bar-area`)]
    .sort((a, b) => Number(a.getAttribute('j')) - Number(b.getAttribute('j')))
    .map((bar) => Number(bar.getAttribute('val'))), `#${id}`);
}

const port = await freePort();
const server = startServer(port);
await server.ready;
const base = `http://127.0.0.1:${port}/`;
const today = daysAgo(0, 0);

// The cases every layout is checked in: the period, and the heatmap's cells
// (a cell per day; the last year of a longer period; none when empty).
const CASES = [
  ['week', '', 7],
  ['year', '?start_time=2024-01-01&end_time=2024-12-31', 366],
  ['all', '?start_time=1971-01-01', 366],
  ['day', `?start_time=${isoDate(today)}&end_time=${isoDate(today)}`, 1],
  ['empty', '?start_time=2001-02-03&end_time=2001-02-09', 0],
];
for (const [viewport, size] of [[DESKTOP, 'desktop'], [PHONE, 'phone']]) {
  for (const scheme of ['light', 'dark']) {
    for (const [name, query, cells] of CASES) {
      await check(`${name} at ${viewport.width}x${viewport.height}, ${scheme}: fits, labels apart, a cell a day`, async () => {
        const { page, errors } = await open(base + query, { viewport, scheme });
        await page.screenshot({ path: path.join(ARTIFACTS, `web-${name}-${size}-${scheme}.png`), fullPage: true });
        expectEqual(await outsideViewport(page), [], 'elements outside the viewport');
        expectEqual(await overlappingLabels(page), [], 'overlapping labels');
        expectEqual(await page.locator('.heatmap__cell').count(), cells, 'heatmap cells');
        // The rotated labels of old are gone.
        expectEqual(await page.locator('.apexcharts-xaxis-label[transform*="rotate(-"]').count(), 0, 'rotated labels');
        const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        expectEqual(background, scheme === 'dark' ? 'rgb(21, 23, 28)' : 'rgb(250, 250, 250)', 'page colour');
        expectEqual(errors, [], 'console errors');
        await page.close();
      });
    }
  }
}

await check('the seven days ending today: tiles, charts, escaped tag shown unchanged', async () => {
  const { page, errors } = await open(base);
  expectEqual(await text(page, 'js-total-time'), '2h 59m', 'total');
  expectEqual(await text(page, 'js-daily-average'), '25m', 'average per day');
  expectEqual(await text(page, 'js-top-tag-text'), MARKUP_TAG, 'top tag');
  expectEqual(await text(page, 'js-top-tag-hours'), '(1h 40m)', 'top tag time');
  expectEqual(await text(page, 'js-completed'), '2', 'completed');
  expectEqual(await text(page, 'js-abandoned'), '1', 'abandoned');
  expectEqual(await text(page, 'js-main-title'), 'Daily totals', 'main chart');
  expectEqual((await barValues(page, 'js-main-chart')).length, 7, 'daily bars');
  expectEqual((await barValues(page, 'js-weekday-chart')).length, 7, 'weekday bars');
  // Time only in the hours that had it: 08:00-09:40 today, 09:00-09:50
  // yesterday, 18:30-18:59 today; nothing at 17:00 or 19:00.
  const hourly = await barValues(page, 'js-hourly-chart');
  expectEqual(hourly.length, 24, 'hourly bars');
  expectEqual([hourly[7], hourly[8], hourly[9], hourly[10], hourly[17], hourly[18], hourly[19]],
    [0, 60, 90, 0, 0, 29, 0], 'hourly minutes');
  expectEqual(await page.locator('#js-tags-chart .apexcharts-pie-area').count(), 3, 'tag slices');
  expectEqual(await page.locator('#js-tags-chart .apexcharts-legend-text').allInnerTexts(),
    [`${MARKUP_TAG} 1h 40m`, 'reading 50m', 'uncategorized 29m'], 'tag legend with times');
  // The server sends the streak always, and no goal when none is set: the
  // heatmap names the streak only.
  const streak = await page.locator('#js-heatmap-caption').innerText();
  expectEqual(/^Streak: \d+ days?$/.test(streak), true, `streak caption "${streak}"`);
  expectEqual(await page.locator('#js-filter-note').isHidden(), true, 'no filter note');
  // The tooltip of a slice names the tag as typed too. The point under the
  // mouse must be on the slice itself (a slice's box centre may fall on its
  // neighbour), and the chart may still be drawing: aim at a point of the
  // first slice and move there until the tooltip shows.
  const label = page.locator('#js-tags-chart .apexcharts-tooltip-text-y-label').first();
  let shown = '';
  for (let attempt = 0; attempt < 20 && shown === ''; attempt++) {
    const spot = await page.evaluate(() => {
      const slice = document.querySelector('#js-tags-chart .apexcharts-pie-area');
      slice.scrollIntoView({ block: 'center' });
      const box = slice.getBoundingClientRect();
      for (let i = 1; i < 10; i++) {
        for (let j = 1; j < 10; j++) {
          const x = box.left + (box.width * i) / 10;
          const y = box.top + (box.height * j) / 10;
          if (document.elementFromPoint(x, y) === slice) return { x, y };
        }
      }
      return null;
    });
    if (spot) {
      await page.mouse.move(0, 0);
      await page.mouse.move(spot.x, spot.y, { steps: 3 });
    }
    await page.waitForTimeout(150);
    shown = (await label.textContent()) || '';
  }
  expectEqual(shown, `${MARKUP_TAG}:`, 'tag tooltip');
  const picker = page.locator('#datepicker');
  expectEqual(await picker.inputValue(), `${isoDate(daysAgo(6, 0))} - ${isoDate(daysAgo(0, 0))}`, 'picker range');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

for (const [start, end, title, bars] of [
  ['2024-12-08', '2024-12-14', 'Daily totals', 7],
  ['2024-11-01', '2024-12-16', 'Weekly totals', 8], // 46 days: the weeks from Monday 28 Oct
  ['2024-10-01', '2024-12-30', 'Monthly totals', 3], // 91 days
  ['2023-12-01', '2025-01-02', 'Yearly totals', 3], // 399 days
]) {
  await check(`${start} to ${end} draws ${title}`, async () => {
    const { page, errors } = await open(`${base}?start_time=${start}&end_time=${end}`);
    expectEqual(await text(page, 'js-main-title'), title, 'main chart');
    expectEqual((await barValues(page, 'js-main-chart')).length, bars, 'bars');
    expectEqual(errors, [], 'console errors');
    await page.close();
  });
}

await check('a year across two Decembers has a bar for each, keyed by year', async () => {
  const { page, errors } = await open(`${base}?start_time=2023-12-15&end_time=2024-12-14`);
  expectEqual(await text(page, 'js-main-title'), 'Monthly totals', 'main chart');
  const values = await barValues(page, 'js-main-chart');
  expectEqual(values.length, 13, 'months');
  expectEqual([values[0], values[12]], [60, 90], 'the two Decembers');
  expectEqual(await page.locator('.heatmap__cell').count(), 366, 'heatmap cells');
  expectEqual(await page.locator('.heatmap__cell[data-date="2024-12-10"]').getAttribute('data-level'), '4', 'longest day');
  expectEqual(await page.locator('.heatmap__cell[data-date="2023-12-20"]').getAttribute('title'),
    'Wed, Dec 20, 2023: 1h', 'a day\'s tooltip');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

await check('all time: its years, and its total in hours and minutes', async () => {
  const { page, errors } = await open(`${base}?start_time=1971-01-01`);
  expectEqual(await text(page, 'js-total-time'), '5h 54m', 'total');
  expectEqual(await text(page, 'js-main-title'), 'Yearly totals', 'main chart');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

await check('one day shows its sessions on a timeline', async () => {
  const { page, errors } = await open(`${base}?start_time=${isoDate(today)}&end_time=${isoDate(today)}`);
  const long = new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });
  expectEqual(await text(page, 'js-main-title'), `Sessions on ${long.format(today)}`, 'title');
  expectEqual(await page.locator('.timeline__block').count(), 2, 'blocks');
  expectEqual(await page.locator('.timeline__list li').allInnerTexts(),
    [`08:00–09:40 ${MARKUP_TAG} 1h 40m`, '18:30–18:59 uncategorized 29m'], 'listed sessions');
  // 08:00 is a third of the day in.
  const left = await page.locator('.timeline__block').first().evaluate((el) => parseFloat(el.style.left));
  expectEqual(Math.round(left * 100), 3333, 'first block');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

await check('an empty range says so in words and draws no chart', async () => {
  const { page, errors } = await open(`${base}?start_time=2001-02-03&end_time=2001-02-09`);
  expectEqual(await text(page, 'js-total-time'), '0m', 'total');
  expectEqual(await text(page, 'js-top-tag-text'), '-', 'top tag');
  expectEqual(await text(page, 'js-empty'), 'No sessions from Feb 3, 2001 to Feb 9, 2001.', 'message');
  expectEqual(await page.locator('#js-charts').isHidden(), true, 'charts hidden');
  expectEqual(await page.locator('.apexcharts-canvas').count(), 0, 'no chart drawn');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

await check('the tag filter changes the query and says which filter is on', async () => {
  const { page, errors } = await open(`${base}?start_time=2024-12-01&end_time=2024-12-31`);
  expectEqual(await page.locator('#js-tag-filter option').allInnerTexts(), ['All tags', 'winter'], 'options');
  await Promise.all([page.waitForURL(/tags=/), page.locator('#js-tag-filter').selectOption('winter')]);
  expectEqual(new URL(page.url()).search, '?start_time=2024-12-01&end_time=2024-12-31&tags=winter', 'query');
  await page.waitForFunction(() => document.body.dataset.drawn === 'true');
  expectEqual(await text(page, 'js-filter-note'), 'Only sessions tagged winter. Show all tags', 'note');
  expectEqual(await page.locator('#js-tag-filter').inputValue(), 'winter', 'selected');
  // The picker keeps the filter; "Show all tags" drops it and keeps the period.
  await page.locator('#datepicker').click();
  await page.locator('.period-picker.-active-').waitFor();
  await Promise.all([page.waitForURL(/start_time=/), page.locator('.preset-button', { hasText: 'Last 7 days' }).click()]);
  expectEqual(new URL(page.url()).searchParams.get('tags'), 'winter', 'tags after a preset');
  await page.waitForFunction(() => document.body.dataset.drawn === 'true');
  expectEqual(await text(page, 'js-empty'), `No sessions tagged winter from ${
    new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' }).format(daysAgo(6, 0))} to ${
    new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' }).format(today)}.`, 'empty, filtered');
  await Promise.all([page.waitForURL((u) => !u.search.includes('tags=')), page.locator('#js-clear-filter').click()]);
  expectEqual(new URL(page.url()).search, `?start_time=${isoDate(daysAgo(6, 0))}&end_time=${isoDate(today)}`, 'query without tags');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

// A document with the daily goal and the streak (which a newer server adds
// after "averages"), served as the page through an intercepted request.
async function openDocument(doc, viewport, scheme = 'light') {
  const html = await (await fetch(base)).text();
  const attr = JSON.stringify(doc).replace(/&/g, '&amp;').replace(/"/g, '&#34;').replace(/</g, '&lt;');
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  await page.emulateMedia({ colorScheme: scheme });
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.route(`${base}fixture`, (route) => route.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: html.replace(/data-stats="[^"]*"/, `data-stats="${attr}"`)
      .replace(/data-start="[^"]*"/, `data-start="${doc.start_time}"`)
      .replace(/data-end="[^"]*"/, `data-end="${doc.end_time}"`),
  }));
  await page.goto(`${base}fixture`, { waitUntil: 'networkidle' });
  await page.waitForFunction(() => document.body.dataset.drawn === 'true');
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}
const HOUR = 3600e9;
function goalDocument(dailyGoal, streak) {
  const daily = [];
  for (let d = 1; d <= 7; d++) daily.push({ name: `2024-03-0${d}`, duration: [0, 1, 2, 3, 2, 0, 1][d - 1] * HOUR });
  const doc = {
    start_time: '2024-03-01T00:00:00+01:00', end_time: '2024-03-07T23:59:59+01:00',
    tags: [{ name: 'uncategorized', duration: 9 * HOUR }],
    hourly: Array.from({ length: 24 }, (_, h) => ({ name: `${String(h).padStart(2, '0')}:00`, duration: h === 9 ? 9 * HOUR : 0 })),
    timeline: [], daily,
    weekday: ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'].map((name) => ({ name, duration: 0 })),
    weekly: [{ name: '2024-W9', duration: 9 * HOUR }], yearly: [{ name: '2024', duration: 9 * HOUR }],
    monthly: [{ name: 'March', duration: 9 * HOUR }],
    totals: { completed: 12, abandoned: 0, duration: 9 * HOUR },
    averages: { completed: 2, abandoned: 0, duration: 9 * HOUR / 7 },
  };
  if (dailyGoal !== undefined) doc.daily_goal = dailyGoal;
  if (streak !== undefined) doc.streak = streak;
  return doc;
}

await check('the daily goal and the streak, when the document has them', async () => {
  for (const [goal, streak, caption, marked] of [
    [{ kind: 'duration', target: 2 * HOUR }, 2, 'Streak: 2 days · Daily goal: 2h a day', 3],
    [{ kind: 'sessions', target: 4 }, 1, 'Streak: 1 day · Daily goal: 4 sessions a day', 0],
    [null, 0, 'Streak: 0 days', 0],
    [undefined, undefined, '', 0],
  ]) {
    const { page, errors } = await openDocument(goalDocument(goal, streak), DESKTOP);
    const what = JSON.stringify(goal);
    expectEqual(await page.locator('#js-heatmap-caption').textContent(), caption, `caption, goal ${what}`);
    expectEqual(await page.locator('#js-heatmap-caption').isHidden(), caption === '', `caption shown, goal ${what}`);
    expectEqual(await page.locator('.heatmap__cell--goal').count(), marked, `days that met the goal ${what}`);
    expectEqual(await page.locator('.heatmap__cell').count(), 7, 'cells');
    expectEqual(errors, [], 'page errors');
    await page.close();
  }
});

await check('ten hours and more read in hours, on the tiles and the axes', async () => {
  const doc = goalDocument();
  doc.totals.duration = 40000 * 60e9;
  doc.daily[3].duration = 700 * 60e9;
  const { page, errors } = await openDocument(doc, DESKTOP);
  expectEqual(await text(page, 'js-total-time'), '667 h', 'total');
  // Per day of the daily table (seven days), not the document's averages.
  expectEqual(await text(page, 'js-daily-average'), '95 h', 'average per day');
  expectEqual(await page.locator('#js-main-chart .apexcharts-yaxis-title-text').textContent(), 'hours', 'axis');
  expectEqual(await page.locator('#js-hourly-chart .apexcharts-yaxis-title-text').textContent(), 'minutes', 'hourly axis');
  expectEqual(errors, [], 'page errors');
  await page.close();
});

await check('tiles wrap whole words: "uncategorized" stays one word', async () => {
  for (const width of [390, 800, 992, 1440]) {
    const { page, errors } = await openDocument(goalDocument(), { width, height: 900 });
    // A word broken over two lines has two boxes.
    const lines = await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('js-top-tag-text'));
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    expectEqual(lines, 1, `lines of the top tag at ${width}px`);
    expectEqual(await text(page, 'js-total-time'), '9h', 'total');
    if (width === 800) await page.screenshot({ path: path.join(ARTIFACTS, 'web-tiles-800.png') });
    expectEqual(await outsideViewport(page), [], `elements outside the viewport at ${width}px`);
    expectEqual(errors, [], 'page errors');
    await page.close();
  }
});

for (const [viewport, size] of [[DESKTOP, 'desktop'], [PHONE, 'phone']]) {
  for (const scheme of ['light', 'dark']) {
    await check(`the picker and its presets lie inside the ${size} viewport (${scheme})`, async () => {
      const { page, errors } = await open(base, { viewport, scheme });
      await page.locator('#datepicker').click();
      await page.locator('.period-picker.-active-').waitFor();
      await page.waitForTimeout(500); // the picker fades in
      await page.screenshot({ path: path.join(ARTIFACTS, `web-picker-${size}-${scheme}.png`) });
      const boxes = await page.evaluate(() => [...document.querySelectorAll('.period-picker, .period-picker .preset-button')]
        .map((el) => { const r = el.getBoundingClientRect(); return [el.textContent, r.left, r.top, r.right, r.bottom]; }));
      expectEqual(boxes.length, 13, 'picker and presets');
      const outside = boxes.filter(([, l, t, r, b]) => l < 0 || t < 0 || r > viewport.width || b > viewport.height);
      expectEqual(outside, [], 'outside the viewport');
      // And nothing covers them: a preset takes the click.
      await Promise.all([
        page.waitForURL(/start_time=/),
        page.locator('.preset-button', { hasText: 'Last 14 days' }).click({ timeout: 5000 }),
      ]);
      expectEqual(new URL(page.url()).searchParams.get('start_time'), isoDate(daysAgo(13, 0)), 'preset chosen');
      expectEqual(errors, [], 'console errors');
      await page.close();
    });
  }
}

await check('a preset of the picker reloads the page with its range', async () => {
  const { page, errors } = await open(base);
  await page.locator('#datepicker').click();
  await page.locator('.preset-button', { hasText: 'Last 30 days' }).waitFor();
  await page.locator('.period-picker.-active-').waitFor();
  await Promise.all([
    page.waitForURL(/start_time=/),
    page.locator('.preset-button', { hasText: 'Last 30 days' }).click(),
  ]);
  const url = new URL(page.url());
  expectEqual(url.pathname, '/', 'path');
  expectEqual(url.search, `?start_time=${isoDate(daysAgo(29, 0))}&end_time=${isoDate(daysAgo(0, 0))}`, 'query');
  await page.waitForFunction(() => document.body.dataset.drawn === 'true');
  expectEqual((await barValues(page, 'js-main-chart')).length, 30, 'daily bars');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

await check('two days chosen on the calendar reload the page with that range', async () => {
  const { page, errors } = await open(`${base}?start_time=2024-01-01&end_time=2024-01-07`);
  await page.locator('#datepicker').click();
  await page.locator('.period-picker.-active-').waitFor();
  // The calendar opens on the month of the period shown.
  const day = (n) => page.locator(
    `.period-picker .air-datepicker-cell.-day-:not(.-other-month-)[data-date="${n}"]`);
  await day(3).click();
  const before = new URL(page.url()).search;
  await Promise.all([page.waitForURL((u) => u.search !== before), day(12).click()]);
  expectEqual(new URL(page.url()).search, '?start_time=2024-01-03&end_time=2024-01-12', 'query');
  expectEqual(await page.locator('#datepicker').inputValue(), '2024-01-03 - 2024-01-12', 'picker range');
  expectEqual(errors, [], 'console errors');
  await page.close();
});

await context.close();
rmSync(profile, { recursive: true, force: true });

// ---- the program around the server ---------------------------------------

await check('the database stays locked while the server runs', async () => {
  const r = runPomly(['list', '--period', 'today']);
  expectEqual(r.status, 1, 'exit status of list');
  if (!r.stdout.includes('is Pomly already running?')) throw new Error(`list said: ${r.stdout}`);
});

await check('Ctrl-C stops the server with status 0 and releases the database', async () => {
  server.child.kill('SIGINT');
  const { code, signal } = await server.exited;
  expectEqual([code, signal], [0, null], 'exit');
  const r = runPomly(['stats', '--json', '--period', 'today']);
  expectEqual(r.status, 0, `exit status of stats --json (${r.stdout})`);
  await new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1');
    s.on('connect', () => { s.destroy(); reject(new Error('the port still answers')); });
    s.on('error', () => resolve());
  });
});

await check('a taken port or one out of range is an error with status 1', async () => {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  const busy = taken.address().port;
  const cases = [
    [busy, `unable to listen on 127.0.0.1:${busy}: Address already in use`],
    [0, 'invalid port 0: choose a port from 1 to 65535'],
    [65536, 'invalid port 65536: choose a port from 1 to 65535'],
  ];
  try {
    for (const [p, message] of cases) {
      const r = runPomly(['stats', '--port', String(p)]);
      expectEqual(r.status, 1, `exit status for port ${p}`);
      if (!r.stdout.includes(message)) throw new Error(`port ${p}: ${r.stdout}`);
      if (r.stdout.includes('starting server')) throw new Error(`port ${p} printed: ${r.stdout}`);
    }
  } finally {
    taken.close();
  }
});

if (server.child.exitCode === null) server.child.kill('SIGKILL');
rmSync(home, { recursive: true, force: true });
console.log(`screenshots: ${ARTIFACTS}/web-*.png`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
