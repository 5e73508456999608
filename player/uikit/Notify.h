// A notification of the kit: what happened ("click", "dbclick", "selectchanged",
// "itemclick", "predropdown", "itemselect", "valuechanged", "windowinit") and to which
// control. Handlers tell controls apart by their layout names; several controls may share
// a name.
#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace uikit {

struct TNotifyUI {
  QString type;
  QWidget* sender = nullptr;
};

// A window's table of notification routes: rows of type, control name (empty: any
// control) and handler, tried in order; the first matching row handles the notification.
class CNotifyMap {
 public:
  using Handler = std::function<void(TNotifyUI&)>;
  void Add(const QString& type, const QString& name, Handler handler);
  // True when a row handled the notification.
  bool Dispatch(TNotifyUI& msg) const;

 private:
  struct Row {
    QString type;
    QString name;
    Handler handler;
  };
  std::vector<Row> rows_;
};

}  // namespace uikit
