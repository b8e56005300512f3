// Durations and dates as the page writes them.

export const MINUTE_NS = 60 * 1000 * 1000 * 1000;
export const DAY_MS = 24 * 60 * 60 * 1000;

// Whole minutes of a duration in nanoseconds, rounded down.
export function minutes(durationNs) {
  return Math.floor(durationNs / MINUTE_NS);
}

// 45 minutes are "45m", 106 are "1h 46m", 120 are "2h"; from 10 hours on the
// minutes no longer matter and the time reads in whole hours: "667 h".
export function durationText(totalMinutes) {
  const m = Math.max(0, Math.floor(totalMinutes));
  if (m >= 600) return `${Math.round(m / 60)} h`;
  const hours = Math.floor(m / 60);
  const rest = m % 60;
  if (hours === 0) return `${rest}m`;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

// Text for the places where the chart component writes names as HTML (the
// legend, the tooltip): tags are the user's own text and must show as typed.
export function escapeHtml(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

const pad = (n) => String(n).padStart(2, '0');

// A local calendar date as 2006-01-02, the form the server reads and the
// daily table's names have.
export function isoDate(date) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// The calendar date of a text starting with 2006-01-02 (a daily name or an
// RFC 3339 time, read as written, whatever the zone), at local midnight.
export function dayOf(text) {
  const [year, month, day] = text.slice(0, 10).split('-').map(Number);
  return new Date(year, month - 1, day);
}

// The clock time of an RFC 3339 text as written, in minutes since midnight.
export function minuteOfDay(text) {
  return Number(text.slice(11, 13)) * 60 + Number(text.slice(14, 16));
}

export function addDays(date, days) {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

// Calendar days from a to b (local midnights), whatever the clock changes.
export function daysBetween(a, b) {
  return Math.round((Date.UTC(b.getFullYear(), b.getMonth(), b.getDate()) -
    Date.UTC(a.getFullYear(), a.getMonth(), a.getDate())) / DAY_MS);
}

export function dateFormat(options) {
  return new Intl.DateTimeFormat(navigator.language, options);
}

// The width in pixels of text in the page's small chart type, for spacing
// labels so that they never overlap.
let canvas;
export function textWidth(text, font = '12px Inter, sans-serif') {
  canvas = canvas || document.createElement('canvas');
  const context = canvas.getContext('2d');
  context.font = font;
  return context.measureText(text).width;
}

// How many of count labels, spaced evenly over width pixels, can be shown
// side by side without touching: every step-th of them.
export function labelStep(count, width, widest, gap = 10) {
  if (count <= 0 || width <= 0) return 1;
  return Math.max(1, Math.ceil((count * (widest + gap)) / width));
}
