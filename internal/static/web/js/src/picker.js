// The period picker: two clicks on the calendar choose a period, and one click
// on a preset chooses that period; either loads the page for it, keeping the
// tag filter. Beside the input on wide screens; on a phone it opens in the
// middle of the screen with the presets under the calendar.
import AirDatepicker from 'air-datepicker';
import localeEn from 'air-datepicker/locale/en';

import { addDays, dayOf, isoDate } from './format.js';

// The picker's own stylesheet, served from the embedded web/css/ folder and
// added to the page when the picker is made.
const PICKER_STYLESHEET = '/web/css/air-datepicker.css';

// Screens this narrow get the picker in the middle of the screen.
const NARROW = '(max-width: 600px)';

// The preset ranges, each a start and an end day in local time.
function presets() {
  const now = new Date();
  const year = now.getFullYear();
  const month = now.getMonth();
  return {
    Today: [now, now],
    Yesterday: [addDays(now, -1), addDays(now, -1)],
    'Last 7 days': [addDays(now, -6), now],
    'Last 14 days': [addDays(now, -13), now],
    'Last 30 days': [addDays(now, -29), now],
    'Last 90 days': [addDays(now, -89), now],
    'Last 180 days': [addDays(now, -179), now],
    'This month': [new Date(year, month, 1), new Date(year, month + 1, 0)],
    'Last month': [new Date(year, month - 1, 1), new Date(year, month, 0)],
    'This year': [new Date(year, 0, 1), new Date(year, 11, 31)],
    'Last year': [new Date(year - 1, 0, 1), new Date(year - 1, 11, 31)],
    Everything: [new Date(1971, 0, 1), now],
  };
}

function loadStylesheet(href) {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  document.head.appendChild(link);
}

// choose(start, end) is called with the chosen days as 2006-01-02 texts.
export function createPicker(input, choose) {
  loadStylesheet(PICKER_STYLESHEET);
  const pick = (start, end) => choose(isoDate(start), isoDate(end));
  const buttons = Object.entries(presets()).map(([name, [start, end]]) => ({
    content: name,
    className: 'preset-button',
    onClick: () => pick(start, end),
  }));
  return new AirDatepicker(input, {
    locale: localeEn,
    classes: 'period-picker',
    isMobile: window.matchMedia(NARROW).matches,
    range: true,
    toggleSelected: false,
    dateFormat: 'yyyy-MM-dd',
    multipleDatesSeparator: ' - ',
    position: 'bottom right',
    selectedDates: [dayOf(input.dataset.start), dayOf(input.dataset.end)],
    startDate: dayOf(input.dataset.end),
    buttons,
    onSelect: ({ date }) => {
      if (Array.isArray(date) && date.length === 2) pick(date[0], date[1]);
    },
  });
}
