// Window messages of the UI kit: numbered messages posted to a window as Qt events, so any
// thread may post them and the window handles them on its own thread, in order.
#pragma once
#include <QEvent>
#include <QObject>
#include <cstdint>

#include "platform/win_types.h"

namespace uikit {

using LRESULT = intptr_t;

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t SC_MAXIMIZE = 0xF030;

// Frees the heap payload of a message that was never handled.
using MessageRelease = void (*)(uint32_t message, WPARAM wparam, LPARAM lparam);

// The event that carries one posted message. A message dropped before its handler ran (its
// window went first, or the application ended) gives its payload to its release function.
class MessageEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  MessageEvent(uint32_t message, WPARAM wparam, LPARAM lparam, MessageRelease release = nullptr)
      : QEvent(EventType()), message_(message), wparam_(wparam), lparam_(lparam), release_(release) {}
  ~MessageEvent() override;
  MessageEvent(const MessageEvent&) = delete;
  MessageEvent& operator=(const MessageEvent&) = delete;
  uint32_t message() const { return message_; }
  WPARAM wparam() const { return wparam_; }
  LPARAM lparam() const { return lparam_; }
  // The handler owns the payload from now on.
  void MarkDelivered() { release_ = nullptr; }

 private:
  uint32_t message_;
  WPARAM wparam_;
  LPARAM lparam_;
  MessageRelease release_;
};

// Queues a message for the window; safe from any thread while the window exists.
// A heap payload passed in a parameter belongs to the message's handler once posted; with a
// release function it is freed also when the message is never handled. When posting fails
// (false: no window) the caller keeps it.
bool PostMessage(QObject* window, uint32_t message, WPARAM wparam, LPARAM lparam,
                 MessageRelease release = nullptr);

}  // namespace uikit
