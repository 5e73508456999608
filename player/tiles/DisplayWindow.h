// The player's display targets (docs/display-target.md) on Qt widgets.
//
// CDisplayWindow is a tile's display window: a child widget whose QorWindow the engine
// draws into. Its `present` runs on an engine channel thread: it brings the picture to the
// widget's size, swaps it in under a small lock and queues one repaint; the widget paints
// the latest picture on the GUI thread as it stands. It takes YV12 pictures (and 32-bit
// ones, when text is drawn over them) and scales them itself, converting and scaling in
// one pass to its own size; 24-bit pictures of the engine's software path come already
// scaled and are copied.
//
// CMessageTarget is the QorWindow given to ASF_SetMsgInitDraw: its `post_message` posts
// the message to a kit window (the main window), from any thread.
//
// Both must outlive every play handle that uses them: the owner closes the handle first.
#pragma once
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "media_engine/api/display_target.h"

class QObject;
struct SwsContext;

class CDisplayWindow : public QWidget {
 public:
  explicit CDisplayWindow(QWidget* parent = nullptr);
  ~CDisplayWindow() override;

  // The window handed to the engine.
  HWND Target() { return &target_; }
  // The latest picture presented (a copy), null before the first.
  QImage Picture() const;
  // Pictures presented since construction.
  uint64_t PresentedCount() const { return presented_.load(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static int32_t Present(QorWindow* window, const QorCanvas* picture, const QorRect* source);
  static int32_t GetSize(QorWindow* window, int32_t* width, int32_t* height);
  void QueueRepaint();

  // The source rectangle of `picture` scaled to `width` x `height` (32-bit RGB); a null
  // image for a format it does not take or an empty rectangle.
  QImage Scaled(const QorCanvas& picture, const QorRect& source, int width, int height);

  QorWindow target_{};
  std::mutex scale_mutex_;  // guards scaler_ (present may come from more than one thread)
  SwsContext* scaler_ = nullptr;
  mutable std::mutex mutex_;  // guards picture_ and alive_
  QImage picture_;
  bool alive_ = true;
  std::atomic<bool> repaint_queued_{false};
  std::atomic<int32_t> width_{0};
  std::atomic<int32_t> height_{0};
  std::atomic<uint64_t> presented_{0};
};

class CMessageTarget {
 public:
  explicit CMessageTarget(QObject* window);
  HWND Target() { return &target_; }

 private:
  static int32_t Post(QorWindow* window, uint32_t message, WPARAM wparam, LPARAM lparam);

  QorWindow target_{};
  QObject* window_;
};
