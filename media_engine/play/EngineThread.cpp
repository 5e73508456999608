/*
 * Counts live EngineThreadMark objects per thread; a thread stays marked until all end.
 */
#include "media_engine/play/EngineThread.h"

namespace {
thread_local int engine_thread_depth = 0;
}

EngineThreadMark::EngineThreadMark() { ++engine_thread_depth; }
EngineThreadMark::~EngineThreadMark() { --engine_thread_depth; }
bool OnEngineThread() { return engine_thread_depth > 0; }
