/*
 * Builds the one-line and multi-line edits: layout attributes map to Qt's echo mode, a digits-only
 * validator, a length limit and read-only state. The one-line edit reports typing and Enter to its
 * sink. The multi-line edit has no sink and cuts its text back to its character limit after each
 * change.
 */
#include "player/uikit/Edit.h"

#include <QRegularExpressionValidator>
#include <QTextBlock>

#include "player/uikit/GuiThread.h"

namespace uikit {

CEditUI::CEditUI(QWidget* parent) : QLineEdit(parent) {
  // textEdited fires for the user's edits only, not for setText, so text set by code reports
  // nothing.
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) {
    if (sink_) sink_("textchanged", this);
  });
  connect(this, &QLineEdit::returnPressed, this, [this]() {
    if (sink_) sink_("return", this);
  });
}

void CEditUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("password")) {
    SetPasswordMode(value == QLatin1String("true"));
  } else if (name == QLatin1String("numberonly")) {
    SetNumberOnly(value == QLatin1String("true"));
  } else if (name == QLatin1String("maxchar")) {
    SetMaxChar(value.toInt());
  } else if (name == QLatin1String("readonly")) {
    setReadOnly(value == QLatin1String("true"));
  }
}

void CEditUI::SetPasswordMode(bool on) {
  CheckGuiThread("SetPasswordMode");
  // Password mode also turns off input methods, undo and the clipboard for the text.
  setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void CEditUI::SetNumberOnly(bool on) {
  CheckGuiThread("SetNumberOnly");
  number_only_ = on;
  if (on) {
    // The validator is parented to the edit and goes with it. The pattern also accepts an empty
    // text, so the field can be cleared.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
  } else {
    setValidator(nullptr);
  }
}

void CEditUI::SetMaxChar(int max_chars) {
  CheckGuiThread("SetMaxChar");
  // Zero or a negative value leaves the current length limit as it is.
  if (max_chars > 0) setMaxLength(max_chars);
}

CRichEditUI::CRichEditUI(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // Every change, typed or pasted, is checked against the limit.
  connect(this, &QPlainTextEdit::textChanged, this, [this]() { KeepToMaxChar(); });
}

void CRichEditUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("readonly")) {
    setReadOnly(value == QLatin1String("true"));
  } else if (name == QLatin1String("maxchar")) {
    SetMaxChar(value.toInt());
  }
}

void CRichEditUI::KeepToMaxChar() {
  if (max_chars_ <= 0) return;
  const QString text = toPlainText();
  if (text.size() <= max_chars_) return;
  // Signals are blocked, so the textChanged caused by the cut does not run this again. Example:
  // with a limit of 5, pasting "abcdefg" leaves "abcde", with the cursor after it.
  QSignalBlocker block(this);
  setPlainText(text.left(max_chars_));
  moveCursor(QTextCursor::End);
}

int CRichEditUI::GetLineCount() const { return document()->blockCount(); }

// Lines are the document's text blocks; a negative max_chars returns the whole line.
QString CRichEditUI::GetLine(int index, int max_chars) const {
  const QTextBlock block = document()->findBlockByNumber(index);
  if (!block.isValid()) return QString();
  return max_chars >= 0 ? block.text().left(max_chars) : block.text();
}

}  // namespace uikit
