/*
 * Builds the automation objects for an item's attachments and its recurrence pattern. Each is a
 * FileObject that maps member names to ids in Find and answers those ids in Call. An attachment
 * keeps the file, the message id and its own index, so SaveAsFile reads the bytes only when it is
 * called, not at construction. A recurrence pattern holds a copy of the parsed pattern and its
 * exception entries. Its Exceptions member hands out a collection whose elements are
 * ExceptionObjects built on each access, and a deleted exception refuses to give its item.
 */
#include "sources/data_files/item_parts.h"

#include "base/own_files.h"
#include "sources/data_files/object_base.h"

namespace ravlen::data_files {

namespace {

class AttachmentObject : public FileObject {
 public:
  AttachmentObject(std::shared_ptr<DataFile> file, std::uint32_t messageId, const Attachment& a)
      : file_(std::move(file)),
        messageId_(messageId),
        index_(a.index),
        fileName_(a.contactPhoto ? std::string("ContactPicture.jpg") : a.fileName) {}

 protected:
  enum { kFileName = 1, kSaveAsFile, kIndex };
  std::optional<int> Find(std::string_view name) override {
    return FindIn(name, {{"FileName", kFileName},
                         {"DisplayName", kFileName},
                         {"SaveAsFile", kSaveAsFile},
                         {"Index", kIndex}});
  }
  // Any id other than kFileName and kIndex falls through to SaveAsFile, including an id passed
  // straight to GetProperty; with no argument there, ExpectArguments throws.
  Variant Call(int member, const std::vector<Variant>& args) override {
    switch (member) {
      case kFileName:
        ExpectArguments(args, 0, 0);
        return Variant(fileName_);
      case kIndex:
        ExpectArguments(args, 0, 0);
        // Index is reported 1-based: stored index 0 comes back as 1, matching the 1-based indexes
        // that FileCollection::Element takes.
        return Variant(index_ + 1);
      default:
        // The single argument is the target path, converted with ToText; the bytes are fetched by
        // message id and the stored 0-based index.
        ExpectArguments(args, 1, 1);
        // SaveAsFile is an automation method: a file it cannot write is its error.
        if (const Status written =
                WriteRegularFile(args[0].ToText(), file_->AttachmentBytes(messageId_, index_));
            !written) {
          throw EOleException(written.text());
        }
        return Variant();
    }
  }

 private:
  std::shared_ptr<DataFile> file_;
  std::uint32_t messageId_;
  std::int32_t index_;
  std::string fileName_;
};

class ExceptionObject : public FileObject {
 public:
  explicit ExceptionObject(ExceptionEntry entry) : entry_(std::move(entry)) {}

 protected:
  enum { kOriginalDate = 1, kDeleted, kAppointmentItem };
  std::optional<int> Find(std::string_view name) override {
    return FindIn(name, {{"OriginalDate", kOriginalDate},
                         {"Deleted", kDeleted},
                         {"AppointmentItem", kAppointmentItem}});
  }
  Variant Call(int member, const std::vector<Variant>& args) override {
    // Every member here takes no arguments, so the count is checked once, before the switch, for
    // all three.
    ExpectArguments(args, 0, 0);
    switch (member) {
      case kOriginalDate:
        return Variant(entry_.originalDate);
      case kDeleted:
        return Variant(entry_.deleted);
      default:
        // A deleted occurrence carries no item, so AppointmentItem throws instead of returning an
        // empty object.
        if (!entry_.item) {
          throw EOleException("The occurrence was deleted.");
        }
        return Variant(entry_.item);
    }
  }

 private:
  ExceptionEntry entry_;
};

class RecurrencePatternObject : public FileObject {
 public:
  RecurrencePatternObject(OutlookRecurrence pattern, std::vector<ExceptionEntry> exceptions)
      : pattern_(pattern), exceptions_(std::move(exceptions)) {}

 protected:
  enum {
    kRecurrenceType = 1,
    kInterval,
    kDayOfWeekMask,
    kDayOfMonth,
    kMonthOfYear,
    kInstance,
    kPatternStartDate,
    kPatternEndDate,
    kNoEndDate,
    kOccurrences,
    kExceptions
  };
  std::optional<int> Find(std::string_view name) override {
    return FindIn(name, {{"RecurrenceType", kRecurrenceType},
                         {"Interval", kInterval},
                         {"DayOfWeekMask", kDayOfWeekMask},
                         {"DayOfMonth", kDayOfMonth},
                         {"MonthOfYear", kMonthOfYear},
                         {"Instance", kInstance},
                         {"PatternStartDate", kPatternStartDate},
                         {"PatternEndDate", kPatternEndDate},
                         {"NoEndDate", kNoEndDate},
                         {"Occurrences", kOccurrences},
                         {"Exceptions", kExceptions}});
  }
  Variant Call(int member, const std::vector<Variant>& args) override {
    // Exceptions is handled before ExpectArguments because it takes an optional index: with none
    // it returns the collection, with one it returns that element through IndexedMember.
    if (member == kExceptions) {
      // The copy captured by value lets the collection outlive this pattern object. Element i is
      // built fresh from entries[i], and i is already 0-based because Element subtracts one.
      auto entries = exceptions_;
      return IndexedMember(Variant(std::make_shared<FileCollection>(
                               static_cast<std::int32_t>(entries.size()),
                               [entries](std::int32_t i) {
                                 return Variant(std::make_shared<ExceptionObject>(
                                     entries[static_cast<std::size_t>(i)]));
                               })),
                           args);
    }
    ExpectArguments(args, 0, 0);
    switch (member) {
      case kRecurrenceType:
        return Variant(pattern_.recurrenceType);
      case kInterval:
        return Variant(pattern_.interval);
      case kDayOfWeekMask:
        return Variant(pattern_.dayOfWeekMask);
      case kDayOfMonth:
        return Variant(pattern_.dayOfMonth);
      case kMonthOfYear:
        return Variant(pattern_.monthOfYear);
      case kInstance:
        return Variant(pattern_.instance);
      case kPatternStartDate:
        return Variant(pattern_.patternStartDate);
      case kPatternEndDate:
        return Variant(pattern_.patternEndDate);
      case kNoEndDate:
        return Variant(pattern_.noEndDate);
      // Only kOccurrences reaches the default through Find; any other id passed in also returns
      // the occurrence count.
      default:
        return Variant(pattern_.occurrences);
    }
  }

 private:
  OutlookRecurrence pattern_;
  std::vector<ExceptionEntry> exceptions_;
};

}  // namespace

AutomationObjectPtr MakeAttachment(std::shared_ptr<DataFile> file, std::uint32_t messageId,
                                   const Attachment& attachment) {
  return std::make_shared<AttachmentObject>(std::move(file), messageId, attachment);
}

AutomationObjectPtr MakeRecurrencePattern(const OutlookRecurrence& pattern,
                                          std::vector<ExceptionEntry> exceptions) {
  return std::make_shared<RecurrencePatternObject>(pattern, std::move(exceptions));
}

}  // namespace ravlen::data_files
