// Labelled message lines: a coloured label block, one space and the message,
// used for every message, prompt and error the program prints. Each kind of
// line has a process-wide style that can be replaced (the command line
// restyles the error line; the release check relabels the warning line).
#pragma once

#include <string>
#include <string_view>

namespace pomly::ui {

enum class Level { kDebug, kInfo, kSuccess, kWarning, kError, kFatal };

// How a labelled line looks: the label text (written with one space on each
// side), the SGR codes of the label block and those of the message.
struct LineStyle {
  std::string label;
  std::string label_codes;
  std::string message_codes;
};

// The style every kind of line has when the process starts (debug " DEBUG " on
// gray, info "INFO" on cyan, success "SUCCESS" on green, warning "WARNING" on
// yellow, error and fatal " ERROR " / " FATAL " on bright red).
[[nodiscard]] LineStyle StandardStyle(Level level);
// The error line after the command line's before-hook: "ERROR", red background, red text.
[[nodiscard]] LineStyle RestyledErrorStyle();
// The warning line relabelled for the release check's update notice.
[[nodiscard]] LineStyle UpdateNoticeStyle();

// Replaces the style of one kind of line for the rest of the process. A label
// set while plain mode is on is kept and printed as "LABEL: message".
void SetStyle(Level level, LineStyle style);
[[nodiscard]] LineStyle Style(Level level);

// The text of a labelled line without printing it (for prompts): the label
// block, a space and the message; each further line of the message is indented
// by a block as wide as the label plus 2 in the label colours and a space. A
// message ending in a newline keeps it. In plain mode an emptied label gives the
// bare message and a label set again gives "LABEL: message".
[[nodiscard]] std::string Sprint(Level level, std::string_view message);

// Prints a labelled line without a final newline (prompts read input on the same line).
void Print(Level level, std::string_view message);
// Prints a labelled line followed by a newline.
void Println(Level level, std::string_view message);

// Shorthands for Println. The fatal line reports the failure that ended an
// operation which the program outlives (a request of the statistics server).
void PrintDebug(std::string_view message);
void PrintInfo(std::string_view message);
void PrintSuccess(std::string_view message);
void PrintWarning(std::string_view message);
void PrintError(std::string_view message);
void PrintFatal(std::string_view message);

}  // namespace pomly::ui
