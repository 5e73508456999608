/*
 * One static thread runs the registered hook and traces how long it took in ticks. The thread body
 * reads the hook atomically as it runs, so a hook set later applies to the next start.
 */
#include "media_engine/base/WarmUp.h"

#include <atomic>

#include "common/utility.h"
#include "media_engine/base/Thread.h"
#include "platform/tick.h"

namespace {

std::atomic<WarmUpHook> g_hook{nullptr};

CThread& WarmUpThread() {
  static CThread thread;
  return thread;
}

uint32_t WarmUpBody(void*) {
  const uint32_t start = plat::TickCount();
  if (WarmUpHook hook = g_hook.load()) hook();
  DebugPrint(1, "1. Display warm-up SpanTime = %d", static_cast<int>(plat::TickCount() - start));
  return 0;
}

}  // namespace

void SetWarmUpHook(WarmUpHook hook) { g_hook.store(hook); }

void StartWarmUp() { WarmUpThread().Start(&WarmUpBody, nullptr); }

void StopWarmUp() { WarmUpThread().Stop(CThread::kInfinite); }
