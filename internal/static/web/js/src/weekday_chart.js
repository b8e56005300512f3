// Time per weekday, Sunday to Saturday.
import { minutes } from './format.js';
import { drawBarChart } from './bar_chart.js';

export function drawWeekdayChart(element, stats) {
  const days = stats.weekday || [];
  drawBarChart(element, {
    labels: days.map((d) => d.name.slice(0, 3)),
    tooltipNames: days.map((d) => d.name),
    minutes: days.map((d) => minutes(d.duration)),
  });
}
