/*
 * Holds the watermark switch atomically; any nonzero argument turns it on.
 */
#include "media_engine/play/PlaySwitches.h"

#include <atomic>

namespace {
std::atomic<bool> watermark_switch{false};
}

void SetWaterMarkSwitch(int on) { watermark_switch.store(on != 0); }
bool WaterMarkSwitch() { return watermark_switch.load(); }
