// The source selection through the Win32 controls: scan, store, folder and read over a mailbox
// file, and the same through COM from a test IDispatch registered as "Outlook.Application".

#include <windows.h>

#include <commctrl.h>

#include "tests/gui/win32/window_fixture.h"
#include "tests/reader/dispatch_outlook.h"

namespace ravlen::win32_test {
namespace {

using test::Folder;
using test::window_data::Contact;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class SourcesTest : public WindowTest {
 protected:
  void ConnectAndChooseTarget() {
    Connect();
    ClickLine(C::ListBoxPersonal, 0);
  }
};

TEST_F(SourcesTest, AnItemThatCannotBeReadIsShownAndTheReadGoesOn) {
  json broken = Contact("Kaputt", "K");
  broken["Birthday"] = "kein Datum";
  UseMailbox(test::OneStoreMailbox(
      json::array({Folder("Kontakte", 2, json::array({broken, Contact("Gut", "G")}))})));
  ConnectAndChooseTarget();
  Click(C::SrcFoldersScan);
  Pick(C::SrcStores, "Persönliche Ordner");
  Pick(C::SrcFolders, "Kontakte");
  Click(C::SrcFoldersRead);
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0], StartsWith("item error||"));
  EXPECT_EQ(window_->Logic().ItemList().size(), 1u);
  EXPECT_EQ(Text(C::srcDataLabel), "1 Adressbucheintrag");
}

// As in the program: Outlook through COM on the window's thread, from its ProgID.
TEST_F(SourcesTest, ReadsAFolderThroughComAsFromOutlook) {
  test::DispatchOutlook outlook(mailbox_.string());
  window_->SetOutlookSource(OutlookSource{});
  ConnectAndChooseTarget();
  Click(C::SrcFoldersScan);
  EXPECT_THAT(TakeShown(), ::testing::IsEmpty());
  EXPECT_THAT(Items(C::SrcStores), ElementsAre("Persönliche Ordner"));
  Pick(C::SrcStores, "Persönliche Ordner");
  EXPECT_THAT(Items(C::SrcFolders), ElementsAre("Kontakte (2)"));
  Pick(C::SrcFolders, "Kontakte");
  Click(C::SrcFoldersRead);
  EXPECT_EQ(Text(C::srcDataLabel), "2 Adressbucheinträge");
  EXPECT_EQ(window_->Logic().ItemList().size(), 2u);
  EXPECT_GT(outlook.Calls(), 0u);
  window_.reset();  // ends the Outlook session while the class is still registered
}

TEST_F(SourcesTest, WithoutOutlookTheScanSaysWhy) {
  window_->SetOutlookSource(OutlookSource{});
  ConnectAndChooseTarget();
  Click(C::SrcFoldersScan);
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(Enabled(C::SrcStores));
}

}  // namespace
}  // namespace ravlen::win32_test
