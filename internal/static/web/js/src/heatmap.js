// The calendar: one cell per day of the period (its last year at most),
// weeks as columns from Monday to Sunday, shaded by the time worked that day;
// with a daily goal of time, the days that met it are marked. The streak and
// the goal are named above it when the report has them.
import {
  addDays, dateFormat, dayOf, daysBetween, durationText, isoDate, minutes, textWidth,
} from './format.js';

const MAX_DAYS = 366;
const MAX_CELL = 16;
const WEEKDAY_COLUMN = 30;

// The goal as people read it; null when there is none.
export function goalText(goal) {
  if (!goal) return null;
  if (goal.kind === 'duration') return `${durationText(minutes(goal.target))} a day`;
  if (goal.kind === 'sessions') return `${goal.target} session${goal.target === 1 ? '' : 's'} a day`;
  return null;
}

// The shade of a day, 0 (no time) to 4: quarters of the longest day, or with
// a goal of time, thirds of the goal and 4 for a day that met it.
function level(m, max, goalMinutes) {
  if (m <= 0) return 0;
  if (goalMinutes) return m >= goalMinutes ? 4 : Math.min(3, Math.ceil((3 * m) / goalMinutes));
  return Math.min(4, Math.ceil((4 * m) / max));
}

function caption(stats) {
  const parts = [];
  if (typeof stats.streak === 'number') {
    parts.push(`Streak: ${stats.streak} day${stats.streak === 1 ? '' : 's'}`);
  }
  const goal = goalText(stats.daily_goal);
  if (goal) parts.push(`Daily goal: ${goal}`);
  const p = document.createElement('p');
  p.className = 'heatmap__caption';
  p.id = 'js-heatmap-caption';
  p.textContent = parts.join(' · ');
  p.hidden = parts.length === 0;
  return p;
}

function legend() {
  const p = document.createElement('p');
  p.className = 'heatmap__legend';
  p.append('Less');
  for (let i = 0; i <= 4; i++) {
    const cell = document.createElement('span');
    cell.className = 'heatmap__swatch';
    cell.dataset.level = String(i);
    p.append(cell);
  }
  p.append('More');
  return p;
}

export function drawHeatmap(element, stats) {
  const byDate = new Map((stats.daily || []).map((r) => [r.name, minutes(r.duration)]));
  const last = dayOf(stats.end_time);
  let first = dayOf(stats.start_time);
  if (daysBetween(first, last) >= MAX_DAYS) first = addDays(last, 1 - MAX_DAYS);
  // The page's daily table starts at the first recorded day: nothing is
  // drawn for the years before it.
  if (stats.daily && stats.daily.length > 0) {
    const recorded = dayOf(stats.daily[0].name);
    if (recorded > first && recorded <= last) first = recorded;
  }
  const gridStart = addDays(first, -((first.getDay() + 6) % 7));
  const days = daysBetween(first, last) + 1;
  const weeks = Math.floor(daysBetween(gridStart, last) / 7) + 1;
  const goalMinutes = stats.daily_goal && stats.daily_goal.kind === 'duration'
    ? minutes(stats.daily_goal.target) : 0;
  const max = Math.max(1, ...byDate.values());

  element.appendChild(caption(stats));
  const grid = document.createElement('div');
  grid.className = 'heatmap';
  const gap = 2;
  const cell = Math.max(3, Math.min(MAX_CELL,
    Math.floor((element.clientWidth - WEEKDAY_COLUMN) / weeks) - gap));
  grid.style.gridTemplateColumns = `${WEEKDAY_COLUMN}px repeat(${weeks}, ${cell}px)`;
  grid.style.gridTemplateRows = `auto repeat(7, ${cell}px)`;
  grid.style.gap = `${gap}px`;

  const longDay = dateFormat({ weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' });
  const monthName = dateFormat({ month: 'short' });
  const months = [];
  for (let i = 0; i < days; i++) {
    const date = addDays(first, i);
    const column = Math.floor(daysBetween(gridStart, date) / 7);
    const row = (date.getDay() + 6) % 7;
    const m = byDate.get(isoDate(date)) || 0;
    const div = document.createElement('div');
    div.className = 'heatmap__cell';
    if (goalMinutes && m >= goalMinutes) div.classList.add('heatmap__cell--goal');
    div.dataset.level = String(level(m, max, goalMinutes));
    div.dataset.date = isoDate(date);
    div.title = `${longDay.format(date)}: ${durationText(m)}`;
    div.style.gridColumn = String(column + 2);
    div.style.gridRow = String(row + 2);
    grid.appendChild(div);
    if (i === 0 || date.getDate() === 1) {
      months.push({ column, text: monthName.format(date), partial: date.getDate() !== 1 });
    }
  }

  // Month names over the week where each month begins: every one, or every
  // second, third, ... month where they would touch, so that they stay
  // evenly spread. The first, partial month gives way when the next one
  // begins right after it.
  const room = (a, b) => (b.column - a.column) * (cell + gap);
  const widest = Math.max(...months.map((m) => textWidth(m.text, '11px Inter, sans-serif'))) + 6;
  const names = months.length > 1 && months[0].partial && room(months[0], months[1]) < widest
    ? months.slice(1) : months;
  let kept = names;
  for (let every = 1; every <= 12; every++) {
    kept = names.filter((_, i) => i % every === 0);
    if (kept.every((m, i) => i === 0 || room(kept[i - 1], m) >= widest)) break;
  }
  kept.forEach((m, i) => {
    const end = i + 1 < kept.length ? kept[i + 1].column : weeks;
    const div = document.createElement('div');
    div.className = 'heatmap__month';
    div.style.gridRow = '1';
    div.style.gridColumn = `${m.column + 2} / ${end + 2}`;
    div.innerHTML = '<span class="tick-label"></span>';
    div.firstChild.textContent = m.text;
    grid.appendChild(div);
  });
  // Weekday names where rows are tall enough to hold them.
  if (cell >= 8) {
    ['Mon', 'Wed', 'Fri'].forEach((name, i) => {
      const div = document.createElement('div');
      div.className = 'heatmap__weekday';
      div.style.gridColumn = '1';
      div.style.gridRow = String(2 * i + 2);
      div.innerHTML = '<span class="tick-label"></span>';
      div.firstChild.textContent = name;
      grid.appendChild(div);
    });
  }
  element.appendChild(grid);
  element.appendChild(legend());
}
