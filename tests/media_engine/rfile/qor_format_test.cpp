// The QOR container routines: version table, index scan, unclosed files, positioning,
// bounded frame reads, peeking and skipping, and the writer's limits.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "media_engine/RFile/qor_format.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace qortest;

namespace {

// The recording's index entries in file order (every key frame).
std::vector<size_t> KeyFrames(const QorRecording& rec) {
  std::vector<size_t> keys;
  for (size_t k = 0; k < rec.frames.size(); ++k)
    if (rec.frames[k].kind == 0) keys.push_back(k);
  return keys;
}

int64_t EntryOffset(int32_t i) { return kQorIndexOffset + 32 * static_cast<int64_t>(i); }

struct Reader {
  qor_handle_t* h = nullptr;
  explicit Reader(const std::string& path) { qor_open(&h, path.c_str(), kQorModeRead); }
  ~Reader() {
    if (h) qor_close(h);
  }
  // Reads the next frame; false at the end.
  bool Next(uint32_t* chn = nullptr, int32_t* kind = nullptr, uint64_t* pts = nullptr) {
    int32_t len, k;
    uint32_t c;
    uint64_t p;
    if (qor_read_frame(h, buf.data(), static_cast<int64_t>(buf.size()), &len, &c, &k, &p) != 0) return false;
    if (chn) *chn = c;
    if (kind) *kind = k;
    if (pts) *pts = p;
    return true;
  }
  int CountRest() {
    int n = 0;
    while (Next()) ++n;
    return n;
  }
  std::vector<uint8_t> buf = std::vector<uint8_t>(1 << 16);
};

TEST(QorFormat, VersionTable) {
  ScratchDir dir("qor_version");
  const std::string path = dir.File("v.qor");
  const QorRecording rec = MakeSyntheticRecording();
  struct Case {
    const char* bytes;  // 16 bytes
    bool opens;
  } cases[] = {
      {"QOR-14.02.22\0\0\0\0", true},
      {"QOR-14.12.12\xff\xfe\x01\x02", true},  // bytes 12-15 are not checked
      {"QOR-15.03.26\0\0\0\0", true},
      {"QOR-15.03.27\0\0\0\0", false},
      {"qor-15.03.26\0\0\0\0", false},
      {"QOR-15.03.2\0\0\0\0\0", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteQorFile(path, rec));
    ASSERT_TRUE(PatchFile(path, 0, std::vector<uint8_t>(c.bytes, c.bytes + 16)));
    qor_handle_t* h = nullptr;
    EXPECT_EQ(qor_open(&h, path.c_str(), kQorModeRead), c.opens ? 0 : -1) << c.bytes;
    EXPECT_EQ(h != nullptr, c.opens);
    if (h) qor_close(h);
  }
}

TEST(QorFormat, IndexEndsAtFirstInvalidEntry) {
  ScratchDir dir("qor_index");
  const std::string path = dir.File("i.qor");
  // Twenty key frames with rising pts.
  QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = kFixtureStart;
  for (int i = 0; i < 20; ++i) rec.frames.push_back(QorFrame{0, 0, kFixturePts0 + i * 1000000u, {1, 2, 3}});
  struct Case {
    const char* name;
    int32_t entry;
    int32_t field_offset;
    uint64_t value;
    int32_t total;  // -1: the file does not open
  } cases[] = {
      {"idx_id changes at 10", 10, 24, kFixtureStart + 1, 10},
      {"pts before entry 0", 5, 8, kFixturePts0 - 1, 5},
      {"pts before its predecessor only", 5, 8, kFixturePts0 + 1, 20},
      {"entry 0 not a key frame", 0, 0, 0x6d726670 /* "pfrm" */, -1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteQorFile(path, rec));
    if (c.field_offset == 0)
      ASSERT_TRUE(Patch32(path, EntryOffset(c.entry), static_cast<uint32_t>(c.value)));
    else
      ASSERT_TRUE(Patch64(path, EntryOffset(c.entry) + c.field_offset, c.value));
    // Entries after the damaged one match again; the scan must not look at them.
    qor_handle_t* h = nullptr;
    const int32_t r = qor_open(&h, path.c_str(), kQorModeRead);
    if (c.total < 0) {
      EXPECT_EQ(r, -1) << c.name;
      continue;
    }
    ASSERT_EQ(r, 0) << c.name;
    EXPECT_EQ(h->total_idx, c.total) << c.name;
    qor_close(h);
  }
}

TEST(QorFormat, FullIndexKeepsWritingFrames) {
  ScratchDir dir("qor_full");
  const std::string path = dir.File("f.qor");
  const int32_t n = kQorMaxIndexEntries;
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kQorFrameOffset + (n + 2) * 25 + 100), 0);
  ::close(fd);
  qor_handle_t* w = nullptr;
  ASSERT_EQ(qor_open(&w, path.c_str(), kQorModeWrite), 0);
  const uint8_t byte = 0x42;
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(qor_write_frame(w, &byte, 1, 0, 0, 1000u + i), 0);
  EXPECT_EQ(qor_write_frame(w, &byte, 1, 0, 0, 1000u + n), -1);  // written, not indexed
  EXPECT_EQ(qor_write_frame(w, &byte, 1, 0, 1, 1001u + n), 0);
  ASSERT_EQ(qor_close(w), 0);

  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  EXPECT_EQ(r.h->total_idx, n);  // the walk stops after the last entry of the area
  EXPECT_EQ(r.CountRest(), n + 2);
}

TEST(QorFormat, UnclosedFileEndsAfterLastIndexedKeyFrame) {
  ScratchDir dir("qor_unclosed");
  const std::string path = dir.File("u.qor");
  const QorRecording rec = MakeSyntheticRecording();
  ASSERT_TRUE(WriteQorFile(path, rec));
  // What a recorder leaves when it loses power: the data end and times of its opening.
  ASSERT_TRUE(Patch32(path, 24 + kQorStatDataEnd, static_cast<uint32_t>(kQorFrameOffset)));
  ASSERT_TRUE(Patch64(path, 24 + kQorStatEndTime, kFixtureStart));

  const std::vector<size_t> keys = KeyFrames(rec);
  const size_t last_key = keys.back();
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  EXPECT_EQ(r.h->data_end, FrameOffset(rec, last_key + 1));
  EXPECT_EQ(qor_stat_end_time(&r.h->stat), static_cast<int64_t>(rec.frames[last_key].pts / 1000000u));
  EXPECT_EQ(r.CountRest(), static_cast<int>(last_key + 1));
  EXPECT_FALSE(r.Next());  // and stays at the end
}

TEST(QorFormat, Positioning) {
  ScratchDir dir("qor_seek");
  const std::string path = dir.File("s.qor");
  const QorRecording rec = MakeSyntheticRecording();
  ASSERT_TRUE(WriteQorFile(path, rec));
  const std::vector<size_t> keys = KeyFrames(rec);  // ch0, ch1 alternate
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  ASSERT_EQ(r.h->total_idx, 6);

  // Backwards needs two key frames read first.
  EXPECT_EQ(qor_backward_iframe(r.h), -1);

  ASSERT_EQ(qor_seek_last_iframe(r.h, 0), 0);
  EXPECT_EQ(r.h->vid_pos, FrameOffset(rec, keys[4]));
  ASSERT_EQ(qor_seek_first_iframe(r.h, 1), 0);
  EXPECT_EQ(r.h->vid_pos, FrameOffset(rec, keys[1]));
  EXPECT_EQ(qor_seek_first_iframe(r.h, 5), -1);
  EXPECT_EQ(qor_seek_first_iframe(r.h, 32), -1);

  // Time seek: the channel's last key frame at or before the pts.
  const uint64_t group2 = rec.frames[keys[2]].pts;
  ASSERT_EQ(qor_seek_time(r.h, 1, group2 + 30000), 0);  // ch1's key of group 1 is 20 ms later
  EXPECT_EQ(r.h->vid_pos, FrameOffset(rec, keys[3]));
  ASSERT_EQ(qor_seek_time(r.h, 0, group2 + 19999), 0);
  EXPECT_EQ(r.h->vid_pos, FrameOffset(rec, keys[2]));
  ASSERT_EQ(qor_seek_time(r.h, 1, rec.frames[keys.back()].pts), 0);
  EXPECT_EQ(r.h->vid_pos, FrameOffset(rec, keys[5]));
  // Before the channel's first key frame: fails, nothing moves.
  const int64_t before = r.h->vid_pos;
  EXPECT_EQ(qor_seek_time(r.h, 1, rec.frames[keys[1]].pts - 1), -1);
  EXPECT_EQ(r.h->vid_pos, before);

  // Reading keeps the index cursor in step: after the second key frame, back to the first.
  ASSERT_EQ(qor_seek_first_iframe(r.h, 0), 0);
  uint32_t chn;
  int32_t kind;
  int keys_read = 0;
  while (keys_read < 2 && r.Next(&chn, &kind))
    if (kind == 0) ++keys_read;
  ASSERT_EQ(keys_read, 2);
  ASSERT_EQ(qor_backward_iframe(r.h), 0);
  EXPECT_EQ(r.h->vid_pos, FrameOffset(rec, keys[0]));

  // Forward: the next indexed key frame of any channel.
  std::vector<uint8_t> buf(1 << 16);
  int32_t len;
  uint64_t pts;
  ASSERT_EQ(qor_read_next_iframe(r.h, buf.data(), 1 << 16, &len, &chn, &kind, &pts), 0);
  EXPECT_EQ(pts, rec.frames[keys[0]].pts);
  ASSERT_EQ(qor_read_next_iframe(r.h, buf.data(), 1 << 16, &len, &chn, &kind, &pts), 0);
  EXPECT_EQ(chn, 1u);
  EXPECT_EQ(pts, rec.frames[keys[1]].pts);
}

TEST(QorFormat, FrameLongerThanBufferFailsInPlace) {
  ScratchDir dir("qor_capacity");
  const std::string path = dir.File("c.qor");
  const QorRecording rec = MakeSyntheticRecording();
  ASSERT_TRUE(WriteQorFile(path, rec));
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  const int32_t need = static_cast<int32_t>(rec.frames[0].payload.size());
  std::vector<uint8_t> small(static_cast<size_t>(need - 1));
  int32_t len, kind;
  uint32_t chn;
  uint64_t pts;
  EXPECT_EQ(qor_read_frame(r.h, small.data(), need - 1, &len, &chn, &kind, &pts), -1);
  EXPECT_EQ(len, need);
  EXPECT_EQ(r.h->vid_pos, kQorFrameOffset);
  // The same frame reads whole with room for it.
  std::vector<uint8_t> fit(static_cast<size_t>(need));
  ASSERT_EQ(qor_read_frame(r.h, fit.data(), need, &len, &chn, &kind, &pts), 0);
  EXPECT_EQ(fit, rec.frames[0].payload);
  EXPECT_EQ(pts, rec.frames[0].pts);
}

// Peeking reads a frame's header in place; skipping moves as reading does (the index
// cursor too); both fail in place at the end and at a damaged header.
TEST(QorFormat, PeekAndSkipFollowTheReader) {
  ScratchDir dir("qor_peek");
  const std::string path = dir.File("p.qor");
  const QorRecording rec = MakeSyntheticRecording();
  ASSERT_TRUE(WriteQorFile(path, rec));
  Reader skipping(path), reading(path);
  ASSERT_NE(skipping.h, nullptr);
  int32_t len, kind;
  uint32_t chn;
  uint64_t pts;
  for (size_t k = 0; k < rec.frames.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(qor_peek_frame(skipping.h, &len, &chn, &kind, &pts), 0);
    EXPECT_EQ(len, static_cast<int32_t>(rec.frames[k].payload.size()));
    EXPECT_EQ(chn, rec.frames[k].channel);
    EXPECT_EQ(kind, rec.frames[k].kind);
    EXPECT_EQ(pts, rec.frames[k].pts);
    EXPECT_EQ(skipping.h->vid_pos, FrameOffset(rec, k));
    // Every other frame is skipped, the rest read.
    ASSERT_EQ(k % 2 ? qor_skip_frame(skipping.h) : (skipping.Next() ? 0 : -1), 0);
    ASSERT_TRUE(reading.Next());
    EXPECT_EQ(skipping.h->vid_pos, reading.h->vid_pos);
    EXPECT_EQ(skipping.h->cur_idx, reading.h->cur_idx);
  }
  const int64_t end = skipping.h->vid_pos;
  EXPECT_EQ(qor_peek_frame(skipping.h, &len, &chn, &kind, &pts), -1);
  EXPECT_EQ(qor_skip_frame(skipping.h), -1);
  EXPECT_EQ(skipping.h->vid_pos, end);

  // An unknown tag on frame 3.
  ASSERT_TRUE(Patch32(path, FrameOffset(rec, 3), 0xDEADBEEFu));
  Reader damaged(path);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(qor_skip_frame(damaged.h), 0);
  EXPECT_EQ(qor_peek_frame(damaged.h, &len, &chn, &kind, &pts), -1);
  EXPECT_EQ(qor_skip_frame(damaged.h), -1);
  EXPECT_EQ(damaged.h->vid_pos, FrameOffset(rec, 3));
}

TEST(QorFormat, SectionsAndTheirTags) {
  ScratchDir dir("qor_sections");
  const std::string path = dir.File("p.qor");
  ASSERT_TRUE(WriteQorFile(path, MakeSyntheticRecording()));
  {
    Reader r(path);
    ASSERT_NE(r.h, nullptr);
    uint8_t priv[kQorPrivateSize], media[kQorMediaInfoSize];
    ASSERT_EQ(qor_read_private(r.h, priv), 0);
    EXPECT_EQ(qor_private_channel_mask(priv), 0x3u);
    EXPECT_EQ(qor_read_media_info(r.h, media, 1), 0);
    EXPECT_EQ(qor_read_media_info(r.h, media, 2), -1);   // never written
    EXPECT_EQ(qor_read_media_info(r.h, media, 32), -1);  // no such channel
    EXPECT_EQ(qor_set_times(r.h, 1, 2), 0);              // nothing to do when reading
    EXPECT_EQ(qor_flush(r.h), 0);
  }
  ASSERT_TRUE(PatchFile(path, 1024 + 64, {'_', 'm', 'f', 'i'}));  // the older tag
  ASSERT_TRUE(PatchFile(path, 512, {'_', 'p', 'r', 'x'}));
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  uint8_t priv[kQorPrivateSize], media[kQorMediaInfoSize];
  EXPECT_EQ(qor_read_media_info(r.h, media, 1), 0);
  EXPECT_EQ(qor_read_private(r.h, priv), -1);
}

TEST(QorFormat, WriterLimits) {
  ScratchDir dir("qor_writer");
  const std::string path = dir.File("w.qor");
  EXPECT_EQ(qor_open(nullptr, path.c_str(), kQorModeWrite), -1);
  qor_handle_t* w = nullptr;
  EXPECT_EQ(qor_open(&w, path.c_str(), kQorModeWrite), -1);  // never creates a file
  EXPECT_EQ(::access(path.c_str(), F_OK), -1);
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kQorFrameOffset + 200), 0);
  ::close(fd);
  EXPECT_EQ(qor_open(&w, path.c_str(), 2), -1);
  EXPECT_EQ(w, nullptr);
  ASSERT_EQ(qor_open(&w, path.c_str(), kQorModeWrite), 0);
  const std::vector<uint8_t> p(200, 7);
  EXPECT_EQ(qor_write_frame(w, p.data(), 0, 0, 0, 1), -1);
  EXPECT_EQ(qor_write_frame(w, p.data(), -5, 0, 0, 1), -1);
  EXPECT_EQ(qor_write_frame(w, nullptr, 10, 0, 0, 1), -1);
  EXPECT_EQ(qor_write_frame(w, p.data(), 10, 32, 0, 1), -1);
  EXPECT_EQ(qor_write_frame(w, p.data(), 10, 0, 4, 1), -1);
  EXPECT_EQ(qor_write_frame(w, p.data(), 177, 0, 0, 1), -1);  // 24 + 177 > 200
  EXPECT_EQ(qor_write_frame(w, p.data(), 176, 0, 0, 1), 0);   // exactly fills the capacity
  EXPECT_EQ(qor_write_frame(w, p.data(), 1, 0, 1, 2), -1);
  EXPECT_EQ(qor_flush(w), 0);
  ASSERT_EQ(qor_close(w), 0);

  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  EXPECT_EQ(r.h->data_end, kQorFrameOffset + 200);
  EXPECT_EQ(r.CountRest(), 1);
}

TEST(QorFormat, PositionalTransfersAndFlushErrors) {
  uint8_t b[4];
  errno = 0;
  EXPECT_EQ(qor_pread(-1, b, 4, 0), -1);
  EXPECT_EQ(errno, 9);
  EXPECT_EQ(qor_pread(0, nullptr, 4, 0), -1);
  EXPECT_EQ(errno, 14);
  EXPECT_EQ(qor_pread(-1, nullptr, 0, 0), 0);
  EXPECT_EQ(qor_pwrite(-1, b, 4, 0), -1);
  EXPECT_EQ(errno, 9);
  EXPECT_EQ(qor_flush(nullptr), -1);
  EXPECT_EQ(errno, 22);
  EXPECT_EQ(qor_close(nullptr), -1);
}

}  // namespace
