#include "zelmo/record_format.h"

namespace ravlen {
namespace {

std::string ContainerMember(const std::string& containerId) {
  return "{\"container_id\":{\"id\":\"" + containerId + "\"},";
}

}  // namespace

std::string PictureUrl(std::string_view fileId, std::string_view time) {
  return "index.php?method=Zelmobase.getImage&application=Zelmobase&location=tempFile&id=" +
         std::string(fileId) + "&width=90&height=120&ratiomode=0&mtime=" + std::string(time);
}

std::string ContactRecord(const std::string& containerId, const std::string& accountId,
                          std::string_view body) {
  return ContainerMember(containerId) + "\"created_by\":\"" + accountId + "\"," +
         std::string(body) + "}";
}

std::string EventRecord(const std::string& containerId, const std::string& accountId,
                        const std::string& contactId, std::string_view body) {
  return ContainerMember(containerId) + "\"created_by\":\"" + accountId +
         "\",\"organizer\":{\"id\":\"" + contactId +
         "\"},\"attendee\":[{\"user_type\":\"user\",\"role\":\"REQ\",\"quantity\":1,"
         "\"status\":\"ACCEPTED\",\"user_id\":{\"accountId\":\"" +
         accountId + "\"}}]," + std::string(body) + "}";
}

std::string TaskRecord(const std::string& containerId, const std::string& accountId,
                       std::string_view body) {
  return ContainerMember(containerId) + "\"organizer\":\"" + accountId + "\"," + std::string(body) +
         "}";
}

}  // namespace ravlen
