// Time per tag as a ring, its legend giving each tag's time beside its name.
import ApexCharts from 'apexcharts';

import { durationText, escapeHtml, minutes } from './format.js';
import { baseOptions } from './bar_chart.js';
import { palette } from './theme.js';

export function drawTagsChart(element, stats) {
  const tags = stats.tags || [];
  const values = tags.map((t) => minutes(t.duration));
  const options = {
    ...baseOptions('donut'),
    series: values,
    labels: tags.map((t) => t.name),
    colors: palette().tags,
    stroke: { colors: ['transparent'] },
    dataLabels: { enabled: true },
    legend: {
      position: 'bottom',
      formatter: (name, { seriesIndex }) =>
        `${escapeHtml(name)} <span class="legend-time">${durationText(values[seriesIndex])}</span>`,
    },
    tooltip: {
      y: {
        formatter: (v) => durationText(v),
        title: { formatter: (name) => `${escapeHtml(name)}:` },
      },
    },
  };
  new ApexCharts(element, options).render();
}
