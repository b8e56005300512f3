// The main chart: the period's time per day, or per week, month or year as
// the period grows. All of them are summed from the daily table, so every
// bar is one calendar unit of one year: the Decembers of two years are two
// bars, and weeks and months without time still get their (empty) bar.
import { dateFormat, dayOf, minutes, DAY_MS } from './format.js';
import { drawBarChart } from './bar_chart.js';

// Days for a period of up to 45 days, then weeks, months and years.
export function periodUnit(stats) {
  const days = (Date.parse(stats.end_time) - Date.parse(stats.start_time)) / DAY_MS;
  if (days > 366) return 'yearly';
  if (days > 90) return 'monthly';
  if (days > 45) return 'weekly';
  return 'daily';
}

// The Monday starting the ISO week of date.
function monday(date) {
  const d = new Date(date);
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  return d;
}

// How each unit groups dates: a key per bar, its label, its tooltip name.
function grouping(unit) {
  const day = dateFormat({ month: 'short', day: 'numeric' });
  const longDay = dateFormat({ weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' });
  const month = dateFormat({ month: 'short', year: 'numeric' });
  const longMonth = dateFormat({ month: 'long', year: 'numeric' });
  switch (unit) {
    case 'weekly':
      return {
        key: (d) => monday(d).getTime(),
        label: (d) => day.format(monday(d)),
        name: (d) => `Week of ${longDay.format(monday(d))}`,
      };
    case 'monthly':
      return {
        key: (d) => d.getFullYear() * 12 + d.getMonth(),
        label: (d) => month.format(d),
        name: (d) => longMonth.format(d),
      };
    case 'yearly':
      return {
        key: (d) => d.getFullYear(),
        label: (d) => String(d.getFullYear()),
        name: (d) => String(d.getFullYear()),
      };
    default:
      return { key: (d) => d.getTime(), label: (d) => day.format(d), name: (d) => longDay.format(d) };
  }
}

// The bars of the period: labels, tooltip names and minutes, in date order.
export function periodBars(stats, unit) {
  const { key, label, name } = grouping(unit);
  const bars = [];
  for (const record of stats.daily || []) {
    const date = dayOf(record.name);
    const k = key(date);
    if (bars.length === 0 || bars[bars.length - 1].key !== k) {
      bars.push({ key: k, label: label(date), name: name(date), ns: 0 });
    }
    bars[bars.length - 1].ns += record.duration;
  }
  return {
    labels: bars.map((b) => b.label),
    tooltipNames: bars.map((b) => b.name),
    minutes: bars.map((b) => minutes(b.ns)),
  };
}

export function drawPeriodChart(element, title, stats) {
  const unit = periodUnit(stats);
  title.textContent = `${unit[0].toUpperCase()}${unit.slice(1)} totals`;
  drawBarChart(element, periodBars(stats, unit));
}
