// Destination of diagnostic traces. Traces are dropped unless a sink is installed or the
// environment variable QOR_TRACE is set (then they go to standard error), as a debugger
// output is silent when no debugger listens.
#pragma once

namespace plat {

using DebugSink = void (*)(const char* text, void* user);

// Installs a sink (null restores the default). Not thread-safe against concurrent output:
// install before threads trace.
void SetDebugSink(DebugSink sink, void* user);
void DebugOutput(const char* text);

}  // namespace plat
