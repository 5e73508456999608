/*
 * Runs a non-native, folders-only Qt dialog with an extra status line, wrapped in a CFolderDialog
 * on Browse's stack. The caller's callback uses the wrapper to preselect a folder or set status
 * text. The callback first gets BFFM_INITIALIZED before the dialog shows. It then gets
 * BFFM_SELCHANGED for each new existing folder, whether it comes from the dialog's currentChanged
 * and directoryEntered signals or from SetSelection. The wrapper and its label exist only during
 * Browse.
 */
#include "player/uikit/FolderDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include "player/uikit/ResourceManager.h"

namespace uikit {

void CFolderDialog::SetSelection(const QString& folder) {
  const QFileInfo info(folder);
  // Anything that is not a folder is ignored. The dialog moves there before the report, so the
  // callback sees the list already showing it.
  if (!info.isDir()) return;
  dialog_->setDirectory(info.absoluteFilePath());
  SelectionChanged(info.absoluteFilePath());
}

void CFolderDialog::SelectionChanged(const QString& path) {
  const QString folder = QDir::cleanPath(path);
  // Only a real change is reported, so a callback that selects cannot loop.
  if (!callback_ || folder == selected_ || !QFileInfo(folder).isDir()) return;
  selected_ = folder;
  callback_(this, BFFM_SELCHANGED, folder, user_);
}

void CFolderDialog::SetStatusText(const QString& text) {
  status_->setText(text);
  // The accessible name lets assistive tools read the status as shown.
  status_->setAccessibleName(text);
}

int32_t FolderStatusCallBack(CFolderDialog* dialog, uint32_t message, const QString& data, void*) {
  // Shows the selected folder's path as the status. Other messages and empty data leave the text
  // unchanged.
  if (dialog && message == BFFM_SELCHANGED && !data.isEmpty()) dialog->SetStatusText(data);
  return 0;
}

QString CFolderDialog::Browse(QWidget* owner, const QString& title_id, const QString& start_folder,
                              BrowseCallbackProc callback, void* user) {
  QFileDialog dialog(owner, CResourceManager::Instance().Text(title_id));
  dialog.setObjectName(QStringLiteral("folderDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!start_folder.isEmpty() && QFileInfo(start_folder).isDir()) dialog.setDirectory(start_folder);

  // The status line under the dialog's own rows.
  auto* status = new QLabel(&dialog);
  status->setTextFormat(Qt::PlainText);
  status->setObjectName(QStringLiteral("folderStatus"));
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    // The label goes in a new row below the last one, spanning all columns. If the layout is not a
    // grid, the label is left unplaced.
    grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
  }
  CFolderDialog self(&dialog, status, callback, user);
  if (callback) {
    // Entering a folder and moving the current item both go through SelectionChanged, which drops
    // repeats and non-folders.
    auto changed = [&self](const QString& path) { self.SelectionChanged(path); };
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, changed);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, changed);
    // The signals are connected first, so the callback can already call SetSelection and
    // SetStatusText before the dialog shows.
    callback(&self, BFFM_INITIALIZED, QString(), user);
  }
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return QString();
  QString folder = QDir::cleanPath(chosen.first());
  // Example: a choice of "/data/x/" cleans to "/data/x" and gets its '/' back; "/" stays "/".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace uikit
