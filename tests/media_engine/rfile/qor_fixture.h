// Builds QOR recordings for tests with the container's own writer, from the generated
// media fixtures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qortest {

struct AccessUnit {
  std::vector<uint8_t> bytes;  // Annex-B, start codes included
  bool key = false;
};
// Splits an Annex-B stream into access units (one picture each).
std::vector<AccessUnit> SplitAnnexB(const std::vector<uint8_t>& stream, bool hevc);

struct QorFrame {
  uint32_t channel = 0;
  int32_t kind = 0;  // 0 key, 1 other video, 2 audio, 3 side data
  uint64_t pts = 0;
  std::vector<uint8_t> payload;
};

struct QorRecording {
  uint32_t channel_mask = 0;
  uint32_t record_type = 0;
  int64_t start_time = 0;  // seconds; also the index id
  std::vector<QorFrame> frames;  // in file order
};

// Writes the recording into a new pre-allocated file at path (closed properly). False when
// any routine failed.
bool WriteQorFile(const std::string& path, const QorRecording& rec);

// Raw G.726 bytes cut into the voice-engine blocks recorders store: a four-byte header (00 01,
// then the payload length in 16-bit words) and 100 bytes, 20 ms at 40 kbit/s. A short tail
// is left out.
std::vector<std::vector<uint8_t>> VoiceBlocks(const std::vector<uint8_t>& g726);

// The standard test recording: channel 0 H.264 with G.726 sound, channel 2 HEVC starting
// 20 ms later, a GPS side-data record for each channel every second, interleaved by pts.
// Empty frames when the media fixtures are missing.
QorRecording MakeFixtureRecording();

// A side-data record holding one GPS block (flags 0x0008, header length 4).
std::vector<uint8_t> GpsRecord(uint8_t status, uint8_t lat_deg);

constexpr int64_t kFixtureStart = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr uint64_t kFixturePts0 = static_cast<uint64_t>(kFixtureStart) * 1000000u;

}  // namespace qortest
