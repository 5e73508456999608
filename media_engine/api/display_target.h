/* Display targets and canvases: how the engine hands pictures to the host application.
 *
 * A "window" given to the engine (HWND) is a QorWindow that the host creates per tile and
 * keeps alive until the play handle that uses it is closed. The engine calls it from its
 * own channel threads; none of its functions may wait for the host's UI thread. A null
 * window means "no window": decoding, callbacks and snapshots still work.
 *
 * A "device context" (HDC) handed to the display callback is a QorCanvas, valid only
 * during that call. See docs/display-target.md. */
#pragma once
#include <stdint.h>

#include "common/LayoutCheck.h"
#include "platform/win_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel formats of a canvas. */
enum QorPixelFormat {
  /* Planar 4:2:0: `stride` bytes per luma row, then (height + 1) / 2 rows of V, then as
   * many of U, each chroma row stride / 2 bytes long. */
  QOR_PIXEL_YV12 = 1,
  /* Packed 4:2:2, bytes U Y0 V Y1 per pixel pair. */
  QOR_PIXEL_UYVY = 2,
  /* 16-bit 5-6-5, native byte order. */
  QOR_PIXEL_RGB565 = 3,
  /* 24-bit, bytes blue green red. */
  QOR_PIXEL_BGR24 = 4,
  /* 32-bit, bytes blue green red and one unused byte. */
  QOR_PIXEL_BGRX32 = 5
};

/* The bit of a format in QorWindow.formats. */
#define QOR_PIXEL_BIT(format) (1u << (format))

/* A rectangle in pixels; right and bottom are exclusive. */
typedef struct QorRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} QorRect;

/* Pixels handed across for the duration of one call. Rows run top-down. */
struct QorCanvas {
  uint8_t* pixels;
  int32_t format; /* enum QorPixelFormat */
  int32_t width;
  int32_t height;
  int32_t stride; /* bytes from one row to the next (first plane for YV12) */
};

struct QorWindow {
  /* The host's own value; the engine never looks at it. */
  void* user;

  /* Formats `present` can show and scale itself (the accelerated path). The engine uses
   * YV12, else UYVY, else RGB565 for pictures and needs BGRX32 as well for pictures with
   * text over them; without them it converts and scales in software and presents BGR24,
   * which every target must accept. */
  uint32_t formats;

  /* Receives a finished picture (text composed). `source` is the part of the picture to
   * show (the crop), never null; the target scales it to the whole window. Called on an
   * engine channel thread; copy what is needed and return at once. 0 when taken. */
  int32_t (*present)(struct QorWindow* window, const struct QorCanvas* picture,
                     const QorRect* source);

  /* Posts a window message to the host (the picture-size notice). Called from any engine
   * thread; must queue the message and return without waiting. 0 when posted. */
  int32_t (*post_message)(struct QorWindow* window, uint32_t message, WPARAM wparam,
                          LPARAM lparam);

  /* The window's drawable size in pixels, answered from a value the host keeps (no UI
   * thread round trip). 0 when known. */
  int32_t (*get_size)(struct QorWindow* window, int32_t* width, int32_t* height);
};

/* Called by each renderer for every drawn picture, after the on-screen text, on the
 * player's channel thread with engine locks held: it must not call the engine or wait for
 * the host's UI thread. `canvas` is valid only during the call. The result is ignored. */
typedef int32_t (*DisplayCallBack)(int32_t channel, HDC canvas, int32_t width, int32_t height,
                                   uint32_t pts_low, uint32_t pts_high, int32_t drawn_width,
                                   int32_t drawn_height, void* user);

/* Posts a message through a window's post function; -1 for a null window or function. */
static inline int32_t QorPostWindowMessage(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  if (!window || !window->post_message) return -1;
  return window->post_message(window, message, wparam, lparam);
}

#ifdef __cplusplus
}  /* extern "C" */
#endif

QOR_LAYOUT_CHECK(sizeof(QorRect) == 16, "QorRect is four 32-bit values");
