/*
 * Holds a record body as a list of parts: literal text or a slot that is filled only when the body
 * is rendered, each part flagged as inside a picture group or not. Render drops every
 * picture-group part when no picture is given and fills each slot from SlotValues or its
 * placeholder. AppendPictureMember and AppendSeriesLink lay out the members that use slots, and
 * FormatEntry turns an entry into one line of the list.
 */
#include "reader/item_entry.h"

#include <algorithm>

namespace ravlen {

RecordBody& RecordBody::Append(std::string_view text) {
  if (text.empty())
    return *this;
  // Text joins the previous part only when both share the group flag, so a picture group's text
  // never merges with text outside it and Render can still drop the group alone.
  if (!parts_.empty() && !parts_.back().slot && parts_.back().pictureGroup == inPictureGroup_) {
    parts_.back().text += text;
  } else {
    parts_.push_back({std::string(text), std::nullopt, inPictureGroup_});
  }
  return *this;
}

RecordBody& RecordBody::Append(RecordSlot slot) {
  parts_.push_back({std::string(), slot, inPictureGroup_});
  return *this;
}

RecordBody& RecordBody::Append(const RecordBody& other) {
  // Each copied part takes its own group flag, and the caller's flag is restored afterwards, so an
  // appended picture group stays a group.
  const bool group = inPictureGroup_;
  for (const Part& part : other.parts_) {
    inPictureGroup_ = part.pictureGroup;
    if (part.slot)
      Append(*part.slot);
    else
      Append(part.text);
  }
  inPictureGroup_ = group;
  return *this;
}

bool RecordBody::Has(RecordSlot slot) const {
  return std::any_of(parts_.begin(), parts_.end(),
                     [&](const Part& part) { return part.slot == slot; });
}

bool RecordBody::HasPictureGroup() const {
  return std::any_of(parts_.begin(), parts_.end(),
                     [](const Part& part) { return part.pictureGroup; });
}

// A body ending in a slot gives '\0' and PopBack leaves it alone, so trailing-comma removal only
// touches text; text parts are never empty because Append skips empty text and PopBack drops a
// part it empties.
char RecordBody::Back() const {
  if (parts_.empty() || parts_.back().slot)
    return '\0';
  return parts_.back().text.back();
}

void RecordBody::PopBack() {
  if (parts_.empty() || parts_.back().slot)
    return;
  parts_.back().text.pop_back();
  if (parts_.back().text.empty())
    parts_.pop_back();
}

std::string RecordBody::Render(const SlotValues& values) const {
  std::string text;
  for (const Part& part : parts_) {
    if (part.pictureGroup && !values.picture)
      continue;
    if (!part.slot) {
      text += part.text;
      continue;
    }
    // A slot without a value is written as its placeholder.
    switch (*part.slot) {
      case RecordSlot::PictureId:
        text += values.pictureId ? *values.pictureId : std::string(kPicturePlaceholderId);
        break;
      case RecordSlot::PictureTime:
        text += values.pictureTime ? *values.pictureTime : std::string(kPicturePlaceholderTime);
        break;
      case RecordSlot::SeriesUid:
        text += values.seriesUid ? *values.seriesUid : std::string(kSeriesUidPlaceholder);
        break;
    }
  }
  return text;
}

void AppendPictureMember(RecordBody& body) {
  body.BeginPictureGroup();
  body.Append("\"");
  body.Append(kPictureMember);
  body.Append("\":\"");
  body.Append(kPictureUrlBeforeId);
  body.Append(RecordSlot::PictureId);
  body.Append(kPictureUrlBeforeTime);
  body.Append(RecordSlot::PictureTime);
  body.Append("\",");
  body.EndPictureGroup();
}

// Both members name the series by the same slot: recurid holds the uid, "-" and the occurrence's
// start, while uid holds the uid alone.
void AppendSeriesLink(RecordBody& body, std::string_view start) {
  body.Append("\"recurid\":\"");
  body.Append(RecordSlot::SeriesUid);
  body.Append("-");
  body.Append(start);
  body.Append("\",\"uid\":\"");
  body.Append(RecordSlot::SeriesUid);
  body.Append("\",");
}

std::string FormatEntry(const ItemEntry& entry) {
  // An entry without record (a cancelled occurrence, named for the box and the log) is an empty
  // line of the list.
  if (entry.kind == ItemKind::Empty)
    return std::string();
  return entry.name + "=" + entry.Value();
}

}  // namespace ravlen
