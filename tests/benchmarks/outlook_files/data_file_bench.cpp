// Opening and reading Outlook data files: for each file, the time to open it and list its
// folders, the time to read every folder below its root into the item list, the entries and
// failed items, and the peak memory. Each file is measured in a process of its own, so that
// one peak does not hide another.
//
//   ravlen-data-file-bench [FILE...]     (default: the sample files of the tests)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "outlook/outlook.h"
#include "platform/outlook_standin.h"
#include "platform/system_services.h"

namespace {

using Clock = std::chrono::steady_clock;

class CountingProgress : public ravlen::ReaderProgress {
 public:
  void SetStatusText(const std::string&) override {}
  void SetProgressMaximum(std::int32_t) override {}
  void SetProgressPosition(std::int32_t) override {}
  void StepProgress() override {}
  void RepaintMainWindow() override {}
  void ShowItemError(const std::string&) override { ++errors; }
  int errors = 0;
};

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

long PeakKilobytes(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

int Measure(const std::string& file) {
  CountingProgress progress;
  ravlen::SetReaderProgress(&progress);
  ravlen::SetMailboxPath(file);
  const auto start = Clock::now();
  if (!ravlen::OutlookConnect()) {
    std::fprintf(stderr, "%s: cannot be opened\n", file.c_str());
    return 1;
  }
  const ravlen::TStoreArray stores = ravlen::GetStores();
  ravlen::SelectStore(stores.at(0));
  const ravlen::TFolderArray folders = ravlen::GetFolders();
  const double opened = Seconds(start);
  const long openedPeak = PeakKilobytes(RUSAGE_SELF);

  const auto reading = Clock::now();
  std::size_t entries = 0;
  for (const ravlen::TFolder& folder : folders) {
    ravlen::TItemList list;
    ravlen::ReadFolder(folder.Name, list);
    entries += list.size();
  }
  std::printf(
      "%s: open %.3f s (peak %ld KiB), read %zu folders %.3f s, %zu entries, %d failed, "
      "peak %ld KiB\n",
      file.c_str(), opened, openedPeak, folders.size(), Seconds(reading), entries, progress.errors,
      PeakKilobytes(RUSAGE_SELF));
  ravlen::OutlookDisconnect();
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
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      _exit(Measure(file));
    }
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) {
      status = 1;
    }
  }
  return status;
}
