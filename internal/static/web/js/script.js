// The statistics page's script: the period picker and the charts. The server
// puts the period in the picker's data-start and data-end attributes and the
// statistics document in the body's data-stats attribute; everything here is
// drawn from those. The build bundles this file with its two components into
// web/dist/script.js.
import ApexCharts from 'apexcharts';
import AirDatepicker from 'air-datepicker';
import localeEn from 'air-datepicker/locale/en';

// The main colour of the charts, and the slices of the tags chart.
const COLOR = '#e5533d';
const TAG_COLORS = [
  '#e5533d', '#f2a541', '#4a90d9', '#50b380', '#9b6dd6', '#e0709b', '#5bc0be', '#8d99ae',
];

const MINUTE_NS = 60 * 1000 * 1000 * 1000;
const DAY_MS = 24 * 60 * 60 * 1000;

// Whole minutes of a duration in nanoseconds, rounded down.
function minutes(durationNs) {
  return Math.floor(durationNs / MINUTE_NS);
}

// 150 minutes are "2h 30m", 120 are "2h".
function hoursMinutes(totalMinutes) {
  const hours = Math.floor(totalMinutes / 60);
  const rest = totalMinutes % 60;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

// Text for the places where the chart component writes names as HTML (the
// legend, the tooltip's series name): tags are the user's own text and must
// show as typed, never as markup.
function escapeHtml(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// A local calendar date as 2006-01-02, the form the server reads.
function isoDate(date) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// The local date days days from today.
function daysFromToday(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return d;
}

// The picker's preset ranges, each a start and an end day in local time.
function presets() {
  const now = new Date();
  const year = now.getFullYear();
  const month = now.getMonth();
  return {
    Today: [now, now],
    Yesterday: [daysFromToday(-1), daysFromToday(-1)],
    'Last 7 days': [daysFromToday(-6), now],
    'Last 14 days': [daysFromToday(-13), now],
    'Last 30 days': [daysFromToday(-29), now],
    'Last 90 days': [daysFromToday(-89), now],
    'Last 180 days': [daysFromToday(-179), now],
    'This month': [new Date(year, month, 1), new Date(year, month + 1, 0)],
    'Last month': [new Date(year, month - 1, 1), new Date(year, month, 0)],
    'This year': [new Date(year, 0, 1), new Date(year, 11, 31)],
    'Last year': [new Date(year - 1, 0, 1), new Date(year - 1, 11, 31)],
    Everything: [new Date(1971, 0, 1), now],
  };
}

// The day of an RFC 3339 text as written (its own calendar date), at local
// midnight, so that the picker shows the server's dates whatever the zone.
function dayOf(text) {
  const [year, month, day] = text.slice(0, 10).split('-').map(Number);
  return new Date(year, month - 1, day);
}

// The picker's own stylesheet, served from the embedded web/css/ folder and
// added to the page when the picker is made.
const PICKER_STYLESHEET = '/web/css/air-datepicker.css';

function loadStylesheet(href) {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  document.head.appendChild(link);
}

// Loads the page again for the days from start to end (local calendar dates).
function showPeriod(start, end) {
  const query = `start_time=${isoDate(start)}&end_time=${isoDate(end)}`;
  window.location.assign(`${window.location.pathname}?${query}`);
}

// A range picker over the input: two clicks on the calendar choose a period,
// and one click on a preset in the column beside it chooses that period.
// Either reloads the page for the chosen days.
function createPicker(input) {
  loadStylesheet(PICKER_STYLESHEET);
  const buttons = Object.entries(presets()).map(([name, [start, end]]) => ({
    content: name,
    className: 'preset-button',
    onClick: () => showPeriod(start, end),
  }));
  return new AirDatepicker(input, {
    locale: localeEn,
    classes: 'period-picker',
    range: true,
    toggleSelected: false,
    dateFormat: 'yyyy-MM-dd',
    multipleDatesSeparator: ' - ',
    position: 'bottom right',
    selectedDates: [dayOf(input.dataset.start), dayOf(input.dataset.end)],
    startDate: dayOf(input.dataset.end),
    buttons,
    onSelect: ({ date }) => {
      if (Array.isArray(date) && date.length === 2) showPeriod(date[0], date[1]);
    },
  });
}

// Settings every chart shares: a single series "Pomly time" of minutes.
function chartOptions(type, title, names, values) {
  return {
    chart: {
      type,
      height: 300,
      fontFamily: 'Inter, sans-serif',
      toolbar: { show: false },
      animations: { enabled: false },
    },
    colors: [COLOR],
    dataLabels: { enabled: false },
    series: [{ name: 'Pomly time', data: values }],
    xaxis: { categories: names },
    yaxis: {
      title: { text: 'minutes' },
      min: 0,
      // Whole minutes only: a short or empty period gets an axis of 0 to 4
      // rather than repeated fractional ticks.
      ...(Math.max(0, ...values) < 4 ? { max: 4, tickAmount: 4 } : {}),
      labels: { formatter: (v) => Math.round(v) },
    },
    tooltip: { y: { formatter: (v) => hoursMinutes(v) } },
    title: { text: title, margin: 20, style: { fontSize: '24px' } },
    noData: { text: 'No data' },
  };
}

function drawChart(id, options) {
  const chart = new ApexCharts(document.getElementById(id), options);
  chart.render();
  return chart;
}

function drawSummary(stats) {
  const tags = stats.tags || [];
  document.getElementById('js-total-time').textContent = hoursMinutes(
    minutes(stats.totals.duration),
  );
  // An empty period has no top tag; the tile shows a dash.
  const top = tags[0];
  document.getElementById('js-top-tag-text').textContent = top ? top.name : '-';
  document.getElementById('js-top-tag-hours').textContent = top
    ? `(${hoursMinutes(minutes(top.duration))})`
    : '';
  document.getElementById('js-completed').textContent = String(stats.totals.completed);
  document.getElementById('js-abandoned').textContent = String(stats.totals.abandoned);
}

// The table of the main chart: days for a period of up to 45 days, then weeks,
// months and years as the period grows.
function mainTable(stats) {
  const days = (Date.parse(stats.end_time) - Date.parse(stats.start_time)) / DAY_MS;
  if (days > 366) return 'yearly';
  if (days > 90) return 'monthly';
  if (days > 45) return 'weekly';
  return 'daily';
}

function drawMainChart(stats) {
  const table = mainTable(stats);
  const records = stats[table] || [];
  const dateFormat = new Intl.DateTimeFormat(navigator.language, {
    month: 'short',
    day: 'numeric',
  });
  const label = (name) => (table === 'daily' ? dateFormat.format(dayOf(name)) : name);
  const title = `${table[0].toUpperCase()}${table.slice(1)} totals`;
  drawChart(
    'js-main-chart',
    chartOptions(
      'bar',
      title,
      records.map((r) => label(r.name)),
      records.map((r) => minutes(r.duration)),
    ),
  );
}

function drawTableChart(id, type, title, records) {
  const rows = records || [];
  drawChart(
    id,
    chartOptions(
      type,
      title,
      rows.map((r) => r.name),
      rows.map((r) => minutes(r.duration)),
    ),
  );
}

function drawTagsChart(stats) {
  const tags = stats.tags || [];
  const options = chartOptions('pie', 'Tags', [], []);
  options.series = tags.map((t) => minutes(t.duration));
  options.labels = tags.map((t) => t.name);
  options.colors = TAG_COLORS;
  options.legend = { formatter: (name) => escapeHtml(name) };
  options.tooltip = {
    y: {
      formatter: (v) => hoursMinutes(v),
      title: { formatter: (name) => `${escapeHtml(name)}:` },
    },
  };
  drawChart('js-tags-chart', options);
}

function draw() {
  const stats = JSON.parse(document.getElementById('body').dataset.stats);
  drawSummary(stats);
  drawMainChart(stats);
  drawTableChart('js-weekday-chart', 'bar', 'Weekday totals', stats.weekday);
  drawTableChart('js-hourly-chart', 'area', 'Hourly totals', stats.hourly);
  drawTagsChart(stats);
}

document.addEventListener('DOMContentLoaded', () => {
  try {
    createPicker(document.getElementById('datepicker'));
    draw();
  } catch (err) {
    console.error(err);
  }
});
