// Writes the seed corpus of fuzz_video_decode: short H.264 and HEVC streams of small
// pictures made with ffmpeg (a moving test picture, no B-frames), in the target's layout: a
// control byte, then every access unit as a 16-bit little-endian length and its bytes, the
// first with the parameter sets. Small pictures keep an input's colour conversions short;
// their sizes are no multiple of 16, so the conversions still meet partial macroblocks.
// Run by hand when the seeds change (needs ffmpeg with libx264 and libx265):
//
//   engine_make_video_seeds <corpus folder>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/sample/AnnexB.h"

namespace {

struct Seed {
  const char* name;
  uint8_t control;  // the target's: 1 HEVC, 2 the primary path, 4 text, 8 the text's flag
  bool hevc;
  const char* size;
};

std::vector<uint8_t> Encode(const std::string& scratch, const Seed& s) {
  const std::string out = scratch + "/" + s.name + (s.hevc ? ".265" : ".264");
  const std::string codec =
      s.hevc ? "-c:v libx265 -preset ultrafast -x265-params bframes=0:keyint=25:min-keyint=25:scenecut=0:log-level=error "
               "-f hevc"
             : "-c:v libx264 -preset ultrafast -tune zerolatency -bf 0 -g 25 -f h264";
  const std::string command = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=") + s.size +
                              ":rate=25 -frames:v 5 -pix_fmt yuv420p " + codec + " '" + out + "' </dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return qortest::ReadFileBytes(out);
}

bool Write(const std::string& dir, const std::string& scratch, const Seed& s) {
  const std::vector<qorsample::AccessUnit> units = qorsample::SplitAnnexB(Encode(scratch, s), s.hevc);
  std::vector<uint8_t> seed{s.control};
  for (const qorsample::AccessUnit& u : units) {
    if (u.bytes.size() > 0xFFFF) return false;
    seed.push_back(static_cast<uint8_t>(u.bytes.size()));
    seed.push_back(static_cast<uint8_t>(u.bytes.size() >> 8));
    seed.insert(seed.end(), u.bytes.begin(), u.bytes.end());
  }
  const bool ok = units.size() == 5 && qortest::WriteFileBytes(dir + "/" + s.name, seed);
  std::printf("%s %s (%zu bytes, %zu units)\n", ok ? "wrote" : "FAILED", s.name, seed.size(), units.size());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  char scratch[] = "/tmp/video_seeds.XXXXXX";
  if (!mkdtemp(scratch)) return 1;
  const Seed seeds[] = {
      {"h264_small", 6, false, "34x26"},  // the primary path, with text
      {"h264_soft", 12, false, "42x30"},  // the software path, text with its flag
      {"hevc_small", 7, true, "72x40"},   // HEVC on the primary path, with text
  };
  bool ok = true;
  for (const Seed& s : seeds) ok = Write(dir, scratch, s) && ok;
  std::system(("rm -rf '" + std::string(scratch) + "'").c_str());
  return ok ? 0 : 1;
}
