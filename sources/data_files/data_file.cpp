/*
 * Opens an Outlook PST or OST file through libpff and reads it on demand. Open checks that the
 * path is a readable regular file with the data-file signature, opens the libpff handle, compares
 * a PST's stored password checksum with the one asked for, builds the store id from the store's
 * record key, and finds the folder that serves as the visible top. After that, SubFolders,
 * ItemCount, Item and AttachmentBytes read from the open file only when called. Folder lists and
 * item counts are kept per folder id, one folder handle stays open while the same folder is asked
 * for, and the last item read is cached. libpff calls go through Check with a DataFileError kind
 * and a message naming the file and the part being read.
 */
#include "sources/data_files/data_file.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_win.h"
#endif

namespace ravlen::data_files {

namespace {

using Kind = DataFileError::Kind;

// Tags of the properties that the file's own structure needs.
constexpr std::uint32_t kTagDisplayName = 0x3001;
constexpr std::uint32_t kTagMessageClass = 0x001A;
constexpr std::uint32_t kTagRecordKey = 0x0FF9;
constexpr std::uint32_t kTagIpmSubtreeEntryId = 0x35E0;
constexpr std::uint32_t kTagContainerClass = 0x3613;
constexpr std::uint32_t kTagPstPassword = 0x67FF;
constexpr std::uint32_t kTagAttachFilename = 0x3704;
constexpr std::uint32_t kTagAttachLongFilename = 0x3707;
constexpr std::uint32_t kTagAttachMethod = 0x3705;
constexpr std::uint32_t kTagAttachmentContactPhoto = 0x7FFF;
constexpr std::int64_t kAttachEmbeddedMessage = 5;

// Writes each byte as two uppercase hex digits, high nibble first; for example, the bytes 0x0A
// 0xF3 give "0AF3".
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// Returns the bytes only for string-typed properties, so a missing tag or one of another type
// gives an empty string.
std::string Text(const PropertyBag& bag, std::uint32_t tag) {
  const Property* p = bag.Tagged(tag);
  return p != nullptr && (p->type == kTypeUnicode || p->type == kTypeString8) ? p->bytes
                                                                              : std::string();
}

// A prefix matches only when it is the whole class or is followed by '.', so "IPF.Contact.Extra"
// gives 2 while "IPF.ContactX" and any unknown class give 0.
std::int32_t ItemTypeOfContainerClass(const std::string& containerClass) {
  const auto startsWith = [&](std::string_view prefix) {
    return containerClass.compare(0, prefix.size(), prefix) == 0 &&
           (containerClass.size() == prefix.size() || containerClass[prefix.size()] == '.');
  };
  if (startsWith("IPF.Appointment")) {
    return 1;
  }
  if (startsWith("IPF.Contact")) {
    return 2;
  }
  if (startsWith("IPF.Task")) {
    return 3;
  }
  if (startsWith("IPF.Journal")) {
    return 4;
  }
  if (startsWith("IPF.StickyNote")) {
    return 5;
  }
  return 0;
}

// The id is the folder's libpff identifier, which is later used to reopen it with
// libpff_file_get_item_by_identifier.
FolderInfo ReadFolderInfo(libpff_item_t* folder, const std::string& what) {
  FolderInfo info;
  Check(Kind::Damaged, "Cannot read " + what,
        [&](libpff_error_t** e) { return libpff_item_get_identifier(folder, &info.id, e); });
  const PropertyBag bag = ReadProperties(folder, what);
  info.name = Text(bag, kTagDisplayName);
  info.defaultItemType = ItemTypeOfContainerClass(Text(bag, kTagContainerClass));
  return info;
}

// With withEmbedded false, embedded messages are not followed, so the recursive call below reads
// only one level of nesting.
std::shared_ptr<const Message> ReadMessage(libpff_item_t* item, const std::string& what,
                                           bool withEmbedded) {
  auto message = std::make_shared<Message>();
  Check(Kind::Damaged, "Cannot read " + what,
        [&](libpff_error_t** e) { return libpff_item_get_identifier(item, &message->id, e); });
  message->properties = ReadProperties(item, what);
  message->messageClass = Text(message->properties, kTagMessageClass);
  int count = 0;
  Check(Kind::Damaged, "Cannot read the attachments of " + what, [&](libpff_error_t** e) {
    return libpff_message_get_number_of_attachments(item, &count, e);
  });
  for (int i = 0; i < count; ++i) {
    const std::string attachmentWhat = "attachment " + std::to_string(i + 1) + " of " + what;
    libpff_item_t* raw = nullptr;
    Check(Kind::Damaged, "Cannot read " + attachmentWhat,
          [&](libpff_error_t** e) { return libpff_message_get_attachment(item, i, &raw, e); });
    const ItemHandle handle(raw);
    Attachment attachment;
    attachment.index = i;
    attachment.properties = ReadProperties(handle.get(), attachmentWhat);
    // The long file name is preferred, and the short one is used only when the long one is empty
    // or missing.
    attachment.fileName = Text(attachment.properties, kTagAttachLongFilename);
    if (attachment.fileName.empty()) {
      attachment.fileName = Text(attachment.properties, kTagAttachFilename);
    }
    attachment.contactPhoto =
        IntegerValue(attachment.properties.Tagged(kTagAttachmentContactPhoto)).value_or(0) != 0;
    if (withEmbedded &&
        IntegerValue(attachment.properties.Tagged(kTagAttachMethod)) == kAttachEmbeddedMessage) {
      libpff_item_t* rawEmbedded = nullptr;
      // The result is tested against 1 below, so an attachment with no item inside leaves embedded
      // null instead of ending the read.
      const int found = Check(
          Kind::Damaged, "Cannot read the message inside " + attachmentWhat,
          [&](libpff_error_t** e) {
            return libpff_attachment_get_item(handle.get(), &rawEmbedded, e);
          },
          true);
      if (found == 1) {
        const ItemHandle embedded(rawEmbedded);
        // Passing false here stops a message nested inside the embedded one from being read.
        attachment.embedded =
            ReadMessage(embedded.get(), "the message inside " + attachmentWhat, false);
      }
    }
    message->attachments.push_back(std::move(attachment));
  }
  return message;
}

}  // namespace

namespace {

// The file system's name of a UTF-8 path: on Windows its wide form, so that names outside the
// ANSI code page open too.
std::filesystem::path FileSystemPath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(Utf8ToWide(path));
#else
  return std::filesystem::path(path);
#endif
}

int OpenPff(libpff_file_t* file, const std::string& path, libpff_error_t** error) {
#ifdef _WIN32
  // libpff wants a full Windows path: a relative one or one with "/" it does not open.
  const std::wstring wide = Utf8ToWide(path);
  // The first try uses a MAX_PATH buffer. If the full path needs more, GetFullPathNameW returns
  // the size needed, including the terminator, and the second call fills the enlarged buffer.
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  // On success the length excludes the terminator, so the buffer is trimmed to the path. A zero
  // (failure) or a still too-large length empties it, and the converted path given by the caller
  // is passed to libpff instead.
  full.resize(length < full.size() && length > 0 ? length : 0);
  return libpff_file_open_wide(file, full.empty() ? wide.c_str() : full.c_str(), LIBPFF_OPEN_READ,
                               error);
#else
  return libpff_file_open(file, path.c_str(), LIBPFF_OPEN_READ, error);
#endif
}

}  // namespace

bool HasDataFileSignature(const std::string& path) {
  // Only a regular file is looked into: opening a pipe would wait for a writer.
  std::error_code error;
  if (!std::filesystem::is_regular_file(FileSystemPath(path), error)) {
    return false;
  }
  // A file shorter than four bytes makes read fail, so it is reported as having no signature.
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  std::array<char, 4> magic{};
  return in.read(magic.data(), magic.size()) && magic == std::array<char, 4>{'!', 'B', 'D', 'N'};
}

std::uint32_t PasswordChecksum(const std::string& password) {
  // The CRC-32 of the file format: reflected polynomial 0xEDB88320, starting from 0, no final
  // inversion.
  std::uint32_t crc = 0;
  for (const char c : password) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
      // is XORed in only when a 1 bit is shifted out.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return crc;
}

std::shared_ptr<DataFile> DataFile::Open(const std::string& path, const PasswordSource& password) {
  // Built with new because the constructor is private to DataFile.
  std::shared_ptr<DataFile> data(new DataFile());
  data->path_ = path;
  const std::string quoted = data->Quoted();
  {
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(FileSystemPath(path), error);
    std::ifstream probe;
    if (regular) {
      probe.open(FileSystemPath(path), std::ios::binary);
    }
    // This probe exists only to give a reason. The error code's message comes first, then "not a
    // regular file", and otherwise the file could not be opened for reading.
    if (!regular || !probe) {
      const std::string reason = error      ? error.message()
                                 : !regular ? std::string("it is not a regular file")
                                            : std::string("it cannot be read");
      throw DataFileError(Kind::Unreadable,
                          "The Outlook data file " + quoted + " cannot be opened: " + reason + ".");
    }
  }
  if (!HasDataFileSignature(path)) {
    throw DataFileError(Kind::NotDataFile,
                        "The file " + quoted + " is not an Outlook data file (PST or OST).");
  }
  libpff_file_t* raw = nullptr;
  Check(Kind::Unreadable, "The Outlook data file " + quoted + " cannot be read",
        [&](libpff_error_t** e) { return libpff_file_initialize(&raw, e); });
  // Until opened, the handle must only be freed.
  struct Unopened {
    libpff_file_t* file;
    ~Unopened() {
      if (file != nullptr) {
        libpff_file_free(&file, nullptr);
      }
    }
  } unopened{raw};
  Check(Kind::Damaged, "The Outlook data file " + quoted + " is damaged and cannot be opened",
        [&](libpff_error_t** e) { return OpenPff(raw, path, e); });
  unopened.file = nullptr;
  // file_ must be set here, before the folder search below, because SubFolders reaches libpff
  // through file_.
  data->file_.reset(raw);

  libpff_item_t* rawStore = nullptr;
  const std::string storeWhat = "the message store of " + quoted;
  const int hasStore = Check(
      Kind::Damaged, "Cannot read " + storeWhat,
      [&](libpff_error_t** e) { return libpff_file_get_message_store(raw, &rawStore, e); }, true);
  PropertyBag store;
  if (hasStore == 1) {
    const ItemHandle storeItem(rawStore);
    store = ReadProperties(storeItem.get(), storeWhat);
  }

  // Only a PST has a password; an OST keeps other values in that property.
  std::uint8_t contentType = 0;
  Check(Kind::Damaged, "Cannot read the kind of " + quoted,
        [&](libpff_error_t** e) { return libpff_file_get_content_type(raw, &contentType, e); });
  // The check applies only to a PST whose store holds a nonzero checksum. The stored integer is
  // compared with the CRC of the password after truncation to 32 bits.
  if (const auto checksum = IntegerValue(store.Tagged(kTagPstPassword));
      contentType == LIBPFF_FILE_CONTENT_TYPE_PST && checksum && *checksum != 0) {
    // The password source is called only here, once per protected file, and nullopt means no
    // password could be obtained.
    const std::optional<std::string> given = password(path);
    if (!given) {
      throw DataFileError(Kind::WrongPassword,
                          "The Outlook data file " + quoted +
                              " is protected by a password; set RAVLEN_PST_PASSWORD or run "
                              "from a terminal to enter it.");
    }
    if (PasswordChecksum(*given) != static_cast<std::uint32_t>(*checksum)) {
      throw DataFileError(Kind::WrongPassword,
                          "The password for the Outlook data file " + quoted + " is wrong.");
    }
  }

  if (const Property* key = store.Tagged(kTagRecordKey);
      key != nullptr && key->bytes.size() == 16) {
    data->recordKey_ = key->bytes;
  } else {
    // A missing record key, or one that is not 16 bytes long, is replaced by 16 zero bytes, so the
    // store id and EntryId keep a fixed length.
    data->recordKey_.assign(16, '\0');
  }
  // The fixed prefix is followed by 32 hex digits of the record key.
  data->storeId_ = "0000000038A1BB1005E5101AA1BB08002B2A56C2" + Hex(data->recordKey_);

  // The folders Outlook shows start at the IPM subtree, not at the file's technical root.
  ItemHandle rootItem;
  if (const Property* subtree = store.Tagged(kTagIpmSubtreeEntryId);
      subtree != nullptr && subtree->bytes.size() >= 24) {
    std::uint32_t nid = 0;
    // The node id is read little-endian from bytes 20 to 23 of the subtree entry id, which is why
    // at least 24 bytes are required.
    for (std::size_t i = 0; i < 4; ++i) {
      nid |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(subtree->bytes[20 + i]))
             << (8 * i);
    }
    libpff_item_t* rawRoot = nullptr;
    Check(Kind::Damaged, "Cannot find the top folder of " + quoted, [&](libpff_error_t** e) {
      return libpff_file_get_item_by_identifier(raw, nid, &rawRoot, e);
    });
    rootItem.reset(rawRoot);
  } else {
    // An OST names no subtree in its store: its subtree is the folder "IPM_SUBTREE" below
    // "Root - Mailbox" (or below the technical root).
    libpff_item_t* rawRoot = nullptr;
    const int found = Check(
        Kind::Damaged, "Cannot find the top folder of " + quoted,
        [&](libpff_error_t** e) { return libpff_file_get_root_folder(raw, &rawRoot, e); }, true);
    if (found == 0) {
      throw DataFileError(Kind::Damaged, "The Outlook data file " + quoted + " holds no folders.");
    }
    rootItem.reset(rawRoot);
    FolderInfo technical = ReadFolderInfo(rootItem.get(), "the root folder of " + quoted);
    std::optional<FolderInfo> top;
    // Searches the technical root's children first, then the children of "Root - Mailbox". If
    // nothing matches, the error below is thrown.
    for (const FolderInfo& below : data->SubFolders(technical)) {
      if (below.name == "IPM_SUBTREE" || below.name.rfind("Top of ", 0) == 0) {
        top = below;
        break;
      }
      if (below.name == "Root - Mailbox") {
        for (const FolderInfo& inner : data->SubFolders(below)) {
          if (inner.name == "IPM_SUBTREE") {
            top = inner;
            break;
          }
        }
      }
    }
    if (!top) {
      throw DataFileError(Kind::Damaged, "The Outlook data file " + quoted +
                                             " has no top of its personal folders.");
    }
    data->root_ = *top;
  }
  // In the entry-id branch, root_ is still default with id 0, so its id and item type are read
  // from the subtree item itself.
  if (rootItem && !data->root_.id) {
    data->root_ = ReadFolderInfo(rootItem.get(), "the top folder of " + quoted);
  }
  data->storeName_ = Text(store, kTagDisplayName);
  if (data->storeName_.empty()) {
    // An OST keeps no name of its own; Outlook shows it by its account, which its file is
    // named after.
    data->storeName_ = std::filesystem::path(path).stem().string();
  }
  // The top folder is shown under the store's name rather than its own.
  data->root_.name = data->storeName_;
  return data;
}

std::string DataFile::Quoted() const {
  return "\"" + path_ + "\"";
}

// The node id is written little-endian, so 0x00008022 becomes "22800000". With the 32 hex digits
// of the record key and the leading zeros, the result always has 48 characters.
std::string DataFile::EntryId(std::uint32_t nodeId) const {
  std::string nid(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) {
    nid[i] = static_cast<char>((nodeId >> (8 * i)) & 0xFF);
  }
  return "00000000" + Hex(recordKey_) + Hex(nid);
}

libpff_item_t* DataFile::FolderHandle(const FolderInfo& folder) {
  // Only one folder handle is kept open at a time. The old one is released before the next is
  // opened, so a pointer returned earlier is invalid after a call for a different folder.
  if (!openFolder_ || openFolderId_ != folder.id) {
    openFolder_.reset();
    libpff_item_t* raw = nullptr;
    Check(Kind::Damaged, "Cannot open the folder \"" + folder.name + "\" of " + Quoted(),
          [&](libpff_error_t** e) {
            return libpff_file_get_item_by_identifier(file_.get(), folder.id, &raw, e);
          });
    openFolder_.reset(raw);
    openFolderId_ = folder.id;
  }
  return openFolder_.get();
}

const std::vector<FolderInfo>& DataFile::SubFolders(const FolderInfo& folder) {
  // The list is returned by reference into the map. std::map keeps its references valid across
  // later insertions, so callers may hold it while other folders are read.
  if (const auto known = subFolders_.find(folder.id); known != subFolders_.end()) {
    return known->second;
  }
  libpff_item_t* handle = FolderHandle(folder);
  const std::string what = "the folders below \"" + folder.name + "\" in " + Quoted();
  int count = 0;
  Check(Kind::Damaged, "Cannot read " + what, [&](libpff_error_t** e) {
    return libpff_folder_get_number_of_sub_folders(handle, &count, e);
  });
  std::vector<FolderInfo> folders;
  for (int i = 0; i < count; ++i) {
    libpff_item_t* raw = nullptr;
    Check(Kind::Damaged, "Cannot read " + what,
          [&](libpff_error_t** e) { return libpff_folder_get_sub_folder(handle, i, &raw, e); });
    const ItemHandle sub(raw);
    folders.push_back(ReadFolderInfo(sub.get(), "folder " + std::to_string(i + 1) + " of " + what));
  }
  // Nothing is stored when a read throws midway, so the next call retries the whole list.
  return subFolders_[folder.id] = std::move(folders);
}

std::int32_t DataFile::ItemCount(const FolderInfo& folder) {
  if (const auto known = itemCounts_.find(folder.id); known != itemCounts_.end()) {
    return known->second;
  }
  libpff_item_t* handle = FolderHandle(folder);
  int count = 0;
  Check(Kind::Damaged, "Cannot count the items of \"" + folder.name + "\" in " + Quoted(),
        [&](libpff_error_t** e) {
          return libpff_folder_get_number_of_sub_messages(handle, &count, e);
        });
  // A read that throws stores nothing, so the count is read again on the next call.
  return itemCounts_[folder.id] = count;
}

std::string DataFile::Describe(const FolderInfo& folder, std::int32_t index) const {
  return "item " + std::to_string(index + 1) + " of \"" + folder.name + "\" in " + Quoted();
}

std::shared_ptr<const Message> DataFile::Item(const FolderInfo& folder, std::int32_t index) {
  // A single-entry cache keyed by folder id and index. Callers keep their own shared_ptr, so the
  // message outlives the cache being replaced.
  if (cachedItem_ && cachedFolderId_ == folder.id && cachedIndex_ == index) {
    return cachedItem_;
  }
  // The cache is cleared before reading so that a read that throws leaves no stale item. The null
  // check above then forces a fresh read.
  cachedItem_.reset();
  libpff_item_t* handle = FolderHandle(folder);
  const std::string what = Describe(folder, index);
  libpff_item_t* raw = nullptr;
  Check(Kind::Damaged, "Cannot read " + what,
        [&](libpff_error_t** e) { return libpff_folder_get_sub_message(handle, index, &raw, e); });
  const ItemHandle item(raw);
  cachedItem_ = ReadMessage(item.get(), what, true);
  cachedFolderId_ = folder.id;
  cachedIndex_ = index;
  return cachedItem_;
}

// Opens the message afresh by its node id, independent of the folder handle and item cache, so it
// works for any message id that ReadMessage recorded.
std::string DataFile::AttachmentBytes(std::uint32_t messageId, std::int32_t attachmentIndex) {
  const std::string what = "attachment " + std::to_string(attachmentIndex + 1) + " of the item " +
                           std::to_string(messageId) + " in " + Quoted();
  libpff_item_t* rawMessage = nullptr;
  Check(Kind::Damaged, "Cannot read " + what, [&](libpff_error_t** e) {
    return libpff_file_get_item_by_identifier(file_.get(), messageId, &rawMessage, e);
  });
  const ItemHandle message(rawMessage);
  libpff_item_t* rawAttachment = nullptr;
  Check(Kind::Damaged, "Cannot read " + what, [&](libpff_error_t** e) {
    return libpff_message_get_attachment(message.get(), attachmentIndex, &rawAttachment, e);
  });
  const ItemHandle attachment(rawAttachment);
  size64_t size = 0;
  const int hasData = Check(
      Kind::Damaged, "Cannot read " + what,
      [&](libpff_error_t** e) {
        return libpff_attachment_get_data_size(attachment.get(), &size, e);
      },
      true);
  std::string bytes;
  // An attachment with no data, or with zero bytes, gives an empty string rather than an error.
  if (hasData == 0 || size == 0) {
    return bytes;
  }
  // Sizes above 2^31 bytes (2147483648) are refused before the buffer is allocated.
  if (size > (1ULL << 31)) {
    throw DataFileError(Kind::Damaged,
                        "Cannot read " + what + ": it claims " + std::to_string(size) + " bytes");
  }
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  // Reads continue until the buffer is full. A read returning zero or less throws, so a short or
  // failing stream ends with an error rather than looping forever.
  while (done < bytes.size()) {
    PffError error;
    const ssize_t got = libpff_attachment_data_read_buffer(
        attachment.get(), reinterpret_cast<std::uint8_t*>(bytes.data() + done), bytes.size() - done,
        &error);
    if (got <= 0) {
      const std::string detail = error.Text();
      throw DataFileError(Kind::Damaged,
                          "Cannot read " + what + (detail.empty() ? "" : " (" + detail + ")"));
    }
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace ravlen::data_files
