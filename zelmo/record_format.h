#pragma once

// The records the server stores, as the import sends them: the members that tie a record to its
// folder and account, and the picture of a contact.

#include <string>
#include <string_view>

namespace ravlen {

// The member of a contact record that names its picture.
inline constexpr std::string_view kPictureMember = "jpegphoto";

// The value of kPictureMember: the server's address of an uploaded temporary file.
std::string PictureUrl(std::string_view fileId, std::string_view time);
// The picture URL's texts before the file id and between the id and the time.
inline constexpr std::string_view kPictureUrlBeforeId =
    "index.php?method=Zelmobase.getImage&application=Zelmobase&location=tempFile&id=";
inline constexpr std::string_view kPictureUrlBeforeTime = "&width=90&height=120&ratiomode=0&mtime=";

// A record body (members without braces) made a record of folder `containerId`: a contact
// created by the account, an event organized by the account's contact with the account as
// accepted attendee, a task organized by the account.
// What comes before the body in each kind of record: "{" and the members the import adds. The
// ids are plain texts and go in as JSON strings, escaped.
std::string ContactRecordHead(const std::string& containerId, const std::string& accountId);
std::string EventRecordHead(const std::string& containerId, const std::string& accountId,
                            const std::string& contactId);
std::string TaskRecordHead(const std::string& containerId, const std::string& accountId);
std::string ContactRecord(const std::string& containerId, const std::string& accountId,
                          std::string_view body);
std::string EventRecord(const std::string& containerId, const std::string& accountId,
                        const std::string& contactId, std::string_view body);
std::string TaskRecord(const std::string& containerId, const std::string& accountId,
                       std::string_view body);

}  // namespace ravlen
