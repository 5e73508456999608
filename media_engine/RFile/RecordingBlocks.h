// Records a recording reader hands on across the engine's exports (the stored password entry
// the caller offers, the optional blocks some containers carry) are the export header's;
// these are the places inside them that the readers look at.
#pragma once
#include <cstddef>

#include "media_engine/api/Vorpex.h"

constexpr size_t kTerminalDriverOffset = 60;     // ANSI text, at most 40 bytes
constexpr size_t kTerminalWatermarkOffset = 90;  // bit 0: frames carry a watermark
