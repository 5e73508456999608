/*
 * Cuts an Annex-B stream into access units: FindNals marks each NAL unit by its start code, and
 * SplitAnnexB reads each unit's header to decide where a new picture begins and whether it is a
 * key picture.
 */
#include "tools/sample/AnnexB.h"

#include <cstddef>

namespace qorsample {
namespace {

struct Nal {
  size_t start;  // the start code's first byte
  size_t body;   // the NAL header's first byte
  size_t end;
};

std::vector<Nal> FindNals(const std::vector<uint8_t>& s) {
  std::vector<Nal> nals;
  size_t i = 0;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // A zero just before 00 00 01 is counted as part of a four-byte start code, so it goes with
      // this unit and not with the previous one.
      const size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      if (!nals.empty()) nals.back().end = start;
      nals.push_back(Nal{start, i + 3, s.size()});
      i += 3;
    } else {
      ++i;
    }
  }
  return nals;
}

}  // namespace

std::vector<AccessUnit> SplitAnnexB(const std::vector<uint8_t>& s, bool hevc) {
  std::vector<AccessUnit> units;
  bool has_picture = false;
  for (const Nal& n : FindNals(s)) {
    // At least three bytes must follow the start code, for the header and the first-slice bit;
    // shorter units are dropped.
    if (n.body + 2 >= n.end) continue;
    bool vcl, first_slice, key;
    if (hevc) {
      const int type = (s[n.body] >> 1) & 0x3F;
      vcl = type < 32;
      // In HEVC the first-slice flag is the top bit after the two-byte header.
      first_slice = vcl && (s[n.body + 2] & 0x80);
      key = type >= 16 && type <= 23;
    } else {
      const int type = s[n.body] & 0x1F;
      vcl = type >= 1 && type <= 5;
      first_slice = vcl && (s[n.body + 1] & 0x80);  // first_mb_in_slice == 0
      key = type == 5;
    }
    if (units.empty() || (has_picture && (!vcl || first_slice))) {
      units.emplace_back();
      has_picture = false;
    }
    AccessUnit& au = units.back();
    au.bytes.insert(au.bytes.end(), s.begin() + static_cast<long>(n.start), s.begin() + static_cast<long>(n.end));
    if (vcl) has_picture = true;
    if (key) au.key = true;
  }
  return units;
}

}  // namespace qorsample
