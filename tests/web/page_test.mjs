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
// Today 100 minutes of MARKUP_TAG, yesterday 50 of "reading": 2h 30m in all,
// one session completed and one abandoned. The page lists empty dates only
// from the first session on, so a first one in 2000 lets the ranges below
// show a bar for every date.
const SESSIONS = [
  [new Date(2000, 0, 3, 9, 0), 25, ['old'], true],
  [daysAgo(1, 9), 50, ['reading'], false],
  [daysAgo(0, 8), 100, [MARKUP_TAG], true],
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
  viewport: { width: 1440, height: 1100 },
  locale: 'en-US',
  timezoneId: TZ,
});

// Opens a page and collects what its console and scripts report as errors.
async function open(url) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (msg) => { if (msg.type() === 'error') errors.push(msg.text()); });
  page.on('pageerror', (err) => errors.push(String(err)));
  page.on('requestfailed', (req) => errors.push(`request failed: ${req.url()}`));
  await page.goto(url, { waitUntil: 'networkidle' });
  // The charts are drawn once each has its title.
  await page.waitForFunction(() => document.querySelectorAll('.apexcharts-title-text').length === 4,
    null, { timeout: 15000 });
  return { page, errors };
}
const text = (page, id) => page.locator(`#${id}`).innerText();
const chartTitle = (page, id) => page.locator(`#${id} .apexcharts-title-text`).textContent();

const port = await freePort();
const server = startServer(port);
await server.ready;
const base = `http://127.0.0.1:${port}/`;

await check('the seven days ending today: tiles, charts, escaped tag shown unchanged', async () => {
  const { page, errors } = await open(base);
  expectEqual(await text(page, 'js-total-time'), '2h 30m', 'total');
  expectEqual(await text(page, 'js-top-tag-text'), MARKUP_TAG, 'top tag');
  expectEqual(await text(page, 'js-top-tag-hours'), '(1h 40m)', 'top tag time');
  expectEqual(await text(page, 'js-completed'), '1', 'completed');
  expectEqual(await text(page, 'js-abandoned'), '1', 'abandoned');
  expectEqual(await chartTitle(page, 'js-main-chart'), 'Daily totals', 'main chart');
  expectEqual(await chartTitle(page, 'js-hourly-chart'), 'Hourly totals', 'hourly chart');
  expectEqual(await chartTitle(page, 'js-weekday-chart'), 'Weekday totals', 'weekday chart');
  expectEqual(await chartTitle(page, 'js-tags-chart'), 'Tags', 'tags chart');
  // Seven daily bars, 24 hourly points, seven weekdays, two tag slices.
  expectEqual(await page.locator('#js-main-chart .apexcharts-bar-area').count(), 7, 'daily bars');
  expectEqual(await page.locator('#js-weekday-chart .apexcharts-bar-area').count(), 7, 'weekday bars');
  expectEqual(await page.locator('#js-hourly-chart .apexcharts-xaxis-label').count() > 0, true, 'hourly axis');
  expectEqual(await page.locator('#js-tags-chart .apexcharts-pie-area').count(), 2, 'tag slices');
  expectEqual(await page.locator('#js-tags-chart .apexcharts-legend-text').allInnerTexts(),
    [MARKUP_TAG, 'reading'], 'tag legend');
  await page.screenshot({ path: path.join(ARTIFACTS, 'web-page.png'), fullPage: true });
  // The tooltip of a slice names the tag as typed too.
  // The point under the mouse must be on the slice itself (a slice's box
  // centre may fall on its neighbour), and the chart may still be drawing:
  // aim at a point of the first slice and move there until the tooltip shows.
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

for (const [start, end, title] of [
  ['2024-01-01', '2024-01-07', 'Daily totals'],
  ['2024-01-01', '2024-02-15', 'Weekly totals'], // 46 days
  ['2024-01-01', '2024-03-31', 'Monthly totals'], // 91 days
  ['2023-01-01', '2024-01-02', 'Yearly totals'], // 367 days
]) {
  await check(`${start} to ${end} draws ${title}`, async () => {
    const { page, errors } = await open(`${base}?start_time=${start}&end_time=${end}`);
    expectEqual(await chartTitle(page, 'js-main-chart'), title, 'main chart');
    expectEqual(errors, [], 'console errors');
    await page.close();
  });
}

await check('an empty range shows the empty state without errors', async () => {
  const { page, errors } = await open(`${base}?start_time=2001-02-03&end_time=2001-02-09`);
  expectEqual(await text(page, 'js-total-time'), '0h', 'total');
  expectEqual(await text(page, 'js-top-tag-text'), '-', 'top tag');
  expectEqual(await text(page, 'js-top-tag-hours'), '', 'top tag time');
  expectEqual(await text(page, 'js-completed'), '0', 'completed');
  expectEqual(await text(page, 'js-abandoned'), '0', 'abandoned');
  expectEqual(await chartTitle(page, 'js-main-chart'), 'Daily totals', 'main chart');
  expectEqual(await page.locator('#js-main-chart .apexcharts-xaxis-label').count(), 7, 'daily labels');
  await page.screenshot({ path: path.join(ARTIFACTS, 'web-page-empty.png'), fullPage: true });
  expectEqual(errors, [], 'console errors');
  await page.close();
});

await check('a preset of the picker reloads the page with its range', async () => {
  const { page, errors } = await open(base);
  await page.locator('#datepicker').click();
  await page.locator('.preset-button', { hasText: 'Last 30 days' }).waitFor();
  await page.locator('.period-picker.-active-').waitFor();
  await page.waitForTimeout(500); // the picker fades in
  await page.screenshot({ path: path.join(ARTIFACTS, 'web-picker.png') });
  await Promise.all([
    page.waitForURL(/start_time=/),
    page.locator('.preset-button', { hasText: 'Last 30 days' }).click(),
  ]);
  const url = new URL(page.url());
  expectEqual(url.pathname, '/', 'path');
  expectEqual(url.search, `?start_time=${isoDate(daysAgo(29, 0))}&end_time=${isoDate(daysAgo(0, 0))}`, 'query');
  await page.waitForFunction(() => document.querySelectorAll('.apexcharts-title-text').length === 4);
  expectEqual(await page.locator('#js-main-chart .apexcharts-bar-area').count(), 30, 'daily bars');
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
console.log(`screenshots: ${ARTIFACTS}/web-page.png, web-page-empty.png, web-picker.png`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
