// How long the stand-in takes to load a large mailbox and to answer the reader's calls. Not
// run by the tests; run the program to see the figures.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "sources/automation/automation.h"
#include "sources/mailbox/mailbox_application.h"
#include "tests/support/counted_automation.h"
#include "tests/support/temp_folder.h"

namespace ravlen {
namespace {

using test::TempFolder;
using test::WriteFile;

// Contacts with forty properties each; every tenth carries a 20 KB picture as base64.
std::string GenerateMailbox(const TempFolder& dir, int contacts) {
  const std::string picture(20000, 'Q');
  std::string json = R"({"version":"16.0.0.10827","stores":[{"storeId":"S","name":"P",)"
                     R"("folders":[{"name":"Kontakte","defaultItemType":2,"items":[)";
  for (int i = 0; i < contacts; ++i) {
    json += i ? ",{" : "{";
    json += R"("Subject":"Kontakt )" + std::to_string(i) + R"(","EntryID":"E)" + std::to_string(i) +
            R"(","Birthday":{"$date":"1970-12-24 00:00:00"})";
    for (int p = 0; p < 37; ++p) {
      json += ",\"Property" + std::to_string(p) + "\":\"Wert " + std::to_string(p) + "\"";
    }
    if (i % 10 == 0) {
      json += R"(,"HasPicture":true,"Attachments":[{"FileName":"ContactPicture.jpg","data":")" +
              picture + "\"}]";
    }
    json += "}";
  }
  json += "]}]}]}";
  const std::string path = dir / ("mailbox-" + std::to_string(contacts) + ".json");
  WriteFile(path, json);
  return path;
}

void BM_LoadMailbox(benchmark::State& state) {
  TempFolder dir;
  const std::string path = GenerateMailbox(dir, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CreateMailboxApplication(path).value());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadMailbox)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// One property read as the reader makes it: the item fetched anew from the folder, then the
// two-step read, here half of them for names the item lacks.
void BM_TwoStepRead(benchmark::State& state) {
  TempFolder dir;
  // Counted as COM would pay for the calls; the time includes the counting.
  const auto counter = std::make_shared<test::CallCounter>();
  const AutomationObjectPtr folder =
      test::CountCalls(CreateMailboxApplication(GenerateMailbox(dir, 1000)).value(), counter)
          ->Invoke("GetNamespace", {Variant("MAPI")})
          .ToObject()
          ->Invoke("Folders", {Variant(1)})
          .ToObject();
  const char* const names[] = {"Property20", "Spouse", "Subject", "YomiLastName"};
  int i = 0;
  counter->Reset();
  for (auto _ : state) {
    const AutomationObjectPtr item = folder->Invoke("Folders", {Variant("Kontakte")})
                                         .ToObject()
                                         ->Invoke("Items", {Variant(1 + i % 1000)})
                                         .ToObject();
    const auto id = item->GetIdOfName(names[i % 4]);
    if (id) {
      benchmark::DoNotOptimize(item->GetProperty(*id));
    }
    ++i;
  }
  state.counters["calls_per_read"] =
      benchmark::Counter(static_cast<double>(counter->Calls()) / state.iterations());
}
BENCHMARK(BM_TwoStepRead);

}  // namespace
}  // namespace ravlen

BENCHMARK_MAIN();
