#pragma once

// What the session and the converters share to reach and read items: a folder by its path, the
// items of a folder, a property, an EntryID, and the error of a refused read.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "reader/outlook.h"
#include "sources/automation/automation.h"
#include "sources/automation/variant.h"

namespace ravlen {

// The major version in a version text such as "14.0.0.7109": the decimal digits before the
// first ".". Throws EConvertError when there is no such number or it does not fit.
std::uint16_t ParseMajorVersion(const std::string& versionText);

// The folder at `path` (reader/folder_path.h) below `root`: at each level the folder listed
// under that name (GetFolders' names, which tell same-named folders apart), else Folders(name).
AutomationObjectPtr FolderAtPath(const AutomationObjectPtr& root, const std::string& path);

// The items of one folder of a store, and where their reading reports. Every call
// reaches Outlook across processes, so a folder's reading fetches its Items collection once and
// then each item with one call; the collection is held, the items are not (Exchange allows a
// session only some 250 open items).
class FolderItems {
 public:
  // `folder` gives the folder, asked again when fetching its items failed; folderName names it
  // in messages.
  FolderItems(std::function<AutomationObjectPtr()> folder, std::string storeId,
              std::string folderName, ReaderProgress& progress, PictureFolder& pictures, Clock now,
              RegionalSettings regional)
      : folder_(std::move(folder)),
        storeId_(std::move(storeId)),
        folderName_(std::move(folderName)),
        progress_(progress),
        pictures_(pictures),
        now_(std::move(now)),
        regional_(std::move(regional)) {}
  // The folder of the session's selected store, read without progress.
  FolderItems(const OutlookSession& session, std::string folderName);

  const std::string& StoreId() const { return storeId_; }
  const std::string& FolderName() const { return folderName_; }
  ReaderProgress& Progress() const { return progress_; }
  // Where this read saves contact pictures.
  PictureFolder& Pictures() const { return pictures_; }
  // The session's clock.
  const Clock& Now() const { return now_; }
  // The session's regional settings, for the dates in labels and records.
  const RegionalSettings& Regional() const { return regional_; }

  // The folder's Items.Item(index). The collection is fetched on first use; one that could not
  // be fetched is asked for again with the next item.
  AutomationObjectPtr Fetch(std::int32_t index);

 private:
  std::function<AutomationObjectPtr()> folder_;
  std::string storeId_;
  std::string folderName_;
  ReaderProgress& progress_;
  PictureFolder& pictures_;
  Clock now_;
  RegionalSettings regional_;
  AutomationObjectPtr items_;
};

// The error of a converter's read that Outlook refused: the fixed message that tells the user
// what to check (Outlook refuses reads while its security prompt is unanswered), then the
// automation error's own text, so that an Outlook that went away mid-read names itself. What is
// the property read, or "property".
Exception ReadingError(std::string_view what, const std::string& folderName,
                       const EOleException& cause);

// Reads a property whose name comes from a table: name resolution, then property get. A name
// that does not resolve gives the empty value; a failing get raises an automation error.
Variant ReadItemProperty(const AutomationObjectPtr& item, std::string_view propertyName);

// The EntryID of an item read from the store `storeId`; an item without one gives an empty
// EntryID.
ItemIdentity IdentityOf(const AutomationObjectPtr& item, const std::string& storeId);

// The item's LastModificationTime, "YYYY-MM-DD hh:mm:ss"; empty where the item has none.
std::string LastModifiedOf(const AutomationObjectPtr& item);

}  // namespace ravlen
