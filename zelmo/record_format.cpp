/*
 * Builds the JSON records the import sends, and the URL of a contact's picture. Each record's text
 * is the caller's member list with fixed members placed in front of it, which tie the record to a
 * folder and an account. Each *RecordHead opens the object and ends with a comma. The *Record
 * functions append the body and close the object with '}'. Ids pass through JsonEscape, while the
 * body and the PictureUrl parts go in unchanged.
 */
#include "zelmo/record_format.h"

#include "zelmo/json_text.h"

namespace ravlen {
namespace {

// Ids come from the server and the command line as plain texts: inside the record they are
// JSON strings, so a quote or backslash in one cannot end it early.
std::string ContainerMember(const std::string& containerId) {
  // The container member opens the record's outer object and ends with a comma, so each head can
  // append its next member directly.
  return "{\"container_id\":{\"id\":\"" + JsonEscape(containerId) + "\"},";
}

}  // namespace

std::string PictureUrl(std::string_view fileId, std::string_view time) {
  // fileId and time are appended as given, with no URL encoding.
  return std::string(kPictureUrlBeforeId) + std::string(fileId) +
         std::string(kPictureUrlBeforeTime) + std::string(time);
}

std::string ContactRecordHead(const std::string& containerId, const std::string& accountId) {
  return ContainerMember(containerId) + "\"created_by\":\"" + JsonEscape(accountId) + "\",";
}

std::string EventRecordHead(const std::string& containerId, const std::string& accountId,
                            const std::string& contactId) {
  // The account id appears twice, as the creator and as the user id of the single accepted
  // attendee. The contact id stands as the organizer.
  return ContainerMember(containerId) + "\"created_by\":\"" + JsonEscape(accountId) +
         "\",\"organizer\":{\"id\":\"" + JsonEscape(contactId) +
         "\"},\"attendee\":[{\"user_type\":\"user\",\"role\":\"REQ\",\"quantity\":1,"
         "\"status\":\"ACCEPTED\",\"user_id\":{\"accountId\":\"" +
         JsonEscape(accountId) + "\"}}],";
}

std::string TaskRecordHead(const std::string& containerId, const std::string& accountId) {
  return ContainerMember(containerId) + "\"organizer\":\"" + JsonEscape(accountId) + "\",";
}

std::string ContactRecord(const std::string& containerId, const std::string& accountId,
                          std::string_view body) {
  // body must hold at least one member, because the head already ends with a comma.
  return ContactRecordHead(containerId, accountId) + std::string(body) + "}";
}

std::string EventRecord(const std::string& containerId, const std::string& accountId,
                        const std::string& contactId, std::string_view body) {
  return EventRecordHead(containerId, accountId, contactId) + std::string(body) + "}";
}

std::string TaskRecord(const std::string& containerId, const std::string& accountId,
                       std::string_view body) {
  return TaskRecordHead(containerId, accountId) + std::string(body) + "}";
}

}  // namespace ravlen
