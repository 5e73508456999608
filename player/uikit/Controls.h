// The kit's standard controls on Qt widgets. Each reports what the user does as a
// notification ("click", "selectchanged", "itemselect", "predropdown", "valuechanged",
// "itemclick") through the sink the window gives it; values set by code report nothing.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>

namespace uikit {

// Receives a control's notifications: type and sender.
using NotifySink = std::function<void(const char* type, QWidget* sender)>;

// Controls that read layout attributes of their own beyond the common ones.
class IAttributeSink {
 public:
  virtual ~IAttributeSink() = default;
  virtual void SetAttribute(const QString& name, const QString& value) = 0;
};

// Controls that make their own children once the window's layout is built and the window
// has hooked its named controls (the kit's DoInit).
class IControlInit {
 public:
  virtual ~IControlInit() = default;
  virtual void DoInit() = 0;
};

// Gives controls the sink of the window that holds them.
class INotifySource {
 public:
  virtual ~INotifySource() = default;
  virtual void SetNotifySink(NotifySink sink) = 0;
};

class CButtonUI : public QPushButton, public INotifySource {
 public:
  explicit CButtonUI(QWidget* parent = nullptr);
  void SetNotifySink(NotifySink sink) override { sink_ = std::move(sink); }

 protected:
  NotifySink sink_;
};

// A button that stays selected; options of one group select one another out.
class COptionUI : public CButtonUI, public IAttributeSink {
 public:
  explicit COptionUI(QWidget* parent = nullptr);
  void SetAttribute(const QString& name, const QString& value) override;
  QString Group() const { return group_; }
  bool IsSelected() const { return isChecked(); }
  // Selects; "selectchanged" is reported only with `notify` and only for a change.
  void Selected(bool selected, bool notify = false);

 private:
  QString group_;
  bool from_code_ = false;
};

// An option drawn as a check box with its text beside it ("CheckBox" in layouts).
class CCheckBoxUI : public COptionUI {
 public:
  explicit CCheckBoxUI(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A label shows its text as it stands: never as rich text, so a file name holding '<' or
// '&' reads as typed.
class CLabelUI : public QLabel {
 public:
  explicit CLabelUI(QWidget* parent = nullptr);
};

class CComboUI : public QComboBox, public INotifySource {
 public:
  explicit CComboUI(QWidget* parent = nullptr);
  void SetNotifySink(NotifySink sink) override { sink_ = std::move(sink); }
  void showPopup() override;
  // The user data of the selected item.
  QString SelectedUserData() const;
  static constexpr int kUserDataRole = Qt::UserRole;
  static constexpr int kTextIdRole = Qt::UserRole + 1;
  static constexpr int kTagRole = Qt::UserRole + 2;

  // Items added by code: text, user data, a numeric tag and a row height (0: the style's).
  // The new item's index.
  int AddItem(const QString& text, const QString& userdata = QString(), intptr_t tag = 0, int height = 0);
  void RemoveAll();
  intptr_t ItemTag(int index) const;
  // Selects an item (-1: none); "itemselect" is reported only with `notify`.
  void SelectItem(int index, bool notify = false);
  // The selected item's index, -1 for none.
  int GetCurSel() const { return currentIndex(); }

 private:
  NotifySink sink_;
};

// A slider whose value set by code never reports a change: only the user's moves do, so
// a clock that moves the thumb every second does not seek. A click beside the thumb puts
// it at the clicked point (not a page further) and drags it from there; the move is
// reported once, when the button goes up.
class CSliderUI : public QSlider, public INotifySource, public IAttributeSink {
 public:
  explicit CSliderUI(QWidget* parent = nullptr);
  void SetNotifySink(NotifySink sink) override { sink_ = std::move(sink); }
  void SetAttribute(const QString& name, const QString& value) override;
  void SetValue(int value);
  void SetMinValue(int value);
  void SetMaxValue(int value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

  NotifySink sink_;
  bool from_code_ = false;
};

// A plain container or spacer; its layout comes from the layout element's kind.
class CContainerUI : public QWidget {
 public:
  explicit CContainerUI(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace uikit
