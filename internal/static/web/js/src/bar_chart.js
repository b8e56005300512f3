// A bar chart of times, one bar per name: the period's days, weeks, months or
// years, the hours of the day, the weekdays. Shared by the charts built on it.
import ApexCharts from 'apexcharts';

import { durationText, labelStep, textWidth } from './format.js';
import { palette } from './theme.js';

// Room the value axis takes at the left of the bars.
const AXIS_WIDTH = 70;

// The value axis counts minutes, or hours once a bar reaches 10 hours, so
// that its numbers stay short ("667", not "40000").
function unitFor(values) {
  return Math.max(0, ...values) >= 600 ? { name: 'hours', per: 60 } : { name: 'minutes', per: 1 };
}

// The settings every chart of the page shares, in the page's colours.
export function baseOptions(type) {
  const colors = palette();
  return {
    chart: {
      type,
      height: 300,
      fontFamily: 'Inter, sans-serif',
      foreColor: colors.muted,
      background: 'transparent',
      toolbar: { show: false },
      animations: { enabled: false },
    },
    theme: { mode: colors.mode },
    colors: [colors.accent],
    grid: { borderColor: colors.grid },
    dataLabels: { enabled: false },
    noData: { text: '' },
  };
}

// Draws bars of minutes (whole minutes per name) into element. labels are the
// names under the bars; labels too many to stand side by side are thinned
// out evenly (every second, third, ... is shown, never turned on their
// side). tooltipNames name the bars in full in the tooltip.
export function drawBarChart(element, { labels, tooltipNames, minutes }) {
  const unit = unitFor(minutes);
  const widest = Math.max(0, ...labels.map((l) => textWidth(l)));
  const step = labelStep(labels.length, element.clientWidth - AXIS_WIDTH, widest);
  const shown = labels.map((l, i) => (i % step === 0 ? l : ''));
  const values = minutes.map((m) => Math.round((m / unit.per) * 100) / 100);
  const options = {
    ...baseOptions('bar'),
    series: [{ name: 'Pomly time', data: values }],
    xaxis: {
      categories: shown,
      labels: { rotate: 0, rotateAlways: false, hideOverlappingLabels: false, trim: false },
      tooltip: { enabled: false },
    },
    yaxis: {
      title: { text: unit.name },
      min: 0,
      // Whole numbers only: a short or empty period gets an axis of 0 to 4
      // rather than repeated fractional ticks.
      ...(Math.max(0, ...values) < 4 ? { max: 4, tickAmount: 4 } : {}),
      labels: { formatter: (v) => String(Math.round(v)) },
    },
    tooltip: {
      x: { formatter: (v, { dataPointIndex }) => tooltipNames[dataPointIndex] },
      y: { formatter: (v, { dataPointIndex }) => durationText(minutes[dataPointIndex]) },
    },
  };
  new ApexCharts(element, options).render();
}
