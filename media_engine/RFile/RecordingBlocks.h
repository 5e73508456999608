// Records a recording reader hands on across the engine's exports: the stored password
// entry the caller offers, and the optional blocks some containers carry.
#pragma once
#include <cstddef>
#include <cstdint>

// One stored password: NUL-terminated text of at most 36 bytes, zero-filled.
struct PwdItem_t {
  char text[40];
};
static_assert(sizeof(PwdItem_t) == 40, "PwdItem_t is 40 bytes");

// The recorder's terminal information (ASF recordings); carried as stored.
struct TerminalInfo_t {
  uint8_t bytes[100];
};
static_assert(sizeof(TerminalInfo_t) == 100, "TerminalInfo_t is 100 bytes");
constexpr size_t kTerminalDriverOffset = 60;     // ANSI text, at most 40 bytes
constexpr size_t kTerminalWatermarkOffset = 90;  // bit 0: frames carry a watermark

// Nine 20-byte NUL-terminated names; the first eight name the recorder's IO inputs.
struct IoNames_t {
  char names[9][20];
};
static_assert(sizeof(IoNames_t) == 180, "IoNames_t is 180 bytes");

// Examine data of ASF recordings, passed on and never interpreted.
struct ExamineInfo_t {
  uint8_t bytes[32];
};
static_assert(sizeof(ExamineInfo_t) == 32, "ExamineInfo_t is 32 bytes");
