#pragma once

// One entry of the item list, as the reader makes it and the import run sends it: what kind of
// item it is, its name, its record body (JSON members without the braces) with the slots that
// only the import run can fill, a contact picture's file path, and where the item came from.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelmo/record_format.h"

namespace ravlen {

// What a slot shows while it has no value: the uploaded picture's file id and time (a contact's
// "jpegphoto"), and the uid of the series saved last (the "uid" and "recurid" of a changed
// occurrence). `ravlen-cli read` and the dry run of `ravlen-cli import` print these.
inline constexpr std::string_view kPicturePlaceholderId = "%%ZELMO20_PID%%";
inline constexpr std::string_view kPicturePlaceholderTime = "%%ZELMO20_TIME%%";
inline constexpr std::string_view kSeriesUidPlaceholder = "%%ZELMO20_UID%%";

// What follows a contact's label in the name of its picture entry.
inline constexpr std::string_view kPictureLabelSuffix = " (Bild)";

enum class RecordSlot { PictureId, PictureTime, SeriesUid };

// The values the import run puts into a record's slots. A slot without a value shows its
// placeholder; without `picture` the picture member is left out as a whole.
struct SlotValues {
  std::optional<std::string> pictureId{};
  std::optional<std::string> pictureTime{};
  std::optional<std::string> seriesUid{};
  bool picture = true;
};

// A record body: literal text and slots, in the order they are written. The members that name a
// contact's picture (with the comma behind them) form one group that can be left out.
class RecordBody {
 public:
  RecordBody() = default;
  explicit RecordBody(std::string text) { Append(text); }

  RecordBody& Append(std::string_view text);
  RecordBody& Append(RecordSlot slot);
  RecordBody& Append(const RecordBody& other);
  RecordBody& operator+=(std::string_view text) { return Append(text); }
  // Everything appended between these two belongs to the picture group.
  void BeginPictureGroup() { inPictureGroup_ = true; }
  void EndPictureGroup() { inPictureGroup_ = false; }

  bool Empty() const { return parts_.empty(); }
  bool Has(RecordSlot slot) const;
  bool HasPictureGroup() const;
  // The last character of the literal text, or '\0' when the body ends in a slot or is empty.
  char Back() const;
  // Removes the last character when the body ends in literal text.
  void PopBack();

  // The body with each slot's value, or its placeholder where it has none.
  std::string Render(const SlotValues& values = {}) const;

  bool operator==(const RecordBody&) const = default;

 private:
  struct Part {
    std::string text;                // literal text, when slot is empty
    std::optional<RecordSlot> slot;  //
    bool pictureGroup = false;
    bool operator==(const Part&) const = default;
  };
  std::vector<Part> parts_;
  bool inPictureGroup_ = false;
};

// The "jpegphoto" member of a contact's record, naming the picture uploaded just before it, with
// its comma, as the picture group.
void AppendPictureMember(RecordBody& body);
// The "recurid" and "uid" members that tie a changed occurrence to its series, each followed by a
// comma; `start` is the occurrence's own start ("YYYY-MM-DD hh:mm:ss").
void AppendSeriesLink(RecordBody& body, std::string_view start);

// NotImported: an item of the folder that is not of its kind (a distribution list among the
// contacts); it is left out, with a note saying why.
enum class ItemKind { Empty, Picture, Contact, Event, ChangedOccurrence, Task, NotImported };

// The notes of items left out of a contacts folder.
inline constexpr std::string_view kDistListNotImported = "Verteilerliste, nicht importiert";
inline constexpr std::string_view kNoContactNotImported = "Kein Kontakt, nicht importiert";

// Where an item lives in Outlook: its store's StoreID and its own EntryID. An EntryID of a data
// file already names the node it was read from.
struct ItemIdentity {
  std::string storeId;
  std::string entryId;
  bool operator==(const ItemIdentity&) const = default;
};

struct ItemEntry {
  ItemKind kind = ItemKind::Empty;
  std::string name;          // what the user sees: the label
  RecordBody record;         // Contact, Event, ChangedOccurrence, Task
  std::string picturePath;   // Picture: the saved file (UTF-8)
  ItemIdentity item;         // the item read; empty for a changed occurrence
  ItemIdentity series;       // ChangedOccurrence: its series
  std::string originalDate;  // ChangedOccurrence: the occurrence's original date
                             // ("YYYY-MM-DD hh:mm:ss")
  std::string note;          // NotImported: why it is left out
  // The Outlook item's LastModificationTime ("YYYY-MM-DD hh:mm:ss"), to tell an item edited
  // since an earlier import; empty where the item gives none. A picture has its contact's, a
  // changed occurrence its series'. Never part of a record.
  std::string lastModified;

  // No record and no picture: nothing to send.
  bool IsEmpty() const { return kind == ItemKind::Picture ? picturePath.empty() : record.Empty(); }
  // The picture's path or the record with its placeholders.
  std::string Value() const { return kind == ItemKind::Picture ? picturePath : record.Render(); }

  bool operator==(const ItemEntry&) const = default;
};

// The entry as `ravlen-cli read` prints it: name "=" value, and an empty entry as an empty line.
std::string FormatEntry(const ItemEntry& entry);

}  // namespace ravlen
