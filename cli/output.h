#pragma once

#include <ostream>
#include <string>
#include <string_view>

// What the commands write, for every command alike: output that is lost is a failure, and
// texts from the mailbox reach a terminal only in a harmless form.
namespace ravlen::cli {

// Flushes out and throws CommandError ("cannot write " + what) when anything written to it was
// lost: a full disk, a closed standard output, a broken pipe.
void CheckWritten(std::ostream& out, const std::string& what);

// A text as it may be shown on a terminal: control characters (C0 but TAB and LF, DEL, C1) and
// bytes that are no UTF-8 are written as \xHH (\u00HH for C1), so an item's subject or a
// message cannot move the cursor, set the window title or cut the line with a NUL. Only for
// what a person reads; data output keeps the exact bytes.
std::string TerminalText(std::string_view text);

// A text for one column of tab-separated output read by people and scripts alike (a folder's
// name or id from the server): as TerminalText, and TAB and LF too, so that no value can shift
// the columns or start a line.
std::string ColumnText(std::string_view text);

}  // namespace ravlen::cli
