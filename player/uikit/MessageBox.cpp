/*
 * Builds a plain-text QMessageBox from the type bits and maps the button pressed to an ID answer.
 * The box runs through RunModal, with IDCANCEL as the answer for a cancelled request. While it
 * shows, it registers a close callback, so cancelling its request ends the box with Cancel.
 */
#include "player/uikit/MessageBox.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "player/uikit/ModalRequest.h"

namespace uikit {

int MessageBox(QWidget* owner, const QString& text, const QString& caption, uint32_t type,
               const std::atomic<bool>* cancel) {
  // The guarded pointer turns null if the owner is deleted before the box shows, and the box then
  // opens without a parent.
  QPointer<QWidget> owner_ref(owner);
  auto show = [owner_ref, text, caption, type]() -> int {
    // The low four bits choose the buttons and the next four the icon. For example, MB_YESNO |
    // MB_ICONWARNING = 0x34 gives Yes and No with a warning icon.
    const bool yes_no = (type & 0xF) == MB_YESNO;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if ((type & 0xF0) == MB_ICONWARNING) icon = QMessageBox::Warning;
    if ((type & 0xF0) == MB_ICONINFORMATION) icon = QMessageBox::Information;
    QMessageBox box(icon, caption, text, yes_no ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    owner_ref.data());
    box.setTextFormat(Qt::PlainText);
    QPointer<QMessageBox> box_ref(&box);
    OnModalCancelled([box_ref]() {
      if (box_ref) box_ref->done(QMessageBox::Cancel);
    });
    const int result = box.exec();
    // A box closed by the cancel callback or by Escape has no standard button clicked, so it falls
    // to the default case.
    switch (box.standardButton(box.clickedButton())) {
      case QMessageBox::Ok:
        return IDOK;
      case QMessageBox::Yes:
        return IDYES;
      case QMessageBox::No:
        return IDNO;
      default:
        // Accepted without a button (by code): the box's affirmative answer.
        if (result == QDialog::Accepted) return yes_no ? IDYES : IDOK;
        return IDCANCEL;
    }
  };
  return RunModal(show, IDCANCEL, cancel);
}

}  // namespace uikit
