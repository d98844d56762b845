#pragma once

// What the main window's logic (MainWindowLogic) needs from a screen. A front end implements it
// with its widgets, a test with a script; the logic decides everything and the view only draws,
// asks and carries work between threads. Nothing that the logic sets through the view is
// reported back to it as an event.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ravlen {

// The main window's controls that the logic writes, by the names of the form.
enum class MainControl {
  ToolButtonZelmoConnect,
  ToolButtonZelmoDisconnect,
  TabControlZelmo,
  ListBoxPersonal,
  ListBoxShared,
  StatusBar,
  GroupBoxFolderOptions,
  NewFolder,
  NewFolderType,
  ButtonNewFolder,
  CheckBoxDeletedFolder,
  GroupBoxSources,
  SrcStores,
  SrcFolders,
  SrcFoldersScan,
  // "Outlook-Datei öffnen...": a data file or mailbox file as the source.
  SrcOpenFile,
  SrcFoldersRead,
  srcDataLabel,
  srcImportButton,
  // Takes the import button's place during a run: "Import anhalten".
  srcStopButton,
  ContactsDuplicatesCheckBox,
  ImportProgressBar,
};
inline constexpr int kMainControlCount = static_cast<int>(MainControl::ImportProgressBar) + 1;

// The group box that holds a control and makes it unusable with it when disabled; nullopt for a
// control outside both group boxes. Stated once here: the logic's rules and both forms follow it.
std::optional<MainControl> ControlGroup(MainControl control);

// The kinds of message box the program shows.
enum class BoxKind {
  Message,      // plain, OK; the program's title as caption
  Information,  // with a caption, OK
  Error,        // what escaped a handler, OK
  ItemError,    // an Outlook item that could not be read, OK and Cancel
};
enum class DialogAnswer { Ok, Cancel, Yes, No };
enum class QuestionButtons { YesNo, OkCancel, YesNoCancel };

// The connection dialog's fields as typed.
// A choice of the open dialog: "Outlook-Dateien" and "*.pst *.ost".
struct FileFilter {
  std::string name;
  std::string patterns;  // blank-separated
};

struct ConnectFields {
  std::string scheme;  // "http://" or "https://"
  std::string domain;
  std::string uri;
  std::string user;
  std::string password;
};

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;

  // Controls. A control's own enabled flag: a group box's flag makes its children unusable as a
  // whole, as the toolkit does. Items replace a list's, a drop-down list's or the tab control's
  // entries, none selected afterwards; a selection of -1 selects nothing, and for a check box 1
  // checks it and 0 clears it.
  virtual void SetText(MainControl control, const std::string& text) = 0;
  virtual void SetEnabled(MainControl control, bool enabled) = 0;
  virtual void SetVisible(MainControl control, bool visible) = 0;
  virtual void SetItems(MainControl control, const std::vector<std::string>& items) = 0;
  virtual void SetSelection(MainControl control, int index) = 0;
  // ImportProgressBar.
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // Draws the window at once, without handling any other event (while a folder is read).
  virtual void Repaint() = 0;

  // Modal boxes and dialogs. A box with one button answers Ok; closing a question counts as No
  // (YesNo) or Cancel (OkCancel, YesNoCancel).
  virtual DialogAnswer ShowBox(BoxKind kind, const std::string& caption,
                               const std::string& text) = 0;
  virtual DialogAnswer Ask(const std::string& caption, const std::string& text,
                           QuestionButtons buttons) = 0;
  // The connection dialog; nullopt unless it was closed with OK. It keeps what was typed.
  virtual std::optional<ConnectFields> ShowConnectDialog() = 0;
  // The save dialog: the chosen path (UTF-8), or nullopt when cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const std::string& title,
                                                    const std::string& fileName,
                                                    const std::string& defaultSuffix) = 0;

  // The open dialog: the chosen path (UTF-8), or nullopt when cancelled.
  virtual std::optional<std::string> ChooseOpenFile(const std::string& title,
                                                    const std::vector<FileFilter>& filters) = 0;
  // A password asked in a dialog that does not show what is typed: nullopt when cancelled.
  virtual std::optional<std::string> AskPassword(const std::string& caption,
                                                 const std::string& text) = 0;

  // Threads. RunOnWorker runs `work` on another thread and returns once it has returned; in the
  // meantime the window goes on handling its events. CallOnWindowThread, from that worker, runs
  // `call` on the window's thread and returns once it has returned. A view without threads may
  // run both in place.
  // Exceptions: neither `work` nor `call` throws. The logic catches what is thrown on either
  // thread and raises it again on the thread that asked, so a failure on the worker ends in the
  // window's error box and a view never sees an exception cross a thread.
  virtual void RunOnWorker(const std::function<void()>& work) = 0;
  virtual void CallOnWindowThread(const std::function<void()>& call) = 0;
  // Closes the window once the event under way has been handled, as a close by the user does
  // (the close question included).
  virtual void CloseLater() = 0;
};

}  // namespace ravlen
