#include "player/uikit/Messages.h"

#include <QCoreApplication>

namespace uikit {

QEvent::Type MessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostMessage(QObject* window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  if (!window) return false;
  QCoreApplication::postEvent(window, new MessageEvent(message, wparam, lparam));
  return true;
}

}  // namespace uikit
