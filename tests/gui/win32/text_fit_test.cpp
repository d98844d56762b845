// Every text of the two forms whole in its control, in the real font the windows use
// (CreateFormFont: the system's message font at that DPI), at 96, 120 and 144 DPI; and no two
// controls of the same parent on top of each other.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "gui/win32/form.h"

namespace ravlen {
namespace {

constexpr UINT kDpis[] = {96, 120, 144};

// Texts the logic puts into the drop-down lists (their widest entries) and the tool bar's text
// under its picture: the table has none of these.
struct ExtraText {
  int id;
  const wchar_t* text;
};
constexpr ExtraText kPickListTexts[] = {
    {kIdSsl, L"https://"}, {kIdFirstControl + 9, L"Gemeinsamer"},  // the new folder's type
};
constexpr const wchar_t* kToolButtonText = L"Disconnect";

std::wstring WithoutAccessKey(std::wstring text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      text.erase(i, 1);  // "&&" keeps one
    }
  }
  return text;
}

class Measure {
 public:
  explicit Measure(UINT dpi) : dpi_(dpi), dc_(GetDC(nullptr)), font_(CreateFormFont(dpi)) {
    old_ = SelectObject(dc_, font_);
  }
  ~Measure() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
    ReleaseDC(nullptr, dc_);
  }
  SIZE Text(const std::wstring& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
  }
  // The room a control of this kind needs besides its text.
  int Margin(const FormControl& row) const {
    const std::wstring_view kind = row.className;
    if (kind == L"BUTTON" && (row.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
      return GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi_) + Scale(5, dpi_);
    }
    if (kind == L"BUTTON" && (row.style & BS_TYPEMASK) == BS_GROUPBOX) {
      return Scale(16, dpi_);  // the caption starts after the frame's corner
    }
    if (kind == L"BUTTON") {
      return Scale(10, dpi_);  // frame and focus rectangle on both sides
    }
    if (kind == L"COMBOBOX") {
      return GetSystemMetricsForDpi(SM_CXVSCROLL, dpi_) + Scale(8, dpi_);
    }
    return 0;
  }

 private:
  UINT dpi_;
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_ = nullptr;
};

struct Form {
  const char* name;
  std::span<const FormControl> rows;
  SIZE designed;
};

std::vector<Form> Forms() {
  return {{"main window", MainForm(), {kMainWindowBounds.width, kMainWindowBounds.height}},
          {"connection dialog",
           ConnectForm(),
           {kConnectDialogBounds.width, kConnectDialogBounds.height}}};
}

RECT At(const Form& form, const FormControl& row, UINT dpi) {
  const SIZE client{Scale(form.designed.cx, dpi), Scale(form.designed.cy, dpi)};
  return Place(row, form.rows, form.designed, client, dpi);
}

TEST(TextFit, EveryTextIsWholeInItsControlAtEachDpi) {
  for (const UINT dpi : kDpis) {
    const Measure measure(dpi);
    for (const Form& form : Forms()) {
      for (const FormControl& row : form.rows) {
        std::vector<std::wstring> texts;
        if (row.text[0] != L'\0') {
          texts.push_back(WithoutAccessKey(row.text));
        }
        for (const ExtraText& extra : kPickListTexts) {
          if (extra.id == row.id) {
            texts.push_back(extra.text);
          }
        }
        const RECT r = At(form, row, dpi);
        for (const std::wstring& text : texts) {
          const SIZE size = measure.Text(text);
          const std::wstring_view kind = row.className;
          SCOPED_TRACE(std::string(form.name) + ", control " + std::to_string(row.id) + " at " +
                       std::to_string(dpi) + " DPI");
          EXPECT_LE(size.cx + measure.Margin(row), r.right - r.left)
              << "text width " << size.cx << " (" << std::string(text.begin(), text.end()) << ")";
          // A drop-down list's height is its own; a label's or a box's must hold a line.
          if (kind != L"COMBOBOX" && kind != L"BUTTON") {
            EXPECT_LE(size.cy, r.bottom - r.top) << "text height " << size.cy;
          }
        }
      }
    }
    const SIZE button = measure.Text(kToolButtonText);
    EXPECT_LE(button.cx + Scale(8, dpi), Scale(kToolButtonSize.cx, dpi))
        << "the tool bar's \"Disconnect\" at " << dpi << " DPI";
  }
}

TEST(TextFit, NoTwoControlsOverlapAndChildrenStayInsideTheirParent) {
  for (const UINT dpi : kDpis) {
    for (const Form& form : Forms()) {
      const SIZE client{Scale(form.designed.cx, dpi), Scale(form.designed.cy, dpi)};
      for (std::size_t i = 0; i < form.rows.size(); ++i) {
        const FormControl& a = form.rows[i];
        const RECT ra = At(form, a, dpi);
        SCOPED_TRACE(std::string(form.name) + ", control " + std::to_string(a.id) + " at " +
                     std::to_string(dpi) + " DPI");
        EXPECT_GE(ra.left, 0);
        EXPECT_GE(ra.top, 0);
        EXPECT_LE(ra.right, client.cx);
        EXPECT_LE(ra.bottom, client.cy);
        for (std::size_t j = i + 1; j < form.rows.size(); ++j) {
          const FormControl& b = form.rows[j];
          if (a.parent != b.parent) {
            continue;  // a control inside a group box or the tab control lies over it
          }
          // Two buttons in the same place take turns (import and stop): one is hidden.
          if (a.bounds.left == b.bounds.left && a.bounds.top == b.bounds.top &&
              a.bounds.width == b.bounds.width && a.bounds.height == b.bounds.height) {
            continue;
          }
          const RECT rb = At(form, b, dpi);
          RECT both;
          EXPECT_FALSE(IntersectRect(&both, &ra, &rb)) << "overlaps control " << b.id;
        }
        // Inside the parent: the tab control's or the group box's area.
        for (const FormControl& parent : form.rows) {
          const bool isParent = (a.parent == FormParent::TabControlZelmo &&
                                 parent.control == MainControl::TabControlZelmo) ||
                                (a.parent == FormParent::GroupBoxFolderOptions &&
                                 parent.control == MainControl::GroupBoxFolderOptions) ||
                                (a.parent == FormParent::GroupBoxSources &&
                                 parent.control == MainControl::GroupBoxSources);
          if (isParent) {
            const RECT outer = At(form, parent, dpi);
            EXPECT_GE(ra.left, outer.left);
            EXPECT_GE(ra.top, outer.top);
            EXPECT_LE(ra.right, outer.right) << "sticks out of control " << parent.id;
            EXPECT_LE(ra.bottom, outer.bottom) << "sticks out of control " << parent.id;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ravlen
