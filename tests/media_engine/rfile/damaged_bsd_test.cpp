// Damaged ".264" files, as they come off crashed recorders: each opens or not, delivers
// the packets before the damage and then ends (a failure where the head promised more),
// every reader call stays bounded, and the file is never written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "media_engine/RFile/FileBsd.h"
#include "media_engine/RFile/RecFile.h"
#include "media_engine/play/MulPlay.h"
#include "tests/media_engine/rfile/bsd_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace bsdtest;
using qortest::Patch32;
using qortest::Patch64;
using qortest::PatchFile;
using qortest::ScratchDir;
using qortest::TruncateFile;

namespace {

// Every call a player may make, crossing the damage; bounded so a reader that does not
// end fails the test instead of hanging it.
void Torture(CRecFile* r, const BsdRecording& rec) {
  // Two rounds run the same calls, so the second starts from whatever state the first round left
  // behind the damage.
  FramePacket_t* p = nullptr;
  for (int round = 0; round < 2; ++round) {
    r->SeekFirst();
    // The key-frame walk is capped at 200 steps, so a reader that never ends fails instead of
    // hanging. Each frame read is freed.
    for (int i = 0; i < 200 && r->ReadNextIFrame(&p) == 0; ++i) r->FreeFrame(p);
    for (size_t k = 0; k < rec.packets.size(); k += 5) {
      // Seeks to every fifth packet's pts, including ones past the damage, and then reads up to
      // four frames.
      r->SeekTime(rec.packets[k].pts, 0);
      for (int i = 0; i < 4 && r->ReadFrame(&p) == 0; ++i) r->FreeFrame(p);
    }
  }
  // After all this, a backward key-frame step must answer 1 for every reader that opened, damaged
  // or intact.
  EXPECT_EQ(r->ReadPrevIFrame(&p), 1);
}

std::vector<std::vector<uint8_t>> Payloads(CRecFile* r, int32_t* last) {
  std::vector<std::vector<uint8_t>> out;
  FramePacket_t* p = nullptr;
  int32_t result;
  // Reads until ReadFrame answers non-zero, at most 1000 frames, copying each payload before
  // freeing its packet. The final answer goes to *last.
  while (out.size() < 1000 && (result = r->ReadFrame(&p)) == 0) {
    out.emplace_back(p->data, p->data + p->length);
    r->FreeFrame(p);
  }
  *last = result;
  return out;
}

TEST(DamagedBsd, EachDamageEndsCleanlyAndLeavesTheFile) {
  const BsdRecording rec = MakeSyntheticBsd();
  const size_t n = rec.packets.size();
  const size_t mid = 30;
  // Offset of packet k's length field, 20 bytes into its header.
  auto length_of = [&](size_t k) { return PacketOffset(rec, k) + 20; };
  ScratchDir dir("damaged_bsd");
  const std::string path = dir.File("d.264");
  const int64_t head = kHeadAt;
  struct Case {
    const char* name;
    std::function<bool()> make;  // writes the damaged file at path
    bool opens;
    size_t intact;   // leading packets that play
    int32_t last;    // ReadFrame's answer after them
  };
  // Wraps a damage step, so each case first writes a sound file and then damages it.
  auto written = [&](std::function<bool()> damage) {
    return [&rec, &path, damage] { return WriteBsdFile(path, rec) && damage(); };
  };
  // Cuts or corruption at packet mid = 30 expect 30 packets and then kRecReadFailed. Damage to the
  // idx1 length, an entry, the zero or data tag, or the head's pts still plays all n packets and
  // ends with kRecReadEnd.
  const Case cases[] = {
      {"intact", written([] { return true; }), true, n, kRecReadEnd},
      {"empty", written([&] { return TruncateFile(path, 0); }), false, 0, 0},
      {"short", written([&] { return TruncateFile(path, 10); }), false, 0, 0},
      {"wrong magic", written([&] { return PatchFile(path, 0, {'W'}); }), false, 0, 0},
      {"head length", written([&] { return Patch32(path, 20, 4096); }), false, 0, 0},
      {"no channel mask", written([&] { return Patch64(path, head + kHeadChannelMask, 0); }), false, 0, 0},
      {"no fix flag", written([&] { return Patch32(path, head + kHeadFixFlag, 0); }), false, 0, 0},
      {"no chn_arr", written([&] { return Patch32(path, head + 128, 0); }), false, 0, 0},
      {"copy taken while writing",
       [&] { return WriteBsdCopyWhileWriting(dir.File("live.264"), path, rec); }, true, n, kRecReadEnd},
      {"cut in the last payload", written([&] { return TruncateFile(path, PacketOffset(rec, n - 1) + 31); }), true,
       n - 1, kRecReadFailed},
      {"cut in a header", written([&] { return TruncateFile(path, PacketOffset(rec, mid) + 10); }), true, mid,
       kRecReadFailed},
      {"cut in the index", written([&] { return TruncateFile(path, kIndexAt + 50); }), false, 0, 0},
      {"cut in the trailer", written([&] { return TruncateFile(path, kDataTagAt + 6); }), false, 0, 0},
      {"garbled zero", written([&] { return PatchFile(path, kIndexAt + 28 * 15 + 1, {'E'}); }), true, n, kRecReadEnd},
      {"garbled data", written([&] { return PatchFile(path, kDataTagAt, {'D'}); }), true, n, kRecReadEnd},
      {"idx1 -28", written([&] { return Patch32(path, kIndexTagAt + 4, static_cast<uint32_t>(-28)); }), true, n,
       kRecReadEnd},
      {"idx1 30", written([&] { return Patch32(path, kIndexTagAt + 4, 30); }), true, n, kRecReadEnd},
      {"idx1 5,240,788", written([&] { return Patch32(path, kIndexTagAt + 4, 5240788); }), true, n, kRecReadEnd},
      {"idx1 0x7FFFFFFF", written([&] { return Patch32(path, kIndexTagAt + 4, 0x7FFFFFFF); }), true, n,
       kRecReadEnd},
      {"entry past the file", written([&] { return Patch32(path, kIndexAt + 28 * 7 + 24, 0x03FFFFF0); }), true, n,
       kRecReadEnd},
      {"frame_len 0x7FFFFFF0", written([&] { return Patch32(path, length_of(mid), 0x7FFFFFF0); }), true, mid,
       kRecReadFailed},
      {"frame_len -1", written([&] { return Patch32(path, length_of(mid), 0xFFFFFFFF); }), true, mid,
       kRecReadFailed},
      {"frame_len past the file", written([&] { return Patch32(path, length_of(mid), 40u << 20); }), true, mid,
       kRecReadFailed},
      {"frame_len over 16 MiB", written([&] { return Patch32(path, length_of(mid), (16u << 20) + 1); }), true, mid,
       kRecReadFailed},
      {"foreign fix_file_flag midway", written([&] { return Patch32(path, PacketOffset(rec, mid) + 4, 0xBAD); }),
       true, mid, kRecReadFailed},
      {"absurd head pts",
       written([&] {
         return Patch64(path, head + kHeadLastPts, 0x7FFFFFFFFFFFFFF0ull) &&
                Patch64(path, head + kHeadFirstPts, static_cast<uint64_t>(-5));
       }),
       true, n, kRecReadEnd},
  };

  // Taken from the first reader that opens, in the intact case. Every case that still plays all
  // packets must report the same value.
  int32_t sound_duration = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make());
    const uint64_t hash = FileHash(path);

    // The player takes an array of MAX_PATH-sized names; the zeroed array keeps the copied name
    // terminated.
    char paths[1][MAX_PATH] = {};
    std::strncpy(paths[0], path.c_str(), MAX_PATH - 1);
    {
      CMulPlay play;
      EXPECT_EQ(play.Open(paths, nullptr, 1, nullptr, 0, 0, 3, 0), c.opens ? 0 : 1);
    }
    // Four readers, index 0 to 3. Each must deliver what DeliveredTo gives for that index over the
    // intact prefix.
    for (int32_t index = 0; index < 4; ++index) {
      int32_t result = -7;
      std::unique_ptr<CRecFile> r(CreateRecFile(index, path.c_str(), nullptr, 0, 0, &result));
      EXPECT_EQ(r != nullptr, c.opens);
      // result becomes 0 on open and 1 on refusal, replacing the -7 it starts with.
      EXPECT_EQ(result, c.opens ? 0 : 1);
      if (!r) continue;
      RecFileInfo_t info;
      r->GetInfo(&info);
      if (sound_duration < 0) sound_duration = info.duration;
      if (c.intact == n) {
        EXPECT_EQ(info.duration, sound_duration);
        EXPECT_EQ(info.first_pts, kPts0);
      }
      r->SeekFirst();
      int32_t last = -1;
      const auto got = Payloads(r.get(), &last);
      std::vector<std::vector<uint8_t>> want;
      BsdRecording part = rec;
      part.packets.resize(c.intact);
      for (const BsdPacket& p : DeliveredTo(part, index)) want.push_back(p.payload);
      EXPECT_EQ(got, want) << "reader " << index;
      EXPECT_EQ(last, c.last) << "reader " << index;
      Torture(r.get(), rec);
    }
    // No reader or player changed a byte of the file.
    EXPECT_EQ(FileHash(path), hash) << "the file was written";
  }
}

}  // namespace
