// The files of the statistics page over HTTP: the embedded web/ tree as an
// ordinary static file handler serves a folder (content types, 404 for a
// missing file, folder listings, byte ranges). Nothing outside the tree can
// be reached: paths are looked up in the embedded table, never on disk, and a
// path with "." or ".." segments is refused (the server cleans the paths of
// requests before, see CleanPath, so those come only from other callers).
#pragma once

#include <string_view>

#include "stats/http_server.h"

namespace pomly::stats {

// The answer to a request whose path starts with "/web" (the file
// "web/css/styles.css" for the path "/web/css/styles.css"):
//   - a file: 200 with its bytes, its content type and "Accept-Ranges: bytes";
//     a GET with a Range header (and no If-Range) is answered as ReadRange
//     says: 206 with the part and Content-Range, 416 with "Content-Range:
//     bytes */<size>", or the whole file;
//   - a folder: its path without the final "/" is redirected (301) to the
//     path with it, which lists the folder's entries as links;
//   - anything else (missing, or "", ".", ".." or a backslash in a segment): 404.
[[nodiscard]] HttpResponse ServeStatic(const HttpRequest& req);

// The content type of a file by its name's extension ("text/css;
// charset=utf-8" for .css), "application/octet-stream" when unknown.
[[nodiscard]] std::string_view ContentType(std::string_view path);

}  // namespace pomly::stats
