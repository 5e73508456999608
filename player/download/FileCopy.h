// The export of a recording made of files: each file copied unchanged into the output
// folder under its own name, by way of "<name>.part".
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "player/download/ExportOutcome.h"

// Copies one file. `running` is looked at between pieces of 1 MiB: cleared, the copy stops
// and keeps its ".part". `on_percent` hears how much of the file is copied (0-100).
ExportOutcome CopyRecordingFile(const std::string& source, const std::string& folder, const std::atomic<bool>& running,
                                const std::function<void(int percent)>& on_percent);
