/*
 * Holds helpers shared by the import benchmarks. Unattended counts failed entries and prints the
 * first three. ReadMailbox reads three named folders from the first store of a mailbox file and
 * saves their pictures to the given folder. SentEntries counts the entries that the import will
 * send.
 */
#include "generated_import.h"

#include <iostream>
#include <stdexcept>

namespace ravlen::bench {

void Unattended::EntryFailed(std::size_t, const std::string&, const std::string& text, bool) {
  // Every failure is counted, but only the first three are printed, each cut to 300 characters.
  if (++failed <= 3) {
    std::cerr << "  failed: " << text.substr(0, 300) << "\n";
  }
}

std::vector<Folder> ReadMailbox(const std::filesystem::path& mailbox, PictureFolder& pictures) {
  OutlookSession session(OutlookSource::ForFile(mailbox.string()));
  session.UsePictureFolder(pictures);
  if (!session.OutlookConnect()) {
    throw std::runtime_error("cannot open " + mailbox.string());
  }
  // at(0) throws when the file has no store.
  session.SelectStore(session.GetStores().at(0));
  std::vector<Folder> folders = {{"Kontakte", DataKind::Addressbook, {}},
                                 {"Kalender", DataKind::Calendar, {}},
                                 {"Aufgaben", DataKind::Tasks, {}}};
  for (Folder& f : folders) {
    session.ReadFolder(f.name, f.items, SilentProgress());
  }
  return folders;
}

std::size_t SentEntries(const std::vector<Folder>& folders) {
  std::size_t n = 0;
  for (const Folder& f : folders) {
    for (const ItemEntry& entry : f.items) {
      n += entry.IsEmpty() ? 0 : 1;
    }
  }
  return n;
}

}  // namespace ravlen::bench
