// Reads every folder of a mailbox made of fuzzer bytes. Whatever the mailbox holds, the reader
// must not crash or hang, and every record it produces must be one line of valid JSON members.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/clock.h"
#include "base/regional_settings.h"
#include "reader/item_entry.h"
#include "reader/outlook.h"
#include "sources/mailbox/mailbox_application.h"

namespace {

// A fixed folder below the working directory (the build folder under ctest), reused by every run,
// for the mailbox file and the pictures the reader saves.
const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path path = std::filesystem::current_path() / "read_mailbox_fuzz_work";
    std::filesystem::create_directories(path / "temp");
    setenv("TMPDIR", (path / "temp").c_str(), 1);
    return path;
  }();
  return folder;
}

void CheckEntry(const std::string& entry) {
  if (entry.find_first_of("\r\n") != std::string::npos) {
    abort();
  }
  const auto eq = entry.find('=');
  if (eq == std::string::npos || eq + 1 >= entry.size() || entry[eq + 1] != '"') {
    return;  // an empty entry or a picture path
  }
  if (!nlohmann::json::accept("{" + entry.substr(eq + 1) + "}")) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path mailbox = WorkFolder() / "mailbox.json";
  std::ofstream(mailbox, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ravlen::OutlookSession session(
      ravlen::OutlookSource::ForFile(mailbox.string()),
      [] {
        return ravlen::OleDate::FromParts({2013, 4, 1, 9, 0, 0, 0});
      },
      ravlen::RegionalSettings{"dd.mm.yyyy", ":"});
  if (session.OutlookConnect()) {
    try {
      for (const std::string& store : session.GetStores()) {
        session.GetStoreName(store);
        session.SelectStore(store);
        for (const ravlen::TFolder& folder : session.GetFolders()) {
          ravlen::TItemList list;
          session.ReadFolder(folder.Name, list, ravlen::SilentProgress());
          for (const ravlen::ItemEntry& entry : list) {
            CheckEntry(ravlen::FormatEntry(entry));
          }
        }
      }
    } catch (const std::exception&) {
      // Errors outside the items reach the caller, as they should.
    }
  }
  session.OutlookDisconnect();
  std::error_code ignored;
  for (const auto& file : std::filesystem::directory_iterator(WorkFolder() / "temp", ignored)) {
    std::filesystem::remove(file.path(), ignored);
  }
  return 0;
}
