// H.264 and HEVC elementary streams in Annex-B form, cut into access units (one picture
// each) as recorders store them, one per frame.
#pragma once
#include <cstdint>
#include <vector>

namespace qorsample {

struct AccessUnit {
  std::vector<uint8_t> bytes;  // Annex-B, start codes included
  bool key = false;
};

// Splits an Annex-B stream into access units. A parameter set, SEI or delimiter after a
// picture, or a new picture's first slice, opens the next unit.
std::vector<AccessUnit> SplitAnnexB(const std::vector<uint8_t>& stream, bool hevc);

}  // namespace qorsample
