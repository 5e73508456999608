// Builds QOR recordings for tests with the container's own writer, from the generated
// media fixtures. Splitting streams and writing files are the sample maker's
// (tools/sample/), named here in the tests' namespace.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/AnnexB.h"
#include "tools/sample/QorFile.h"

namespace qortest {

using qorsample::AccessUnit;
using qorsample::QorFrame;
using qorsample::QorRecording;
using qorsample::SplitAnnexB;
using qorsample::WriteQorFile;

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
