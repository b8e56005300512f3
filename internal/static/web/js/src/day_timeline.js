// One day's sessions on a 24-hour line, and listed with their times: what a
// period of a single day shows instead of one bar. The report's timeline
// holds the stretches worked on the period's last day, which is that day.
import { durationText, escapeHtml, labelStep, minuteOfDay, minutes, textWidth } from './format.js';

const DAY_MINUTES = 24 * 60;

const clock = (m) => {
  const h = Math.floor(m / 60) % 24;
  return `${String(h).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
};

function tagsText(tags) {
  return tags && tags.length > 0 ? tags.join(', ') : 'uncategorized';
}

export function drawDayTimeline(element, title, stats, longDay) {
  title.textContent = `Sessions on ${longDay}`;
  const stretches = (stats.timeline || []).map((t) => {
    const from = minuteOfDay(t.start_time);
    const length = minutes(t.duration);
    // A stretch running past midnight is drawn up to it.
    return { from, to: Math.min(DAY_MINUTES, from + Math.max(length, 1)), length, tags: t.tags };
  });

  const timeline = document.createElement('div');
  timeline.className = 'timeline';
  const track = document.createElement('div');
  track.className = 'timeline__track';
  for (const s of stretches) {
    const block = document.createElement('div');
    block.className = 'timeline__block';
    block.style.left = `${(100 * s.from) / DAY_MINUTES}%`;
    block.style.width = `${(100 * (s.to - s.from)) / DAY_MINUTES}%`;
    block.title = `${clock(s.from)} to ${clock(s.from + s.length)}: ${tagsText(s.tags)}`;
    track.appendChild(block);
  }
  timeline.appendChild(track);
  element.appendChild(timeline);

  // Hour marks every 1, 2, 3, 4, 6 or 12 hours, as many as fit.
  const axis = document.createElement('div');
  axis.className = 'timeline__axis';
  const fit = labelStep(24, track.clientWidth, textWidth('00:00'), 16);
  const step = [1, 2, 3, 4, 6, 12].find((s) => s >= fit) || 12;
  for (let h = 0; h < 24; h += step) {
    const label = document.createElement('span');
    label.className = 'timeline__hour tick-label';
    label.style.left = `${(100 * h) / 24}%`;
    label.textContent = clock(h * 60);
    axis.appendChild(label);
  }
  timeline.appendChild(axis);

  const list = document.createElement('ul');
  list.className = 'timeline__list';
  for (const s of stretches) {
    const item = document.createElement('li');
    item.innerHTML = `<span class="timeline__time">${clock(s.from)}–${clock(s.from + s.length)}</span>` +
      ` ${escapeHtml(tagsText(s.tags))} <span class="timeline__length">${durationText(s.length)}</span>`;
    list.appendChild(item);
  }
  element.appendChild(list);
}
