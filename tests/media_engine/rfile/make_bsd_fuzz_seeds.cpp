// Writes the seed corpus of fuzz_bsd_reader: files made with the container's writer, packed
// as the fuzz target lays them out (the first 4096 bytes, the "data" tag at 0x4FFFF8, the
// packets from 0x500000). Run by hand when the seeds' format changes:
// bsd_make_fuzz_seeds <corpus folder>.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/media_engine/rfile/bsd_fixture.h"
#include "tests/support/test_support.h"

using namespace bsdtest;

namespace {

// The target's choice byte (a head byte the container leaves alone): the channel in bits
// 0-1, bit 2 set to open through a scan of the packets rather than the stored index.
constexpr size_t kChoiceAt = 72;
constexpr uint8_t kScanOpen = 4;

bool Save(const std::string& dir, const char* name, const std::vector<uint8_t>& file, uint8_t choice = 0) {
  if (file.size() < static_cast<size_t>(kDataAt)) return false;
  std::vector<uint8_t> seed(file.begin(), file.begin() + 4096);
  seed[kChoiceAt] = choice;
  seed.insert(seed.end(), file.begin() + kDataTagAt, file.begin() + kDataAt);
  seed.insert(seed.end(), file.begin() + kDataAt, file.end());
  return qortest::WriteFileBytes(dir + "/" + name, seed);
}

bool SaveWritten(const std::string& dir, const char* name, const BsdRecording& rec, const std::string& scratch,
                 uint8_t choice = 0) {
  return WriteBsdFile(scratch, rec) && Save(dir, name, qortest::ReadFileBytes(scratch), choice);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string scratch = dir + "/.scratch.264";
  const BsdRecording rec = MakeSyntheticBsd();
  bool ok = SaveWritten(dir, "synthetic", rec, scratch) && SaveWritten(dir, "synthetic_scan", rec, scratch, kScanOpen | 1);

  // A copy taken while writing: the head says close time 0 and "idx1" is empty.
  ok = ok && WriteBsdCopyWhileWriting(scratch, scratch + ".copy", rec) &&
       Save(dir, "synthetic_unclosed", qortest::ReadFileBytes(scratch + ".copy"), kScanOpen);

  // Side data the reader pads and converts, a type it skips, an alarm it does not convert.
  BsdRecording side;
  side.vchn_mask = 0x3;
  side.channels = {0, 1};
  side.packets = {
      BsdPacket{0, 0, kPts0, std::vector<uint8_t>(90, 0x11)},
      BsdPacket{1, 0, kPts0 + 10, std::vector<uint8_t>(70, 0x22)},
      BsdPacket{0, 3, kPts0 + 20, {9, 0, 3, 0, 1}},
      BsdPacket{1, 3, kPts0 + 30, GSensorPayload(1, 2, 3)},
      BsdPacket{0, 3, kPts0 + 40, GpsPayload(7, 'V')},
      BsdPacket{0, 10, kPts0 + 50, {1, 2, 3}},
      BsdPacket{1, 4, kPts0 + 60, AlarmPayload(0x0001, 1, 1)},
      BsdPacket{0, 4, kPts0 + 70, AlarmPayload(0x0002, 9, 0)},
      BsdPacket{0x10, 0, kPts0 + 80, std::vector<uint8_t>(40, 0x33)},
      BsdPacket{0, 1, kPts0 + 90, std::vector<uint8_t>(30, 0x44)},
      BsdPacket{0, 0, kPts0 + 40000, std::vector<uint8_t>(50, 0x55)},
  };
  ok = ok && SaveWritten(dir, "side_data", side, scratch);

  // One key frame: the seek's only entry.
  BsdRecording one;
  one.vchn_mask = 1;
  one.channels = {0};
  for (int i = 0; i < 4; ++i) one.packets.push_back(BsdPacket{0, i == 0 ? 0 : 1, kPts0 + i * 40000, {uint8_t(i), 9}});
  ok = ok && SaveWritten(dir, "one_key", one, scratch);

  std::remove(scratch.c_str());
  std::remove((scratch + ".copy").c_str());
  return ok ? 0 : 1;
}
