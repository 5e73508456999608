// Counts the kit messages of one number that reach a window, for tests that wait until the
// window has handled one (a worker's last message, say).
#pragma once
#include <QEvent>
#include <QObject>
#include <cstdint>

#include "player/uikit/Messages.h"

namespace playertest {

// The count rises as the message reaches the window, which handles it in the same turn of
// the event loop: once a wait for the count (qttest::WaitFor) returns, the handler has run,
// boxes it showed included.
class MessageWatch : public QObject {
 public:
  MessageWatch(QObject* window, uint32_t message) : message_(message) { window->installEventFilter(this); }
  int count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == uikit::MessageEvent::EventType() && static_cast<uikit::MessageEvent*>(e)->message() == message_)
      ++count_;
    return false;
  }

 private:
  uint32_t message_;
  int count_ = 0;
};

}  // namespace playertest
