// The tag filter: a list of the period's tags above the charts. Choosing one
// loads the page for that tag's sessions; "All tags" drops the filter. While
// a filter is on, a note above the tiles names it and offers to drop it.
import { activeTags } from './query.js';

function option(select, value, text) {
  const o = document.createElement('option');
  o.value = value;
  o.textContent = text;
  select.appendChild(o);
}

// choose(tags) is called with the new filter (an empty list for none).
export function createTagFilter(select, note, stats, choose) {
  const active = activeTags();
  option(select, '', 'All tags');
  const names = (stats.tags || []).map((t) => t.name);
  for (const name of active) if (!names.includes(name)) names.push(name);
  for (const name of names) option(select, name, name);
  // A filter of several tags (typed into the address) shows as itself.
  if (active.length > 1) option(select, active.join(','), active.join(' or '));
  select.value = active.join(',');
  select.addEventListener('change', () => choose(select.value ? select.value.split(',') : []));

  if (active.length === 0) return;
  note.hidden = false;
  note.append('Only sessions tagged ');
  active.forEach((name, i) => {
    if (i > 0) note.append(' or ');
    const b = document.createElement('strong');
    b.textContent = name;
    note.append(b);
  });
  note.append('. ');
  const clear = document.createElement('button');
  clear.type = 'button';
  clear.className = 'note__action';
  clear.id = 'js-clear-filter';
  clear.textContent = 'Show all tags';
  clear.addEventListener('click', () => choose([]));
  note.append(clear);
}
