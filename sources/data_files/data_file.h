#pragma once

// One Outlook data file (PST or OST) opened for reading. Opening reads only the file's header,
// its message store and the top folders; a folder's items are read when asked for, one at a
// time, so memory follows the item being read rather than the file.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/data_files/mapi_properties.h"
#include "sources/data_files/password_source.h"
#include "sources/data_files/pff_handles.h"

namespace ravlen::data_files {

struct Message;

struct Attachment {
  std::int32_t index = 0;  // position in its message, for reading the bytes later
  PropertyBag properties;
  std::string fileName;
  bool contactPhoto = false;
  std::shared_ptr<const Message> embedded;  // the changed occurrence an appointment carries
};

struct Message {
  std::uint32_t id = 0;  // the file's node id
  std::string messageClass;
  PropertyBag properties;
  std::vector<Attachment> attachments;
};

struct FolderInfo {
  std::uint32_t id = 0;
  std::string name;
  std::int32_t defaultItemType = 0;  // Outlook's numbers: 0 mail, 1 appointment, 2 contact, 3 task
};

// Asks on the controlling terminal without echo; std::nullopt without a terminal (and on Windows).
std::optional<std::string> PasswordFromTerminal(const std::string& path);

// The password checksum the file stores: the CRC-32 of the password's bytes.
std::uint32_t PasswordChecksum(const std::string& password);

// True when the file starts with the signature of a PST or OST file.
bool HasDataFileSignature(const std::string& path);

class DataFile {
 public:
  // Throws DataFileError naming the file and what could not be read.
  static std::shared_ptr<DataFile> Open(const std::string& path,
                                        const PasswordSource& password = PasswordFromTerminal);

  const std::string& Path() const { return path_; }
  const std::string& StoreId() const { return storeId_; }
  const std::string& StoreName() const { return storeName_; }
  const FolderInfo& Root() const { return root_; }

  // The EntryID Outlook would give the item: the store's record key and the node id, in hex.
  std::string EntryId(std::uint32_t nodeId) const;

  const std::vector<FolderInfo>& SubFolders(const FolderInfo& folder);
  std::int32_t ItemCount(const FolderInfo& folder);
  // The item at a 0-based index; the last one read is kept for the reads that follow.
  std::shared_ptr<const Message> Item(const FolderInfo& folder, std::int32_t index);
  // The bytes of an attachment that holds a file.
  std::string AttachmentBytes(std::uint32_t messageId, std::int32_t attachmentIndex);

  // What a message of this file is called in messages: the folder, its position and the file.
  std::string Describe(const FolderInfo& folder, std::int32_t index) const;

 private:
  DataFile() = default;
  libpff_item_t* FolderHandle(const FolderInfo& folder);
  std::string Quoted() const;

  std::string path_;
  FileHandle file_;
  std::string storeId_;
  std::string storeName_;
  std::string recordKey_;
  FolderInfo root_;

  // The folder tree and counts are small and asked for with every item fetched: kept.
  std::map<std::uint32_t, std::vector<FolderInfo>> subFolders_;
  std::map<std::uint32_t, std::int32_t> itemCounts_;
  std::uint32_t openFolderId_ = 0;
  ItemHandle openFolder_;
  std::uint32_t cachedFolderId_ = 0;
  std::int32_t cachedIndex_ = -1;
  std::shared_ptr<const Message> cachedItem_;
};

}  // namespace ravlen::data_files
