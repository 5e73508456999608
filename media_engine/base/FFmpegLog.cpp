/*
 * Sends FFmpeg's log messages to the engine's trace, keeping only warnings and anything more
 * severe. RouteFFmpegLog installs the hook once, however often it is called.
 */
#include "media_engine/base/FFmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/utility.h"

namespace {

void FFmpegLog(void*, int level, const char* format, va_list args) {
  // Higher FFmpeg levels are more verbose, so info, verbose and debug messages are dropped.
  if (level > AV_LOG_WARNING) return;
  char text[1024];
  std::vsnprintf(text, sizeof(text), format, args);
  const size_t len = std::strlen(text);
  // Removes one trailing newline from the message.
  if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
  DebugPrint(2, "FFmpeg: %s", text);
}

std::once_flag g_log_once;

}  // namespace

void RouteFFmpegLog() {
  std::call_once(g_log_once, [] { av_log_set_callback(&FFmpegLog); });
}
