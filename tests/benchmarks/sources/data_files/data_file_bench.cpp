// Opening and reading Outlook data files: for each file, the time to open it and list its
// folders, the time to read every folder below its root into the item list, the entries and
// failed items, and the peak memory. Each file is measured in a process of its own, so that
// one peak does not hide another.
//
//   ravlen-data-file-bench [FILE...]     (default: the sample files of the tests)

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/own_files.h"
#include "reader/outlook.h"
#include "sources/mailbox/mailbox_application.h"
#include "tests/support/process_figures.h"
#include "tests/support/quiet_progress.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

int Measure(const std::string& file) {
  ravlen::test::ItemErrorsProgress progress;
  ravlen::OutlookSession session(ravlen::OutlookSource::ForFile(file));
  const auto start = Clock::now();
  if (!session.OutlookConnect()) {
    std::fprintf(stderr, "%s: cannot be opened\n", file.c_str());
    return 1;
  }
  const ravlen::TStoreArray stores = session.GetStores();
  session.SelectStore(stores.at(0));
  const ravlen::TFolderArray folders = session.GetFolders();
  const double opened = Seconds(start);
  const long openedPeak = ravlen::test::PeakKilobytes();

  const auto reading = Clock::now();
  std::size_t entries = 0;
  for (const ravlen::TFolder& folder : folders) {
    ravlen::TItemList list;
    session.ReadFolder(folder.Name, list, progress);
    entries += list.size();
  }
  std::printf(
      "%s: open %.3f s (peak %ld KiB), read %zu folders %.3f s, %zu entries, %zu failed, "
      "peak %ld KiB\n",
      file.c_str(), opened, openedPeak, folders.size(), Seconds(reading), entries,
      progress.errors.size(), ravlen::test::PeakKilobytes());
  session.OutlookDisconnect();
  ravlen::RemoveTemporaryPictures();
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    const std::string samples = RAVLEN_OUTLOOK_SAMPLES;
    files = {samples + "/SampleContacts.pst", samples + "/dist-list.pst",
             samples + "/mtnman1965@outlook.com.ost"};
  }
  int status = 0;
  for (const std::string& file : files) {
    if (ravlen::test::InChildProcess([&] { return Measure(file); }) != 0) {
      status = 1;
    }
  }
  return status;
}
