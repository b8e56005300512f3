// The statistics page's script: the period picker, the tag filter, the
// summary tiles and the charts. The server puts the period in the picker's
// data-start and data-end attributes and the statistics document in the
// body's data-stats attribute; everything here is drawn from those. The build
// bundles this file, the modules of src/ and the chart and date-picker
// components into web/dist/script.js.
import { dateFormat, dayOf, durationText, minutes, DAY_MS } from './src/format.js';
import { activeTags, showPage } from './src/query.js';
import { createPicker } from './src/picker.js';
import { createTagFilter } from './src/tag_filter.js';
import { drawPeriodChart } from './src/period_chart.js';
import { drawDayTimeline } from './src/day_timeline.js';
import { drawHeatmap } from './src/heatmap.js';
import { drawHourlyChart } from './src/hourly_chart.js';
import { drawWeekdayChart } from './src/weekday_chart.js';
import { drawTagsChart } from './src/tags_chart.js';

const byId = (id) => document.getElementById(id);

function drawSummary(stats) {
  byId('js-total-time').textContent = durationText(minutes(stats.totals.duration));
  // Per day of the daily table: the page's table runs from the first
  // recorded day (not 1971 for "Everything") up to today (not the end of
  // "This year"), so the average is over days that could have had time.
  const days = Math.max(1, (stats.daily || []).length);
  byId('js-daily-average').textContent = durationText(minutes(stats.totals.duration) / days);
  // An empty period has no top tag; the tile shows a dash.
  const top = (stats.tags || [])[0];
  byId('js-top-tag-text').textContent = top ? top.name : '-';
  byId('js-top-tag-hours').textContent = top ? `(${durationText(minutes(top.duration))})` : '';
  byId('js-completed').textContent = String(stats.totals.completed);
  byId('js-abandoned').textContent = String(stats.totals.abandoned);
}

// A period without sessions is said in words, and no chart is drawn.
function showEmpty(stats, tags) {
  const day = dateFormat({ month: 'short', day: 'numeric', year: 'numeric' });
  const from = day.format(dayOf(stats.start_time));
  const to = day.format(dayOf(stats.end_time));
  const period = from === to ? `on ${from}` : `from ${from} to ${to}`;
  const tagged = tags.length > 0 ? ` tagged ${tags.join(' or ')}` : '';
  byId('js-empty').textContent = `No sessions${tagged} ${period}.`;
  byId('js-empty').hidden = false;
  byId('js-charts').hidden = true;
}

function drawCharts(stats) {
  const days = (Date.parse(stats.end_time) - Date.parse(stats.start_time)) / DAY_MS;
  const title = byId('js-main-title');
  if (days <= 1) {
    const longDay = dateFormat({ weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });
    drawDayTimeline(byId('js-main-chart'), title, stats, longDay.format(dayOf(stats.start_time)));
  } else {
    drawPeriodChart(byId('js-main-chart'), title, stats);
  }
  drawHeatmap(byId('js-heatmap'), stats);
  drawHourlyChart(byId('js-hourly-chart'), stats);
  drawWeekdayChart(byId('js-weekday-chart'), stats);
  drawTagsChart(byId('js-tags-chart'), stats);
}

document.addEventListener('DOMContentLoaded', () => {
  try {
    const stats = JSON.parse(byId('body').dataset.stats);
    const input = byId('datepicker');
    const tags = activeTags();
    // Both controls keep what the other one chose.
    const start = stats.start_time.slice(0, 10);
    const end = stats.end_time.slice(0, 10);
    createPicker(input, (from, to) => showPage(from, to, tags));
    createTagFilter(byId('js-tag-filter'), byId('js-filter-note'), stats,
      (chosen) => showPage(start, end, chosen));
    drawSummary(stats);
    if (stats.totals.completed + stats.totals.abandoned === 0) {
      showEmpty(stats, tags);
    } else {
      drawCharts(stats);
    }
    document.body.dataset.drawn = 'true';
  } catch (err) {
    console.error(err);
  }
});
