// The statistics page's template: HTML with {{.Name}} placeholders. Every
// placeholder must stand inside a quoted attribute value of an ordinary
// attribute (not a URL, script or style attribute), the one context the page
// needs, so that one escaping, for attribute values, is always the right one.
// Parsing checks that; executing fills in values escaped for it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pomly::stats {

// Values of the placeholders by name (without the leading ".").
using TemplateValues = std::map<std::string, std::string, std::less<>>;

class PageTemplate {
 public:
  // Parses text, which name identifies in errors. Throws pomly::Error
  // (kInvalid) "template: <name>:<line>: <what>" for a "{{" that doesn't
  // start a placeholder "{{.Name}}" (blanks allowed inside the braces), or for
  // a placeholder outside a quoted value of an ordinary attribute: in text, in
  // a tag or attribute name, in an unquoted value, in a comment, script or
  // style, or in an "on..." event, "style", or URL attribute ("href", "src",
  // "action", ...).
  [[nodiscard]] static PageTemplate Parse(std::string_view name, std::string_view text);

  // The page with every placeholder replaced by its value escaped for an
  // attribute value. Throws pomly::Error (kInvalid) "template: <name>: no
  // value for .<Name>" when values lacks a name the template uses. Safe to
  // call from several threads at once.
  [[nodiscard]] std::string Execute(const TemplateValues& values) const;

  // The placeholder names in the order they appear (for tests).
  [[nodiscard]] std::vector<std::string> Names() const;

 private:
  struct Piece {
    std::string text;         // literal HTML, copied as it is
    std::string placeholder;  // a name, or empty for a literal piece
  };
  std::string name_;
  std::vector<Piece> pieces_;
  std::size_t literal_size_ = 0;
};

}  // namespace pomly::stats
