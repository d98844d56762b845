// Reading benchmark: a contacts folder of 65,535 contacts (some with pictures), a calendar of
// 10,000 appointments with series and a task folder of 10,000 tasks, read through the real
// reader and the Outlook stand-in.
//
// For each folder it reports the time per item, the automation calls per item (what a user
// waits for with a real Outlook, where every call crosses a process boundary) and the peak
// memory. Each folder is measured in a process of its own, so that one peak does not hide the
// other. The mailboxes are generated into the work folder on the first run.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "base/own_files.h"
#include "reader/outlook.h"
#include "tests/support/counted_automation.h"
#include "tests/support/process_figures.h"
#include "tests/support/scoped_env.h"
#include "tools/mailbox-generator/generator.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  std::filesystem::path workFolder = RAVLEN_BENCH_WORK_FOLDER;
  std::uint32_t contacts = 65535;
  double pictureShare = 0.1;
  std::uint32_t appointments = 10000;
  double seriesShare = 0.3;
  std::uint32_t tasks = 10000;
  std::uint64_t seed = 1;
};

// What the reader made of one item, told from the entries it appended.
std::string KindOf(const std::vector<std::string>& entries) {
  if (entries.empty()) {
    return "failed or empty";
  }
  const std::string& first = entries.front();
  if (entries.back().find("\"n_family\":") != std::string::npos) {
    // A saved picture has an entry of its own before the record.
    return entries.size() == 2 ? "contact with picture" : "contact";
  }
  if (first.find("\"rrule\":{") != std::string::npos) {
    return first.find("\"exdate\":[") == std::string::npos ? "series without exceptions"
                                                           : "series with exceptions";
  }
  if (first.find("\"rrule\":\"\"") != std::string::npos) {
    return "single appointment";
  }
  return "task";
}

// Calls and time per kind of item, taken between two steps of the progress: the reader steps
// once after each item (from the first one that appended entries on).
class CountingProgress : public ravlen::ReaderProgress {
 public:
  struct Figures {
    std::uint64_t items = 0;
    std::uint64_t calls = 0;
    std::uint64_t fewestCalls = UINT64_MAX;
    std::uint64_t mostCalls = 0;
    Clock::duration time{};
  };

  CountingProgress(const ravlen::TItemList& items, const ravlen::test::CallCounter& calls)
      : items_(items), calls_(calls) {}

  // Called just before the read, once the call count is reset.
  void Start() {
    lastCalls_ = calls_.Calls();
    start_ = Clock::now();
  }

  void SetStatusText(const std::string&) override {}
  void SetProgressMaximum(std::int32_t) override {}
  void SetProgressPosition(std::int32_t) override {}
  void StepProgress() override {
    const std::uint64_t calls = calls_.Calls();
    const auto now = Clock::now();
    std::vector<std::string> entries;
    for (std::size_t i = seen_; i < items_.size(); ++i) {
      entries.push_back(ravlen::FormatEntry(items_[i]));
    }
    // The first step also carries the folder's own calls (its kind and count).
    Figures& f = perKind[first_ ? "first item, with the folder's calls" : KindOf(entries)];
    first_ = false;
    seen_ = items_.size();
    ++f.items;
    f.calls += calls - lastCalls_;
    f.fewestCalls = std::min(f.fewestCalls, calls - lastCalls_);
    f.mostCalls = std::max(f.mostCalls, calls - lastCalls_);
    f.time += now - start_;
    lastCalls_ = calls;
    start_ = now;
  }
  void RepaintMainWindow() override {}
  void ShowItemError(const std::string& text) override {
    if (++errors <= 3) {
      std::cerr << "  " << text << "\n";
    }
  }
  std::uint64_t errors = 0;
  std::map<std::string, Figures> perKind;

 private:
  const ravlen::TItemList& items_;
  const ravlen::test::CallCounter& calls_;
  std::size_t seen_ = 0;
  bool first_ = true;
  std::uint64_t lastCalls_ = 0;
  Clock::time_point start_;
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::filesystem::path EnsureMailbox(const Settings& s, const std::string& name,
                                    const ravlen::generator::GeneratorOptions& options) {
  const std::filesystem::path path = s.workFolder / name;
  if (std::filesystem::exists(path)) {
    return path;
  }
  std::cout << "generating " << path.string() << " ..." << std::endl;
  std::filesystem::create_directories(s.workFolder);
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    ravlen::generator::WriteMailbox(out, options);
    if (!out.flush()) {
      throw std::runtime_error("cannot write " + partial.string());
    }
  }
  std::filesystem::rename(partial, path);
  return path;
}

// Runs in a child process: connect (loading the mailbox), then read one folder.
int MeasureFolder(const std::filesystem::path& mailbox, const std::string& folderName,
                  const std::filesystem::path& pictureFolder) {
  // The contact pictures go to a folder of the benchmark's own and are removed afterwards.
  std::filesystem::create_directories(pictureFolder);
  const ravlen::test::ScopedEnv pictures("TMPDIR", pictureFolder.string());
  // The stand-in's calls counted as COM would pay for them.
  const auto counter = std::make_shared<ravlen::test::CallCounter>();
  ravlen::OutlookSession session(
      ravlen::OutlookSource::ForFile(mailbox.string()),
      [&counter](
          const ravlen::OutlookSource& source) -> ravlen::Result<ravlen::AutomationObjectPtr> {
        auto application = ravlen::OpenApplication(source);
        if (!application) {
          return application;
        }
        return ravlen::test::CountCalls(std::move(application).value(), counter);
      });

  const auto connectStart = Clock::now();
  const double connectCpuStart = ravlen::test::CpuSeconds();
  if (!session.OutlookConnect()) {
    std::cerr << "cannot connect to the stand-in over " << mailbox << "\n";
    return 1;
  }
  const double connectSeconds = Seconds(Clock::now() - connectStart);
  const double connectCpu = ravlen::test::CpuSeconds() - connectCpuStart;
  const long afterLoad = ravlen::test::PeakKilobytes();

  const ravlen::TStoreArray stores = session.GetStores();
  session.SelectStore(stores.at(0));
  const std::int32_t count = session.GetItemCount(folderName);

  ravlen::TItemList items;
  CountingProgress progress(items, *counter);
  counter->Reset();
  progress.Start();
  const auto readStart = Clock::now();
  const double readCpuStart = ravlen::test::CpuSeconds();
  session.ReadFolder(folderName, items, progress);
  const double readSeconds = Seconds(Clock::now() - readStart);
  const double readCpu = ravlen::test::CpuSeconds() - readCpuStart;
  const std::uint64_t calls = counter->Calls();

  std::size_t listBytes = 0;
  for (const ravlen::ItemEntry& entry : items) {
    listBytes += ravlen::FormatEntry(entry).size();
  }
  const long peak = ravlen::test::PeakKilobytes();
  session.OutlookDisconnect();
  ravlen::RemoveTemporaryPictures();

  std::printf("%s: %d items, %zu entries (%.1f MB of text), %llu item errors\n", folderName.c_str(),
              count, items.size(), listBytes / 1e6,
              static_cast<unsigned long long>(progress.errors));
  std::printf("  connect (loads the mailbox): %.2f s (%.2f s CPU), peak memory after it %.1f MB\n",
              connectSeconds, connectCpu, afterLoad / 1024.0);
  std::printf("  read: %.2f s, %.1f us per item (CPU: %.2f s, %.1f us per item)\n", readSeconds,
              count > 0 ? readSeconds * 1e6 / count : 0.0, readCpu,
              count > 0 ? readCpu * 1e6 / count : 0.0);
  std::printf("  automation calls: %llu, %.1f per item\n", static_cast<unsigned long long>(calls),
              count > 0 ? static_cast<double>(calls) / count : 0.0);
  std::printf("  peak memory (ru_maxrss): %.1f MB\n", peak / 1024.0);
  for (const auto& [kind, f] : progress.perKind) {
    std::printf("  %s: %llu items, %.1f calls per item (%llu to %llu), %.1f us per item\n",
                kind.c_str(), static_cast<unsigned long long>(f.items),
                static_cast<double>(f.calls) / f.items,
                static_cast<unsigned long long>(f.fewestCalls),
                static_cast<unsigned long long>(f.mostCalls), Seconds(f.time) * 1e6 / f.items);
  }
  std::fflush(stdout);
  return 0;
}

int MeasureInChild(const std::filesystem::path& mailbox, const std::string& folderName,
                   const std::filesystem::path& pictureFolder) {
  return ravlen::test::InChildProcess([&] {
    try {
      return MeasureFolder(mailbox, folderName, pictureFolder);
    } catch (const std::exception& e) {
      std::cerr << folderName << ": " << e.what() << "\n";
      return 1;
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--work-folder" && i + 1 < argc) {
      s.workFolder = argv[++i];
    } else if (arg == "--contacts" && i + 1 < argc) {
      s.contacts = static_cast<std::uint32_t>(std::stoul(argv[++i]));
    } else if (arg == "--appointments" && i + 1 < argc) {
      s.appointments = static_cast<std::uint32_t>(std::stoul(argv[++i]));
    } else if (arg == "--series-share" && i + 1 < argc) {
      s.seriesShare = std::stod(argv[++i]);
    } else if (arg == "--tasks" && i + 1 < argc) {
      s.tasks = static_cast<std::uint32_t>(std::stoul(argv[++i]));
    } else {
      std::cerr << "Usage: ravlen-outlook-bench [--work-folder DIR] [--contacts N] "
                   "[--appointments N] [--series-share 0..1] [--tasks N]\n";
      return 2;
    }
  }

  ravlen::generator::GeneratorOptions contacts;
  contacts.contacts = s.contacts;
  contacts.pictureShare = s.pictureShare;
  contacts.seed = s.seed;
  ravlen::generator::GeneratorOptions calendar;
  calendar.appointments = s.appointments;
  calendar.seriesShare = s.seriesShare;
  calendar.seed = s.seed;
  ravlen::generator::GeneratorOptions tasks;
  tasks.tasks = s.tasks;
  tasks.seed = s.seed;

  const auto contactsMailbox =
      EnsureMailbox(s, "contacts-" + std::to_string(s.contacts) + ".json", contacts);
  const auto calendarMailbox =
      EnsureMailbox(s,
                    "calendar-" + std::to_string(s.appointments) + "-" +
                        std::to_string(static_cast<int>(s.seriesShare * 100)) + ".json",
                    calendar);
  const auto tasksMailbox = EnsureMailbox(s, "tasks-" + std::to_string(s.tasks) + ".json", tasks);
  std::printf("mailboxes: %s (%.1f MB), %s (%.1f MB), %s (%.1f MB)\n",
              contactsMailbox.filename().c_str(), std::filesystem::file_size(contactsMailbox) / 1e6,
              calendarMailbox.filename().c_str(), std::filesystem::file_size(calendarMailbox) / 1e6,
              tasksMailbox.filename().c_str(), std::filesystem::file_size(tasksMailbox) / 1e6);

  int status = MeasureInChild(contactsMailbox, "Kontakte", s.workFolder / "pictures");
  status |= MeasureInChild(calendarMailbox, "Kalender", s.workFolder / "pictures");
  status |= MeasureInChild(tasksMailbox, "Aufgaben", s.workFolder / "pictures");
  return status;
}
