// Time per hour of the day as 24 bars: an hour shows time only when time
// was worked in it, unlike a smoothed curve that would spill into the hours
// around it.
import { minutes } from './format.js';
import { drawBarChart } from './bar_chart.js';

export function drawHourlyChart(element, stats) {
  const hours = stats.hourly || [];
  drawBarChart(element, {
    labels: hours.map((h) => h.name),
    tooltipNames: hours.map((h) => {
      const next = String((Number(h.name.slice(0, 2)) + 1) % 24).padStart(2, '0');
      return `${h.name} to ${next}:00`;
    }),
    minutes: hours.map((h) => minutes(h.duration)),
  });
}
