// The forms as built: texts, first states, pictures and resources, every control at its bounds
// at 96 DPI, the anchors on resize, the connection dialog's fields and keys.

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <vector>

#include "base/utf8_win.h"
#include "gui/win32/form.h"
#include "gui/win32/resource_ids.h"
#include "ravlen_version.h"
#include "tests/gui/win32/window_fixture.h"

namespace ravlen::win32_test {
namespace {

using ::testing::ElementsAre;

// Where a window lies in its parent's client area: left, top, width, height.
struct At {
  // Pixels in the parent's client coordinates; the defaulted == lets EXPECT_EQ compare whole
  // rectangles.
  int left, top, width, height;
  bool operator==(const At&) const = default;
};

// gtest finds this by argument-dependent lookup and prints failing At values as (left, top, width,
// height).
void PrintTo(const At& at, std::ostream* out) {
  *out << "(" << at.left << ", " << at.top << ", " << at.width << ", " << at.height << ")";
}

// GetWindowRect gives screen coordinates; mapping the RECT's two corners as two POINTs into the
// parent gives parent-client coordinates, e.g. screen (112,230)-(212,251) under a client origin at
// (100,200) gives {12, 30, 100, 21}.
At Bounds(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A client rectangle starts at 0,0, so right and bottom are the width and height.
SIZE ClientSize(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

class FormTest : public WindowTest {};

TEST_F(FormTest, StartsNotConnectedWithTheFormsTexts) {
  EXPECT_EQ(WindowText(Window()), "Ravlen - Zelmo 2.0 import tool");
  EXPECT_EQ(Status(), "Zelmo 2.0: NICHT VERBUNDEN!");
  EXPECT_TRUE(Enabled(C::ToolButtonZelmoConnect));
  EXPECT_FALSE(Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_FALSE(Enabled(C::ButtonNewFolder));
  EXPECT_TRUE(Enabled(C::GroupBoxFolderOptions));
  EXPECT_TRUE(Enabled(C::NewFolder));
  // The disabled sources group makes its children unusable as a whole.
  EXPECT_FALSE(Enabled(C::GroupBoxSources));
  for (C control : {C::SrcStores, C::SrcFolders, C::SrcFoldersScan, C::SrcFoldersRead,
                    C::srcImportButton, C::ContactsDuplicatesCheckBox}) {
    // The control's enum value names the one that failed.
    EXPECT_FALSE(Enabled(control)) << static_cast<int>(control);
  }
  EXPECT_TRUE(Visible(C::srcImportButton));
  EXPECT_FALSE(Visible(C::srcStopButton));
  EXPECT_EQ(Text(C::srcDataLabel), "Keine Daten geladen");
  EXPECT_EQ(Text(C::NewFolder), "Outlook Import");
  EXPECT_EQ(Text(C::srcImportButton), "Daten zu Zelmo 2.0 übertragen...");
  EXPECT_EQ(Text(C::CheckBoxDeletedFolder), "Zeige gelöschte Ordner");
  EXPECT_EQ(Text(C::GroupBoxSources), "Datenquellen");
  EXPECT_THAT(Items(C::NewFolderType), ElementsAre("Eigener", "Gemeinsamer"));
  EXPECT_EQ(Selected(C::NewFolderType), 0);

  HWND tabs = Control(C::TabControlZelmo);
  std::vector<std::string> tabTexts;
  // Each tab's text is read through TCM_GETITEMW into a zeroed 64-char buffer, so texts are
  // null-terminated as long as they are shorter than that.
  for (int i = 0; i < TabCtrl_GetItemCount(tabs); ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    tabTexts.push_back(WideToUtf8(text));
  }
  EXPECT_THAT(tabTexts, ElementsAre("Adressbuch", "Kalender", "Aufgaben"));
  EXPECT_EQ(Selected(C::TabControlZelmo), 0);
  // Without WS_TABSTOP, Tab skips the tab control; TabFollowsTheTablesOrder relies on it.
  EXPECT_FALSE(GetWindowLongW(tabs, GWL_STYLE) & WS_TABSTOP) << "the tabs are no tab stop";
}

TEST_F(FormTest, PicturesIconAndVersionAreInTheProgram) {
  HWND toolBar = Control(C::ToolButtonZelmoConnect);
  // Both buttons take their pictures from this one list of two 48×48 images.
  auto* images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolBar, TB_GETIMAGELIST, 0, 0));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 2);
  int width = 0, height = 0;
  ImageList_GetIconSize(images, &width, &height);
  EXPECT_EQ(width, 48);
  EXPECT_EQ(height, 48);
  // The connect button shows its picture only, the disconnect button its caption too.
  TBBUTTON connect{}, disconnect{};
  SendMessageW(toolBar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&connect));
  SendMessageW(toolBar, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&disconnect));
  EXPECT_EQ(connect.iBitmap, 0);
  EXPECT_EQ(disconnect.iBitmap, 1);
  wchar_t caption[64] = {};
  // TB_GETBUTTONTEXTW returns the text's length without the null: "Disconnect" has 10 chars.
  EXPECT_EQ(
      SendMessageW(toolBar, TB_GETBUTTONTEXTW, TMain::ToolCommand(C::ToolButtonZelmoDisconnect),
                   reinterpret_cast<LPARAM>(caption)),
      10);
  EXPECT_STREQ(caption, L"Disconnect");
  // A button without text returns 0 or -1, hence a bound rather than equality.
  EXPECT_LE(SendMessageW(toolBar, TB_GETBUTTONTEXTW, TMain::ToolCommand(C::ToolButtonZelmoConnect),
                         reinterpret_cast<LPARAM>(caption)),
            0);

  EXPECT_NE(GetClassLongPtrW(Window(), GCLP_HICON), 0);
  // Loads the application icon from the program's own module at 256×256.
  EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(RAVLEN_ICON_APP), IMAGE_ICON,
                       256, 256, 0),
            nullptr);

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD ignored = 0;
  // GetFileVersionInfoSizeW returns 0 when the file has no version resource, which leaves the
  // vector empty and stops the test.
  std::vector<char> info(GetFileVersionInfoSizeW(self, &ignored));
  ASSERT_FALSE(info.empty()) << "no version resource";
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, static_cast<DWORD>(info.size()), info.data()));
  wchar_t* version = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040704B0\\ProductVersion",
                             reinterpret_cast<void**>(&version), &length));
  // RAVLEN_VERSION is a narrow string literal; each char is widened on its own and sizeof minus
  // one drops the terminating null, e.g. "1.2" gives L"1.2".
  EXPECT_EQ(std::wstring(version),
            std::wstring(RAVLEN_VERSION, RAVLEN_VERSION + sizeof RAVLEN_VERSION - 1));
}

// The form places each control in the group box that the logic's rules disable it with.
TEST(FormTableTest, GroupBoxesHoldTheControlsOfTheLogicsGroups) {
  // Rows with no control are skipped; a row in neither group box must map to no group, since
  // placedIn then stays empty.
  for (const FormControl& row : MainForm()) {
    if (!row.control) {
      continue;
    }
    std::optional<MainControl> placedIn;
    if (row.parent == FormParent::GroupBoxFolderOptions) {
      placedIn = MainControl::GroupBoxFolderOptions;
    } else if (row.parent == FormParent::GroupBoxSources) {
      placedIn = MainControl::GroupBoxSources;
    }
    EXPECT_EQ(placedIn, ControlGroup(*row.control)) << "control " << static_cast<int>(*row.control);
  }
}

// The form at 96 DPI, by the relations between its controls: the bars at the window's edges,
// each control inside its tab control or group box (below the caption), no two controls on each
// other (the stop button takes the import button's place), each label beside its control.
TEST_F(FormTest, EveryControlHasItsPlaceAt96Dpi) {
  // All the pixel numbers below hold only at 96 DPI.
  ASSERT_EQ(WindowDpi(Window()), 96u);
  const SIZE client = ClientSize(Window());
  EXPECT_EQ(client.cx, 600);
  EXPECT_EQ(client.cy, 470);

  // top is the room kept free at the outer top for a caption, e.g. with 16 a control at top 20 in
  // a box at top 10 fails, since 20 is below 26.
  const auto inside = [](const At& inner, const At& outer, int top) {
    return inner.left >= outer.left && inner.top >= outer.top + top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
  };
  // Two rectangles do not overlap when one lies wholly left of, right of, above or below the
  // other; touching edges count as apart.
  const auto apart = [](const At& a, const At& b) {
    return a.left + a.width <= b.left || b.left + b.width <= a.left || a.top + a.height <= b.top ||
           b.top + b.height <= a.top;
  };
  const At tools = Bounds(Control(C::ToolButtonZelmoConnect));
  const At status = Bounds(Control(C::StatusBar));
  EXPECT_EQ(tools.top, 0);
  EXPECT_EQ(tools.width, client.cx);
  EXPECT_EQ(status.top + status.height, client.cy);
  EXPECT_EQ(status.width, client.cx);

  // The test's own grouping: which area holds which controls, and the room above them (the
  // group boxes' captions).
  const struct {
    C area;
    int top;
    std::vector<C> controls;
  } areas[] = {
      {C::TabControlZelmo, 0, {C::ListBoxPersonal, C::ListBoxShared}},
      {C::GroupBoxFolderOptions,
       16,
       {C::NewFolder, C::NewFolderType, C::ButtonNewFolder, C::CheckBoxDeletedFolder}},
      {C::GroupBoxSources,
       16,
       {C::SrcStores, C::SrcFolders, C::SrcFoldersScan, C::SrcFoldersRead, C::SrcOpenFile,
        C::srcImportButton, C::ContactsDuplicatesCheckBox, C::ImportProgressBar}},
  };
  std::vector<std::pair<C, At>> placed;
  for (const auto& area : areas) {
    const At outer = Bounds(Control(area.area));
    // Each area lies between the toolbar and the status bar and, through placed, apart from every
    // area checked before it.
    EXPECT_GE(outer.top, tools.top + tools.height) << "area " << static_cast<int>(area.area);
    EXPECT_LE(outer.top + outer.height, status.top) << "area " << static_cast<int>(area.area);
    for (const auto& [other, at] : placed) {
      EXPECT_TRUE(apart(outer, at))
          << static_cast<int>(area.area) << " and " << static_cast<int>(other);
    }
    placed.emplace_back(area.area, outer);
    std::vector<At> children;
    for (C control : area.controls) {
      const At at = Bounds(Control(control));
      EXPECT_TRUE(inside(at, outer, area.top)) << "control " << static_cast<int>(control);
      // Each control is compared with every earlier control of the same area, so each pair is
      // checked once.
      for (std::size_t k = 0; k < children.size(); ++k) {
        EXPECT_TRUE(apart(at, children[k])) << "control " << static_cast<int>(control) << " and "
                                            << static_cast<int>(area.controls[k]);
      }
      children.push_back(at);
    }
  }
  // The stop button takes the import button's place, so it is left out of the apart checks.
  EXPECT_EQ(Bounds(Control(C::srcStopButton)), Bounds(Control(C::srcImportButton)));

  // The labels by their texts, each above or to the left of its control.
  const struct {
    const char* text;
    C control;
    bool above;
  } labels[] = {
      {"Meine Ordner", C::ListBoxPersonal, true},
      {"Gemeinsame Ordner", C::ListBoxShared, true},
      {"Ordnername", C::NewFolder, true},
      {"Ordnertyp:", C::NewFolderType, false},
      {"Keine Daten geladen", C::srcImportButton, true},
  };
  for (const auto& label : labels) {
    HWND window = nullptr;
    // Only the main window's direct children are searched, and the last one with the text wins.
    for (HWND child = GetWindow(Window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (WindowText(child) == label.text) {
        window = child;
      }
    }
    ASSERT_NE(window, nullptr) << label.text;
    const At at = Bounds(window);
    const At control = Bounds(Control(label.control));
    if (label.above) {
      EXPECT_LE(at.top + at.height, control.top) << label.text;
      // A label above must end at or above its control's top and less than 24 pixels above it.
      EXPECT_LT(control.top - (at.top + at.height), 24) << label.text << " is near its control";
    } else {
      EXPECT_LE(at.left + at.width, control.left) << label.text;
      // A label to the left must lie at the control's height, its top off by less than the
      // control's height.
      EXPECT_LT(std::abs(at.top - control.top), control.height) << label.text;
    }
  }
}

TEST_F(FormTest, TheLayoutFollowsAResizeAndKeepsItsMinimum) {
  const At tab = Bounds(Control(C::TabControlZelmo)),
           personal = Bounds(Control(C::ListBoxPersonal)),
           shared = Bounds(Control(C::ListBoxShared)),
           options = Bounds(Control(C::GroupBoxFolderOptions)),
           newFolder = Bounds(Control(C::NewFolder)), sources = Bounds(Control(C::GroupBoxSources)),
           bar = Bounds(Control(C::ImportProgressBar));
  RECT frame;
  GetWindowRect(Window(), &frame);
  // Grows the frame by 100×80 without moving it; the frame's own borders stay, so the client goes
  // from 600×470 to 700×550.
  SetWindowPos(Window(), nullptr, 0, 0, frame.right - frame.left + 100,
               frame.bottom - frame.top + 80, SWP_NOMOVE | SWP_NOZORDER);
  const SIZE client = ClientSize(Window());
  ASSERT_EQ(client.cx, 700);
  ASSERT_EQ(client.cy, 550);

  auto grown = [](At at, int dw, int dh) {
    return At{at.left, at.top, at.width + dw, at.height + dh};
  };
  auto moved = [](At at, int dx, int dy) {
    return At{at.left + dx, at.top + dy, at.width, at.height};
  };
  // Anchored on all four sides, the tab control and the personal list take the whole growth; the
  // shared list moves down 80 and grows only in width.
  EXPECT_EQ(Bounds(Control(C::TabControlZelmo)), grown(tab, 100, 80));
  EXPECT_EQ(Bounds(Control(C::ListBoxPersonal)), grown(personal, 100, 80));
  EXPECT_EQ(Bounds(Control(C::ListBoxShared)), grown(moved(shared, 0, 80), 100, 0));
  // The folder options move right only, the sources group right and down, as does the progress bar
  // inside it.
  EXPECT_EQ(Bounds(Control(C::GroupBoxFolderOptions)), moved(options, 100, 0));
  EXPECT_EQ(Bounds(Control(C::NewFolder)), moved(newFolder, 100, 0));
  EXPECT_EQ(Bounds(Control(C::GroupBoxSources)), moved(sources, 100, 80));
  EXPECT_EQ(Bounds(Control(C::ImportProgressBar)), moved(bar, 100, 80));
  // The status bar keeps its 23-pixel height at the client's bottom, so its top is 550 - 23 = 527.
  EXPECT_EQ(Bounds(Control(C::StatusBar)), (At{0, 550 - 23, 700, 23}));
  EXPECT_EQ(Bounds(Control(C::ToolButtonZelmoConnect)), (At{0, 0, 700, 68}));

  MINMAXINFO limits{};
  // The minimum track size is the frame that holds a 600×470 client with the window's current
  // styles and no menu.
  SendMessageW(Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT minimum{0, 0, 600, 470};
  AdjustWindowRectEx(&minimum, static_cast<DWORD>(GetWindowLongW(Window(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(Window(), GWL_EXSTYLE)));
  EXPECT_EQ(limits.ptMinTrackSize.x, minimum.right - minimum.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, minimum.bottom - minimum.top);
}

// Tab goes through the usable controls in the table's order, and round again.
TEST_F(FormTest, TabFollowsTheTablesOrder) {
  // Connecting and choosing a line make the source controls usable, so they join the tab order.
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  std::vector<HWND> order;
  HWND at = Control(C::ListBoxPersonal);
  // Ten steps cover the nine usable stops and then show the wrap back to the first.
  for (int i = 0; i < 10; ++i) {
    order.push_back(at);
    at = GetNextDlgTabItem(Window(), at, FALSE);
  }
  EXPECT_THAT(order,
              ElementsAre(Control(C::ListBoxPersonal), Control(C::ListBoxShared),
                          Control(C::NewFolder), Control(C::NewFolderType),
                          Control(C::ButtonNewFolder), Control(C::CheckBoxDeletedFolder),
                          Control(C::SrcFoldersScan), Control(C::SrcOpenFile),
                          Control(C::ContactsDuplicatesCheckBox), Control(C::ListBoxPersonal)));
}

// Moved to a screen of 144 DPI, the form grows by half: places, sizes, font and pictures.
TEST_F(FormTest, AScreenOfAnotherDpiScalesTheForm) {
  LOGFONTW before{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(C::NewFolder), WM_GETFONT, 0, 0)),
             sizeof before, &before);
  // A 900×705 client is 600×470 scaled by 144/96 = 1.5; the frame for it at 144 DPI is then moved
  // to 425,266 as the suggested rectangle of WM_DPICHANGED.
  RECT suggested{0, 0, 900, 705};
  AdjustWindowRectExForDpi(&suggested, static_cast<DWORD>(GetWindowLongW(Window(), GWL_STYLE)),
                           FALSE, 0, 144);
  OffsetRect(&suggested, 425 - suggested.left, 266 - suggested.top);
  SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));

  // Left and top edges do not depend on how the frame came out; the sizes of controls anchored
  // on one edge per axis neither.
  const At tab = Bounds(Control(C::TabControlZelmo));
  EXPECT_EQ(tab.left, 12);
  EXPECT_EQ(tab.top, 108);
  const At personal = Bounds(Control(C::ListBoxPersonal));
  EXPECT_EQ(personal.left, 12 + 11);
  EXPECT_EQ(personal.top, 108 + 81);
  const At newFolder = Bounds(Control(C::NewFolder));
  EXPECT_EQ(newFolder.width, 360);
  EXPECT_EQ(newFolder.height, 32);
  const At scan = Bounds(Control(C::SrcFoldersScan));
  EXPECT_EQ(scan.width, 167);
  EXPECT_EQ(scan.height, 42);
  // The toolbar's height scales from 68 to 68 × 1.5 = 102; the status bar's 23 gives 34.5, which
  // comes out as 35.
  EXPECT_EQ(Bounds(Control(C::ToolButtonZelmoConnect)).height, 102);
  EXPECT_EQ(Bounds(Control(C::StatusBar)).height, 35);

  LOGFONTW after{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(C::NewFolder), WM_GETFONT, 0, 0)),
             sizeof after, &after);
  // MulDiv rounds the scaled font height the same way, e.g. 12 at 96 DPI gives 18 at 144.
  EXPECT_EQ(std::abs(after.lfHeight), MulDiv(std::abs(before.lfHeight), 144, 96));
  int width = 0, height = 0;
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(
                            Control(C::ToolButtonZelmoConnect), TB_GETIMAGELIST, 0, 0)),
                        &width, &height);
  // The 48-pixel toolbar icons become 48 × 1.5 = 72.
  EXPECT_EQ(width, 72);
  EXPECT_EQ(height, 72);
}

TEST_F(FormTest, TheConnectionDialogHasItsFieldsKeysAndBounds) {
  connect_ = std::make_unique<TConnect>(ConnectDefaults{"zelmo.example:8443", "erika", "geheim"});
  window_->SetConnectDialog(connect_.get());
  bool seen = false;
  // The callback returns false until the dialog has a window; it then checks texts, sizes, bounds
  // and tab order once and posts Escape.
  During([&] {
    HWND dialog = connect_->Handle();
    if (dialog == nullptr) {
      return false;
    }
    seen = true;
    EXPECT_EQ(WindowText(dialog), "Verbinde mit Zelmo 2.0...");
    const SIZE client = ClientSize(dialog);
    EXPECT_EQ(client.cx, 434);
    EXPECT_EQ(client.cy, 172);
    HWND ssl = connect_->Control(kIdSsl);
    EXPECT_EQ(SendMessageW(ssl, CB_GETCOUNT, 0, 0), 2);
    // Index 1 of the two schemes is selected first.
    EXPECT_EQ(SendMessageW(ssl, CB_GETCURSEL, 0, 0), 1) << "https:// first";
    EXPECT_EQ(WindowText(connect_->Control(kIdDomain)), "zelmo.example:8443");
    EXPECT_EQ(WindowText(connect_->Control(kIdUri)), "index.php");
    EXPECT_EQ(WindowText(connect_->Control(kIdUser)), "erika");
    EXPECT_EQ(WindowText(connect_->Control(kIdPassword)), "geheim");
    EXPECT_EQ(SendMessageW(connect_->Control(kIdPassword), EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(WindowText(connect_->Control(kIdConnectOk)), "&Verbinden");
    EXPECT_EQ(WindowText(connect_->Control(kIdConnectCancel)), "Ab&brechen");
    // DM_GETDEFID returns the default button's id in its low word, so Return presses "&Verbinden".
    EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), kIdConnectOk);
    const std::pair<int, At> controls[] = {
        {kIdSsl, {8, 24, 72, 21}},           {kIdDomain, {86, 24, 124, 21}},
        {kIdUri, {224, 24, 201, 21}},        {kIdUser, {8, 83, 200, 21}},
        {kIdPassword, {224, 83, 202, 21}},   {kIdConnectCancel, {8, 128, 103, 35}},
        {kIdConnectOk, {323, 128, 103, 35}},
    };
    for (const auto& [id, at] : controls) {
      EXPECT_EQ(Bounds(connect_->Control(id)), at) << "control " << id;
    }
    // Tab order: the table's.
    std::vector<int> order;
    HWND at = connect_->Control(kIdSsl);
    // Seven steps visit each of the seven controls once.
    for (int i = 0; i < 7; ++i) {
      order.push_back(GetDlgCtrlID(at));
      at = GetNextDlgTabItem(dialog, at, FALSE);
    }
    EXPECT_THAT(order, ElementsAre(kIdSsl, kIdDomain, kIdUri, kIdUser, kIdPassword,
                                   kIdConnectCancel, kIdConnectOk));
    SetWindowTextW(connect_->Control(kIdUser), L"jan");
    // Escape cancels, keeping what was typed.
    PostMessageW(connect_->Control(kIdUser), WM_KEYDOWN, VK_ESCAPE, 1);
    return true;
  });
  Click(C::ToolButtonZelmoConnect);
  EXPECT_TRUE(seen);
  // Only an accepted dialog makes a server client, so addresses_ stays empty.
  EXPECT_TRUE(addresses_.empty()) << "a cancelled dialog makes no client";
  EXPECT_EQ(connect_->Fields().user, "jan");
}

}  // namespace
}  // namespace ravlen::win32_test
