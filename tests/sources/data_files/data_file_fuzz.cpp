// The loader over fuzzer bytes: opening and reading every item of every folder must end in
// items or in errors that name the file, never in a crash, a hang or a leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "base/errors.h"
#include "sources/data_files/data_file_objects.h"

namespace {

using ravlen::AutomationObjectPtr;
using ravlen::Variant;

// Bounds the work per input to 50 items per folder and four levels below the root. Each property
// is fetched only if GetIdOfName finds it. The catch is per item, so one failing item does not
// stop the rest, while failures in Items, Count or the subfolder walk reach the caller.
void ReadFolder(const AutomationObjectPtr& folder, int depth) {
  const auto items = folder->Invoke("Items").ToObject();
  const std::int32_t n = items->Invoke("Count").ToInt32();
  for (std::int32_t i = 1; i <= n && i <= 50; ++i) {
    try {
      const auto item = items->Invoke("Item", {Variant(i)}).ToObject();
      for (const char* name : {"Subject", "Body", "Start", "End", "AllDayEvent", "LastName",
                               "Birthday", "DueDate", "PercentComplete", "MeetingStatus"}) {
        if (const auto id = item->GetIdOfName(name)) {
          item->GetProperty(*id);
        }
      }
      // For a recurring item, reads the Start of each exception that is not marked Deleted.
      if (item->GetIdOfName("IsRecurring") && item->Invoke("IsRecurring").ToBool()) {
        const auto exceptions =
            item->Invoke("GetRecurrencePattern").ToObject()->Invoke("Exceptions").ToObject();
        for (std::int32_t e = 1; e <= exceptions->Invoke("Count").ToInt32(); ++e) {
          const auto exception = exceptions->Invoke("Item", {Variant(e)}).ToObject();
          if (!exception->Invoke("Deleted").ToBool()) {
            exception->Invoke("AppointmentItem").ToObject()->Invoke("Start");
          }
        }
      }
    } catch (const ravlen::EOleException&) {
    }
  }
  if (depth < 4) {
    const auto folders = folder->Invoke("Folders").ToObject();
    for (std::int32_t i = 1; i <= folders->Invoke("Count").ToInt32(); ++i) {
      ReadFolder(folders->Invoke("Item", {Variant(i)}).ToObject(), depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The library reads files: each input becomes one.
  static const std::string path = [] {
    std::string name = "/tmp/ravlen-fuzz-" + std::to_string(getpid()) + ".pst";
    std::atexit(
        [] { std::remove(("/tmp/ravlen-fuzz-" + std::to_string(getpid()) + ".pst").c_str()); });
    return name;
  }();
  {
    // The inner scope closes the stream, so the bytes are flushed before the loader opens the
    // file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    // The callback answers every request with an empty optional.
    const auto app = ravlen::data_files::OpenOutlookDataFile(
        path, [](const std::string&) { return std::optional<std::string>(); });
    // Walks from the MAPI namespace to the root folder of the first store, and any failure on the
    // way ends this input through the catch below.
    const auto root = app->Invoke("GetNamespace", {Variant("MAPI")})
                          .ToObject()
                          ->Invoke("Stores")
                          .ToObject()
                          ->Invoke("Item", {Variant(1)})
                          .ToObject()
                          ->Invoke("GetRootFolder")
                          .ToObject();
    ReadFolder(root, 0);
  } catch (const ravlen::EOleException&) {
  }
  return 0;
}
