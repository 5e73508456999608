// The kit's folder dialog: Qt's own file dialog (not the desktop's, so it works the same
// with no desktop running) asking for an existing folder. The caller's callback hears of
// the dialog's start and of every folder the user moves to, and may preselect a folder or
// show a status text under the list, as the shell's folder browser lets its callback do.
#pragma once
#include <QString>
#include <cstdint>

class QFileDialog;
class QLabel;
class QWidget;

namespace uikit {

// Messages of the folder dialog's callback.
constexpr uint32_t BFFM_INITIALIZED = 1;  // data: empty
constexpr uint32_t BFFM_SELCHANGED = 2;   // data: the folder now selected

class CFolderDialog;
// Answers 0, as the shell's callbacks do.
using BrowseCallbackProc = int32_t (*)(CFolderDialog* dialog, uint32_t message, const QString& data, void* user);

class CFolderDialog {
 public:
  // Runs the dialog modally over `owner`, titled with the language table's row of
  // `title_id`, opening at `start_folder` when it exists. The chosen folder ending with
  // '/', or the empty text when the user cancelled.
  static QString Browse(QWidget* owner, const QString& title_id, const QString& start_folder,
                        BrowseCallbackProc callback, void* user);

  // For the callback: selects a folder (which the callback then hears of, as of any change
  // of selection), shows a text under the list.
  void SetSelection(const QString& folder);
  void SetStatusText(const QString& text);
  QFileDialog* Dialog() const { return dialog_; }

 private:
  CFolderDialog(QFileDialog* dialog, QLabel* status, BrowseCallbackProc callback, void* user)
      : dialog_(dialog), status_(status), callback_(callback), user_(user) {}
  void SelectionChanged(const QString& path);

  QFileDialog* dialog_;
  QLabel* status_;
  BrowseCallbackProc callback_;
  void* user_;
  QString selected_;
};

// The folder dialog callback of the windows that choose an output folder: shows the folder
// now selected as the dialog's status text; answers 0.
int32_t FolderStatusCallBack(CFolderDialog* dialog, uint32_t message, const QString& data, void* user);

}  // namespace uikit
