// The page's colours in the browser's colour scheme: the stylesheet has the
// same ones for everything that isn't a chart.

const LIGHT = {
  mode: 'light',
  accent: '#e5533d',
  text: '#1f2430',
  muted: '#6b7280',
  grid: '#e6e6e6',
  tags: ['#e5533d', '#f2a541', '#4a90d9', '#50b380', '#9b6dd6', '#e0709b', '#5bc0be', '#8d99ae'],
};

const DARK = {
  mode: 'dark',
  accent: '#ff7a63',
  text: '#e3e6ec',
  muted: '#9aa1ad',
  grid: '#2e3340',
  tags: ['#ff7a63', '#f5b95f', '#6aa9ea', '#68c795', '#b08ae6', '#ee8db2', '#6fd3d1', '#a9b4c6'],
};

export function isDark() {
  return Boolean(window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
}

export function palette() {
  return isDark() ? DARK : LIGHT;
}
