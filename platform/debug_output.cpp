/*
 * Keeps the sink and its user pointer in atomics; DebugOutput hands each text to the sink, or else
 * writes it to standard error.
 */
#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace plat {
namespace {
std::atomic<DebugSink> g_sink{nullptr};
std::atomic<void*> g_user{nullptr};
}  // namespace

void SetDebugSink(DebugSink sink, void* user) {
  g_user.store(user);
  g_sink.store(sink);
}

void DebugOutput(const char* text) {
  if (!text) return;
  if (DebugSink sink = g_sink.load()) {
    sink(text, g_user.load());
    return;
  }
  // Read once, at the first call without a sink; later changes to the environment are ignored.
  static const bool to_stderr = std::getenv("QOR_TRACE") != nullptr;
  if (to_stderr) std::fputs(text, stderr);
}

}  // namespace plat
