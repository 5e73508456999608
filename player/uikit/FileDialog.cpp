/*
 * Builds Qt name filters from the kit's name-and-pattern pairs. Runs a modal, non-native open
 * dialog that returns the absolute path of one existing file, or empty text.
 */
#include "player/uikit/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace uikit {

QString QtNameFilter(const FileFilter& filter) {
  QStringList patterns;
  // Patterns split on ';', and the empty piece after a trailing separator is dropped. Example:
  // ("Movies", "*.mp4; *.avi;") becomes "Movies (*.mp4 *.avi)".
  for (const QString& p : filter.second.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString pattern = p.trimmed();
    if (pattern.isEmpty()) continue;
    // The system's "*.*" lists every file; on this system that takes "*".
    patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
  }
  // An entry with no patterns left matches every file.
  if (patterns.isEmpty()) patterns << QStringLiteral("*");
  return filter.first + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString CFileDialog::OpenFile(QWidget* owner, const std::vector<FileFilter>& filters, int selected,
                              const QString& start_folder) {
  QFileDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("fileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The list shows each entry's own name; its patterns stay out of sight.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList names;
  for (const FileFilter& f : filters) names << QtNameFilter(f);
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // An index out of range keeps Qt's default choice, the first filter.
    if (selected >= 0 && selected < names.size()) dialog.selectNameFilter(names[selected]);
  }
  if (!start_folder.isEmpty() && QFileInfo(start_folder).isDir()) dialog.setDirectory(start_folder);
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = dialog.selectedFiles();
  // Only an existing regular file is returned; anything else counts as no choice.
  if (chosen.isEmpty() || !QFileInfo(chosen.first()).isFile()) return QString();
  return QFileInfo(chosen.first()).absoluteFilePath();
}

}  // namespace uikit
