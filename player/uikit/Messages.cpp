/*
 * Delivers every posted message as one registered Qt event type. An event destroyed while it still
 * holds its release function frees the payload through it.
 */
#include "player/uikit/Messages.h"

#include <QCoreApplication>

namespace uikit {

QEvent::Type MessageEvent::EventType() {
  // The type is registered once, on the first call, and reused afterwards.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

MessageEvent::~MessageEvent() {
  if (release_) release_(message_, wparam_, lparam_);
}

bool PostMessage(QObject* window, uint32_t message, WPARAM wparam, LPARAM lparam, MessageRelease release) {
  if (!window) return false;
  QCoreApplication::postEvent(window, new MessageEvent(message, wparam, lparam, release));
  return true;
}

}  // namespace uikit
