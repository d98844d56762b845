#pragma once

// Files written and read with care: no link followed where none is wanted, nothing but a regular
// file, private to the user. Each call returns its Status or Result: a file that cannot be used
// fails with kind File and never throws.

#include <optional>
#include <string>

#include "base/result.h"

namespace ravlen {

// Writes bytes to a new file at path: an existing link is never followed and only a regular
// file is written (an existing regular file is replaced). The failure's text names the path and
// the reason: "Cannot write the file \"PATH\": REASON".
Status WriteRegularFile(const std::string& path, const std::string& bytes);

// Writes bytes to a file that the user named, such as the import log: a link is followed, since
// the user chose the name, but only a regular file is written (a FIFO or a device is refused
// without blocking) and an existing one is replaced. A new file is readable by its owner only,
// as it holds personal records. The failure's text is the reason alone, for the caller's
// sentence that names the file.
Status WriteUserFile(const std::string& path, const std::string& bytes);

// Makes path a new, empty file that this user has just created, for a program that is given only
// the path to write to: the temporary folder may be shared, and a file planted there by another
// user could be read or swapped. An earlier file of this user at that name (a picture of an
// earlier read) is deleted first; a file of another user, a link or anything but a regular file
// is left alone and refused: "Cannot create the file \"PATH\": REASON".
Status CreateOwnFile(const std::string& path);

// The whole of a file that must be this user's own regular file; nullopt when there is none.
// Fails for a link, anything but a regular file, a file of another user, or one that cannot be
// read: "Cannot read the file \"PATH\": REASON".
Result<std::optional<std::string>> ReadOwnFile(const std::string& path);

// Appends `line` and a line break to this user's own file at path in one write, so lines that two
// programs append never mix. The file (readable by its owner only) and its folders are created
// when missing; a last line that lacks its line break (a crash cut it) is ended first. A link,
// a file of another user or anything but a regular file is refused. The failure's text is the
// reason alone.
Status AppendOwnLine(const std::string& path, const std::string& line);

// Replaces this user's own file at path by `bytes` in one step: a new file, readable by its owner
// only, renamed over it. The failure's text names the path and the reason.
Status ReplaceOwnFile(const std::string& path, const std::string& bytes);

// Deletes the contact pictures ("Ravlen*.jpg") that earlier reads left in the temporary folder.
// Only regular files of this user are deleted; failures are ignored.
void RemoveTemporaryPictures();

}  // namespace ravlen
