// Damaged QOR files, as they come off crashed recorders: each opens or not, delivers the
// frames before the damage and then reports the end; nothing reads outside a buffer.
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "media_engine/RFile/RecFile.h"
#include "media_engine/RFile/qor_format.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace qortest;

namespace {

constexpr int64_t kStat = 24;  // the statistics' bytes start here

// Offset of frame k's length field / of index entry i.
int64_t LengthField(const QorRecording& rec, size_t k) { return FrameOffset(rec, k) + 20; }
int64_t Entry(int32_t i) { return kQorIndexOffset + 32 * static_cast<int64_t>(i); }

// Every operation a player may call, in an order that crosses the damage; bounded so a
// reader that does not end would fail the test instead of hanging it.
void Torture(CRecFile* r, const QorRecording& rec) {
  FramePacket_t* p = nullptr;
  for (int round = 0; round < 2; ++round) {
    r->SeekFirst();
    for (int i = 0; i < 200 && r->ReadNextIFrame(&p) == 0; ++i) r->FreeFrame(p);
    for (size_t k = 0; k < rec.frames.size(); k += 3) {
      r->SeekTime(static_cast<int64_t>(rec.frames[k].pts), 0);
      for (int i = 0; i < 4 && r->ReadFrame(&p) == 0; ++i) r->FreeFrame(p);
    }
  }
  EXPECT_EQ(r->ReadPrevIFrame(&p), 1);
}

int ReadCount(CRecFile* r) {
  int n = 0;
  FramePacket_t* p = nullptr;
  while (n < 1000 && r->ReadFrame(&p) == 0) {
    r->FreeFrame(p);
    ++n;
  }
  return n;
}

TEST(DamagedQor, EachDamageEndsCleanly) {
  const QorRecording rec = MakeSyntheticRecording();
  const size_t n = rec.frames.size();
  const int all0 = CountChannel(rec, 0, n);
  size_t last_key = 0;
  for (size_t k = 0; k < n; ++k)
    if (rec.frames[k].kind == 0) last_key = k;

  struct Case {
    const char* name;
    std::function<bool(const std::string&)> damage;
    bool readable;   // the reader finds frames (else: an empty reader)
    int channel0;    // frames of channel 0 that ReadFrame delivers
    int32_t end = kRecReadEnd;  // what ReadFrame answers after them
  };
  const Case cases[] = {
      {"intact", [](const std::string&) { return true; }, true, all0},
      {"cut inside frame 9", [&](const std::string& p) { return TruncateFile(p, FrameOffset(rec, 9) + 30); }, true,
       CountChannel(rec, 0, 9), kRecReadFailed},
      {"cut inside a header", [&](const std::string& p) { return TruncateFile(p, FrameOffset(rec, 6) + 10); }, true,
       CountChannel(rec, 0, 6), kRecReadFailed},
      {"cut inside the index", [](const std::string& p) { return TruncateFile(p, kQorIndexOffset + 100); }, false, 0},
      {"cut inside the version", [](const std::string& p) { return TruncateFile(p, 7); }, false, 0},
      {"empty file", [](const std::string& p) { return TruncateFile(p, 0); }, false, 0},
      {"frame length past the end", [&](const std::string& p) { return Patch32(p, LengthField(rec, 8), 0x7FFFFFF0); },
       true, CountChannel(rec, 0, 8), kRecReadFailed},
      {"frame length 4 GiB", [&](const std::string& p) { return Patch32(p, LengthField(rec, 8), 0xFFFFFFFF); }, true,
       CountChannel(rec, 0, 8), kRecReadFailed},
      {"frame length one past the data end",
       [&](const std::string& p) {
         return Patch32(p, LengthField(rec, n - 1), static_cast<uint32_t>(rec.frames[n - 1].payload.size() + 1));
       },
       true, CountChannel(rec, 0, n - 1), kRecReadFailed},
      {"frame beyond the reader's cap",
       [&](const std::string& p) {
         return Patch32(p, kStat + kQorStatDataEnd, 0x7FFFFFFF) && Patch32(p, LengthField(rec, 8), 40u << 20);
       },
       true, CountChannel(rec, 0, 8), kRecReadFailed},
      {"unknown frame tag", [&](const std::string& p) { return PatchFile(p, FrameOffset(rec, 12), {'x', 'f', 'r', 'm'}); },
       true, CountChannel(rec, 0, 12), kRecReadFailed},
      {"index entry past the file end", [](const std::string& p) { return Patch32(p, Entry(2) + 16, 0x7FFF0000); }, true,
       all0},
      {"index entry into the index area", [](const std::string& p) { return Patch32(p, Entry(2) + 16, 0x1000); }, true,
       all0},
      {"index entry at a picture that is not key",
       [&](const std::string& p) { return Patch32(p, Entry(1) + 16, static_cast<uint32_t>(FrameOffset(rec, 2))); },
       true, all0},
      {"changed idx_id", [](const std::string& p) { return Patch64(p, Entry(3) + 24, 12345); }, true, all0},
      {"bad version", [](const std::string& p) { return PatchFile(p, 4, {'9'}); }, false, 0},
      {"statistics tag", [](const std::string& p) { return PatchFile(p, 16, {'_', 'f', 's', 'x'}); }, false, 0},
      {"negative data end", [](const std::string& p) { return Patch32(p, kStat + kQorStatDataEnd, 0x80000000u); },
       true, CountChannel(rec, 0, last_key + 1)},
      {"data end inside the header area", [](const std::string& p) { return Patch32(p, kStat + kQorStatDataEnd, 100); },
       true, CountChannel(rec, 0, last_key + 1)},
      {"end time before start", [](const std::string& p) { return Patch64(p, kStat + kQorStatEndTime, 0); }, true,
       all0},
      {"private section tag", [](const std::string& p) { return PatchFile(p, 512, {'_', 'x'}); }, true, all0},
      {"key pts running backwards",
       [&](const std::string& p) { return Patch64(p, Entry(4) + 8, rec.frames[0].pts + 1); }, true, all0},
  };

  ScratchDir dir("damaged_qor");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("d.qor");
    ASSERT_TRUE(WriteQorFile(path, rec));
    ASSERT_TRUE(c.damage(path));
    for (int32_t index : {0, 1}) {
      int32_t result = -1;
      std::unique_ptr<CRecFile> r(CreateRecFile(index, path.c_str(), nullptr, 0, 0, &result));
      ASSERT_NE(r, nullptr);  // an unreadable QOR file gives an empty reader
      EXPECT_EQ(result, 0);
      const int got = ReadCount(r.get());
      if (index == 0) {
        EXPECT_EQ(got, c.channel0);
      }
      if (!c.readable) {
        EXPECT_EQ(got, 0);
      }
      // Damage is told from the end, and the reader keeps its answer, never a misaligned
      // frame.
      FramePacket_t* p = nullptr;
      EXPECT_EQ(r->ReadFrame(&p), c.end);
      EXPECT_EQ(r->ReadFrame(&p), c.end);
      Torture(r.get(), rec);
    }
  }
}

}  // namespace
