/*
 * Shows the reader's progress on a stream. On a terminal that takes escape sequences, one line
 * with a bar, a count and the status is redrawn in place, at most every 50 ms unless the draw is
 * forced or the count has reached its maximum. Elsewhere each status text is printed as a line of
 * its own. Item errors and notes clear the bar, print their own line and redraw the bar at once,
 * and Finish draws the last count and ends the bar's line.
 */
#include "cli/terminal_progress.h"

#include "cli/windows_console.h"

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "cli/interrupt.h"
#include "cli/output.h"

namespace ravlen::cli {
namespace {

// Redrawing for every item would make a fast read wait for the terminal.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);
constexpr int kBarWidth = 20;

// The reader's messages end their lines with CR LF, as Windows does; a terminal wants LF.
std::string WithPlainLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Drops the CR of each CR LF pair and turns a lone CR into LF, so "a\r\nb\rc" becomes "a\nb\nc".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out += text[i] == '\r' ? '\n' : text[i];
  }
  return out;
}

// The longest start of text that fills at most columns columns, counting one column per UTF-8
// character and never cutting one in two.
std::string FitToColumns(const std::string& text, int columns) {
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) start a character and count a
    // column. The loop stops at the start of the first character past the limit, so with 3 columns
    // "aé b" gives "aé ".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (used == columns) {
        break;
      }
      ++used;
    }
    ++i;
  }
  return text.substr(0, i);
}

}  // namespace

// Widths under 30 are raised to 30.
TerminalProgress::TerminalProgress(std::FILE* stream, bool interactive, int width)
    : stream_(stream), interactive_(interactive), width_(std::max(width, 30)) {}

TerminalProgress TerminalProgress::ForStandardError() {
  int width = 80;
  const bool interactive = ErrorIsEscapeTerminal();
#ifndef _WIN32
  winsize size{};
  // The terminal's width is asked for only when the bar is drawn; if the query fails or reports
  // zero columns, the width stays at 80.
  if (interactive && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    width = size.ws_col;
  }
#endif
  return TerminalProgress(stderr, interactive, width);
}

void TerminalProgress::SetStatusText(const std::string& text) {
  status_ = text;
  if (!interactive_) {
    std::fprintf(stream_, "%s\n", TerminalText(WithPlainLineEnds(text)).c_str());
    return;
  }
  // A draw skipped by the throttle still leaves the text in status_, so the next draw shows it.
  Draw(false);
}

void TerminalProgress::SetProgressMaximum(std::int32_t maximum) {
  maximum_ = maximum;
}

void TerminalProgress::SetProgressPosition(std::int32_t position) {
  position_ = position;
}

void TerminalProgress::StepProgress() {
  // The stop request is checked before the item is counted, so a stopped read does not count the
  // item it stopped at.
  if (interrupt_) {
    interrupt_->ThrowIfRequested();
  }
  // Counting does not draw; the bar follows with the next status text, repaint or line.
  ++position_;
}

void TerminalProgress::RepaintMainWindow() {
  Draw(false);
}

void TerminalProgress::ShowItemError(const std::string& text) {
  if (interrupt_) {
    interrupt_->ThrowIfRequested();
  }
  ++itemErrors_;
  ShowLine(text);
}

void TerminalProgress::ShowItemNote(const std::string& text) {
  ShowLine(text);
}

void TerminalProgress::ShowLine(const std::string& text) {
  ClearLine();
  std::fprintf(stream_, "%s\n", TerminalText(WithPlainLineEnds(text)).c_str());
  std::fflush(stream_);
  Draw(true);
}

void TerminalProgress::Finish() {
  if (!interactive_) {
    std::fflush(stream_);
    return;
  }
  Draw(true);
  if (lineShown_) {
    std::fputc('\n', stream_);
    lineShown_ = false;
  }
  std::fflush(stream_);
}

void TerminalProgress::ClearLine() {
  if (interactive_ && lineShown_) {
    std::fputs("\r\033[K", stream_);
    lineShown_ = false;
  }
}

void TerminalProgress::Draw(bool force) {
  if (!interactive_) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // The bar is always drawn when it is not yet on screen or when position equals maximum, so the
  // final count is never swallowed by the throttle.
  if (!force && lineShown_ && now - lastDraw_ < kRedrawInterval && position_ != maximum_) {
    return;
  }
  lastDraw_ = now;

  // The position is clamped to 0..maximum (0 when maximum is negative) and scaled in 64 bits, so 7
  // of 40 fills 7*20/40 = 3 of the 20 cells.
  const std::int32_t shown = std::clamp(position_, 0, std::max(maximum_, 0));
  const int filled =
      maximum_ > 0 ? static_cast<int>(std::int64_t{shown} * kBarWidth / maximum_) : 0;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
                     std::to_string(shown) + "/" + std::to_string(maximum_) + " ";
  std::string status = WithPlainLineEnds(status_);
  std::replace(status.begin(), status.end(), '\n', ' ');
  line += TerminalText(status);
  // One column short of the width, so that the terminal never wraps the line.
  line = FitToColumns(line, width_ - 1);

  std::fputs("\r\033[K", stream_);
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
  lineShown_ = true;
}

}  // namespace ravlen::cli
