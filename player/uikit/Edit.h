// The kit's text entry controls.
//
// CEditUI, one line ("Edit" in layouts). Attributes: password="true" hides what is typed
// (shown as dots; never copied, never read aloud as text), numberonly="true" takes digits
// only, maxchar="n" takes at most n characters. It reports "textchanged" when the person
// types (not for a text set by code) and "return" for the Enter key.
//
// CRichEditUI, several lines of plain text ("RichEdit" in layouts), no wrapping: each line
// of the text is one line as typed. Attributes: readonly="true", maxchar="n".
#pragma once
#include <QLineEdit>
#include <QPlainTextEdit>

#include "player/uikit/Controls.h"

namespace uikit {

class CEditUI : public QLineEdit, public INotifySource, public IAttributeSink {
 public:
  explicit CEditUI(QWidget* parent = nullptr);
  void SetNotifySink(NotifySink sink) override { sink_ = std::move(sink); }
  void SetAttribute(const QString& name, const QString& value) override;

  void SetPasswordMode(bool on);
  bool IsPasswordMode() const { return echoMode() == QLineEdit::Password; }
  void SetNumberOnly(bool on);
  bool IsNumberOnly() const { return number_only_; }
  void SetMaxChar(int max_chars);

 private:
  NotifySink sink_;
  bool number_only_ = false;
};

class CRichEditUI : public QPlainTextEdit, public IAttributeSink {
 public:
  explicit CRichEditUI(QWidget* parent = nullptr);
  void SetAttribute(const QString& name, const QString& value) override;

  // Lines of the text; an empty text has one empty line.
  int GetLineCount() const;
  // Line `index`, at most `max_chars` characters of it; empty past the last line.
  QString GetLine(int index, int max_chars) const;
  void SetMaxChar(int max_chars) { max_chars_ = max_chars; }

 private:
  void KeepToMaxChar();
  int max_chars_ = 0;  // 0: no limit
};

}  // namespace uikit
