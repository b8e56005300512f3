// The page's address: the period and the tag filter are its query, and
// changing either loads the page again.

// The tags the page is filtered by (the query's "tags", split at commas as
// the server splits them); empty for none.
export function activeTags() {
  const tags = new URLSearchParams(window.location.search).get('tags');
  return tags ? tags.split(',') : [];
}

// Loads the page for the days from start to end (2006-01-02 texts) with the
// given tag filter (none when empty).
export function showPage(start, end, tags) {
  let query = `start_time=${start}&end_time=${end}`;
  if (tags.length > 0) query += `&tags=${encodeURIComponent(tags.join(','))}`;
  window.location.assign(`${window.location.pathname}?${query}`);
}
