// A small synthetic two-channel QOR recording with known frame offsets, for tests that
// damage files byte by byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/media_engine/rfile/qor_fixture.h"

namespace qortest {

// Channels 0 and 1, three groups of five pictures each, an audio frame on channel 0 and a
// side-data frame on channel 1 in the middle of every group. Pts step 40 ms from
// kFixturePts0; channel 1 is 20 ms behind.
QorRecording MakeSyntheticRecording();

// File offset of frame k's header in a file written from `rec`.
int64_t FrameOffset(const QorRecording& rec, size_t k);

// Number of frames of `channel` among the first k frames.
int CountChannel(const QorRecording& rec, uint32_t channel, size_t k);

// Overwrites bytes of a file at an offset / cuts it; false on failure.
bool PatchFile(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes);
bool Patch32(const std::string& path, int64_t offset, uint32_t value);
bool Patch64(const std::string& path, int64_t offset, uint64_t value);
bool TruncateFile(const std::string& path, int64_t size);

}  // namespace qortest
