/*
 * Splits an HTML template into pieces, each a stretch of literal text with the name of the
 * placeholder that follows it, and later joins them with escaped values. Parser scans the text
 * once; pos_ is where it reads and literal_start_ is where the text not yet put into a piece
 * begins. A "{{" met outside a permitted attribute value ends the scan with an error. Parser's
 * pieces are views into the caller's text; PageTemplate::Parse copies them, so the finished
 * template owns its text and Execute only reads it.
 */
#include "stats/page_template.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "internal/errors/error.h"
#include "stats/html_escape.h"

namespace pomly::stats {
namespace {

// Attributes whose values a browser reads as a URL, a script or a style:
// their values need escaping of another kind, so placeholders stay out.
constexpr std::array<std::string_view, 12> kForeignAttributes = {
    "href", "src",  "action", "formaction", "srcset",     "poster",
    "cite", "data", "style",  "xmlns",      "background", "manifest",
};

// Elements whose content is not HTML (scripts, styles) or is read as text
// only; the scanner skips to their end tag.
constexpr std::array<std::string_view, 4> kRawTextElements = {"script", "style", "textarea",
                                                              "title"};

// The cast matters: std::isalnum is undefined for a negative char, which a byte of UTF-8 text can
// be.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
         c == '.';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Walks the template once, keeping track of where in the HTML it is.
class Parser {
 public:
  Parser(std::string_view name, std::string_view text) : name_(name), text_(text) {}

  struct Piece {
    std::string_view text;
    std::string placeholder;
  };

  // Can be called only once per Parser, as it moves pieces_ out.
  std::vector<Piece> Run() {
    while (pos_ < text_.size()) {
      if (startsWith("{{")) fail("a placeholder must stand in a quoted attribute value");
      // Tested before tags, because "<!--" would also pass the "<!" test below and be scanned as a
      // declaration.
      if (startsWith("<!--")) {
        skipPast("-->", "an unclosed comment");
      } else if (text_[pos_] == '<' && pos_ + 1 < text_.size() &&
                 (std::isalpha(static_cast<unsigned char>(text_[pos_ + 1])) ||
                  text_[pos_ + 1] == '/' || text_[pos_ + 1] == '!')) {
        tag();
      } else {
        ++pos_;
      }
    }
    // The tail after the last placeholder, or the whole text if there was none. Its empty name
    // marks it as having no value to fill in.
    pieces_.push_back({text_.substr(literal_start_), ""});
    return std::move(pieces_);
  }

 private:
  // A start tag, end tag or declaration from its "<" to its ">".
  void tag() {
    // Run has checked that a character follows the "<", so reading text_[pos_] next stays in
    // range.
    ++pos_;  // "<"
    const bool end_tag = text_[pos_] == '/';
    if (end_tag || text_[pos_] == '!') ++pos_;
    const std::string tag_name = lower(nameAt());
    while (true) {
      skipSpaces();
      if (pos_ >= text_.size()) fail("an unclosed tag");
      if (startsWith("{{")) fail("a placeholder must stand in a quoted attribute value");
      const char c = text_[pos_];
      if (c == '>') {
        ++pos_;
        break;
      }
      if (c == '/') {
        ++pos_;
        continue;
      }
      const std::string attr = lower(nameAt());
      // Without this the loop would stand still on a character that is no part of a name. It also
      // refuses a stray quote, as in a doctype with quoted identifiers.
      if (attr.empty()) fail("an unexpected character in a tag");
      skipSpaces();
      if (pos_ < text_.size() && text_[pos_] == '=') {
        ++pos_;
        skipSpaces();
        attributeValue(attr);
      }
    }
    // End tags are left out, or "</script>" would start a search for another "</script>".
    if (!end_tag && std::find(kRawTextElements.begin(), kRawTextElements.end(), tag_name) !=
                        kRawTextElements.end()) {
      // Nothing in a script or style is looked at: a placeholder there is
      // found by the search below and refused.
      const std::string close = "</" + tag_name;
      std::size_t end = pos_;
      while (true) {
        end = text_.find("</", end);
        if (end == std::string_view::npos) fail("an unclosed <" + tag_name + ">");
        // tag_name is in lower case, so "</SCRIPT>" closes "<script>" too. Any other "</" is
        // stepped over and the search goes on.
        if (lower(text_.substr(end, close.size())) == close) break;
        end += 2;
      }
      if (text_.substr(pos_, end - pos_).find("{{") != std::string_view::npos) {
        pos_ += text_.substr(pos_, end - pos_).find("{{");
        fail("a placeholder must stand in a quoted attribute value");
      }
      // Stops at the "</", so that Run reads the end tag as a tag of its own.
      pos_ = end;
    }
  }

  void attributeValue(const std::string& attr) {
    if (pos_ >= text_.size()) fail("an unclosed tag");
    const char quote = text_[pos_];
    // An unquoted value runs to a blank or ">", which is left for tag() to read.
    if (quote != '"' && quote != '\'') {
      while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != '>') {
        if (startsWith("{{")) fail("a placeholder must stand in a quoted attribute value");
        ++pos_;
      }
      return;
    }
    ++pos_;
    while (true) {
      if (pos_ >= text_.size()) fail("an unclosed attribute value");
      if (text_[pos_] == quote) {
        ++pos_;
        return;
      }
      if (startsWith("{{")) {
        // rfind with position 0 is a prefix test, so an attribute beginning with "on" is refused
        // whether or not it is a real event. attr comes in lower case from tag(), which the table
        // lookup relies on.
        if (attr.rfind("on", 0) == 0 ||
            std::find(kForeignAttributes.begin(), kForeignAttributes.end(), attr) !=
                kForeignAttributes.end()) {
          fail("a placeholder can't stand in the URL, script or style attribute " + attr);
        }
        placeholder();
        // pos_ already stands behind the "}}". Stepping once more could jump over the closing
        // quote, as in a="{{.X}}".
        continue;
      }
      ++pos_;
    }
  }

  // "{{.Name}}", blanks allowed inside the braces.
  void placeholder() {
    const std::size_t start = pos_;
    pos_ += 2;
    skipSpaces();
    if (pos_ >= text_.size() || text_[pos_] != '.') fail("a placeholder must read {{.Name}}");
    ++pos_;
    const std::string_view name = nameAt();
    // nameAt also takes ".", ":" and "-", which HTML names may hold but placeholder names may not:
    // {{.a.b}} fails here.
    if (name.empty() || name.find_first_of(".:-") != std::string_view::npos) {
      fail("a placeholder must read {{.Name}}");
    }
    skipSpaces();
    if (!startsWith("}}")) fail("a placeholder must read {{.Name}}");
    pos_ += 2;
    // For "[{{.Start}}|{{.End}}]" the second call stores "|" with End, and the "]" waits for the
    // next piece.
    pieces_.push_back({text_.substr(literal_start_, start - literal_start_), std::string(name)});
    literal_start_ = pos_;
  }

  std::string_view nameAt() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  void skipSpaces() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  void skipPast(std::string_view end, const std::string& what) {
    const std::size_t at = text_.find(end, pos_);
    if (at == std::string_view::npos) fail(what);
    const std::size_t brace = text_.substr(pos_, at - pos_).find("{{");
    if (brace != std::string_view::npos) {
      // Moves to the placeholder first, since fail() takes the line number from pos_.
      pos_ += brace;
      fail("a placeholder must stand in a quoted attribute value");
    }
    pos_ = at + end.size();
  }

  [[nodiscard]] bool startsWith(std::string_view s) const {
    // substr cuts off at the end of the text, so a marker that no longer fits compares unequal.
    return text_.substr(pos_, s.size()) == s;
  }

  [[noreturn]] void fail(const std::string& what) const {
    const auto line =
        1 + std::count(text_.begin(),
                       text_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, text_.size())),
                       '\n');
    throw Errorf(Code::kInvalid, "template: {}:{}: {}", name_, line, what);
  }

  std::string_view name_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t literal_start_ = 0;
  std::vector<Piece> pieces_;
};

}  // namespace

PageTemplate PageTemplate::Parse(std::string_view name, std::string_view text) {
  PageTemplate t;
  t.name_ = name;
  for (auto& piece : Parser(name, text).Run()) {
    t.literal_size_ += piece.text.size();
    t.pieces_.push_back({std::string(piece.text), std::move(piece.placeholder)});
  }
  return t;
}

std::string PageTemplate::Execute(const TemplateValues& values) const {
  std::string out;
  std::size_t size = literal_size_;
  // A first pass finds missing values and adds up the size before anything is written; the second
  // can then use find's result unchecked.
  for (const Piece& piece : pieces_) {
    if (piece.placeholder.empty()) continue;
    const auto it = values.find(piece.placeholder);
    if (it == values.end()) {
      throw Errorf(Code::kInvalid, "template: {}: no value for .{}", name_, piece.placeholder);
    }
    // An eighth extra is an estimate for escaping: 800 bytes reserve 900. A value with many
    // quotes, each five characters once escaped, can exceed it, and the string then grows as
    // usual.
    size += it->second.size() + it->second.size() / 8;
  }
  out.reserve(size);
  for (const Piece& piece : pieces_) {
    out.append(piece.text);
    if (!piece.placeholder.empty()) {
      AppendAttributeEscaped(out, values.find(piece.placeholder)->second);
    }
  }
  return out;
}

std::vector<std::string> PageTemplate::Names() const {
  std::vector<std::string> names;
  for (const Piece& piece : pieces_) {
    if (!piece.placeholder.empty()) names.push_back(piece.placeholder);
  }
  return names;
}

}  // namespace pomly::stats
