// The native function Js2Cpp of the map page: each call reaches the program over the web
// channel (object "qorV8") with its arguments' string values, and goes on as a "renderMsg"
// message to the browser's handler. It keeps no state and answers nothing to the page.
#pragma once
#include <QObject>
#include <QStringList>
#include <functional>

#include "player/browser/ProcessMessage.h"

namespace browser {

class CBrowserV8Handler : public QObject {
  Q_OBJECT

 public:
  using Sink = std::function<void(const CProcessMessage&)>;
  explicit CBrowserV8Handler(Sink sink, QObject* parent = nullptr) : QObject(parent), sink_(std::move(sink)) {}

 public slots:
  // A page's call of Js2Cpp, with the string values of its arguments in call order.
  void Js2Cpp(const QStringList& arguments);

 private:
  Sink sink_;
};

}  // namespace browser
