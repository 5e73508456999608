// The kit's open-file dialog: Qt's own file dialog (not the desktop's, so it behaves the
// same with no desktop running), for one existing file in an existing folder.
#pragma once
#include <QString>
#include <utility>
#include <vector>

class QWidget;

namespace uikit {

// One entry of the dialog's type list: the name shown ("Movie Files(*.mp4,...)") and its
// patterns separated by ';' ("*.mp4;*.avi;"). "*.*" means every file, with or without a
// dot in its name.
using FileFilter = std::pair<QString, QString>;

// Qt's name filter for an entry: its name, then its patterns in parentheses.
QString QtNameFilter(const FileFilter& filter);

class CFileDialog {
 public:
  // Runs the dialog over `owner` with the filters (entry `selected` chosen), opening at
  // `start_folder` when it exists. The chosen file's full path, empty when cancelled.
  static QString OpenFile(QWidget* owner, const std::vector<FileFilter>& filters, int selected = 0,
                          const QString& start_folder = QString());
};

}  // namespace uikit
