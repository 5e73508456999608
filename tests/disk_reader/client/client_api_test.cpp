// The COMM_ and PAVO_MRL_ exports over a disk image named by TREVASK_DISKS: what they find
// on the first recorder partition, against the DR_ calls they stand on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>

#include "disk_reader/api/TrevaskClient.h"
#include "tests/disk_reader/client/client_scene.h"
#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/disk_reader/support/RecorderScene.h"
#include "tests/support/test_support.h"

namespace {

using namespace clienttest;
using trevask_test::BlockPlan;
using trevask_test::PartPlan;

// DrSearch opens the partition on this drive directly, using the image's partition offset and
// length, so that DR_ results can be set beside the COMM_ and PAVO_MRL_ calls, which find the
// first recorder partition on their own.
constexpr char kDrive0[] = "\\\\.\\PhysicalDrive0";

// Each test gets a fresh client disk in its own scratch folder and a drive_ built over it that
// lives until TearDown. SetUp calls PAVO_MRL_Init, so every test starts with the refused-password
// report cleared, as ARefusedPasswordIsReportedOncePerInit relies on.
class ClientApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeClientDisk(dir_.File("disk.img"), &disk_)) << kClientDiskMissing;
    drive_.reset(new DriveZero(disk_.path));
    PAVO_MRL_Init();
  }
  void TearDown() override { drive_.reset(); }

  CSearchDisk* DrSearch() { return DR_Search_Init(kDrive0, disk_.part_offset, disk_.part_length); }

  struct Read {
    int32_t code;
    PlaybackFrame frame;
    std::vector<uint8_t> payload;
  };
  // Frames until the first non-zero code, which ends the list.
  static std::vector<Read> ReadAll(PlaybackFile* f, int32_t (*call)(PlaybackFile*, unsigned char**, PlaybackFrame*)) {
    std::vector<Read> out;
    for (int i = 0; i < 10000; ++i) {
      Read r{};
      unsigned char* payload = nullptr;
      r.code = call(f, &payload, &r.frame);
      // The payload is copied before PAVO_MRL_FreeFrame releases it; it is not read when the code
      // is not 0.
      if (r.code == 0) r.payload.assign(payload, payload + r.frame.Length);
      PAVO_MRL_FreeFrame(&payload);
      out.push_back(r);
      if (r.code != 0) break;
    }
    return out;
  }

  qortest::ScratchDir dir_{"client_api"};
  ClientDisk disk_;
  std::unique_ptr<DriveZero> drive_;
};

// Copies a CCommList's items from head to tail, so DR_ lists can be compared with the arrays the
// COMM_ and PAVO_MRL_ calls return.
template <typename T>
std::vector<T> Items(const CCommList<T>& list) {
  std::vector<T> v;
  for (auto* n = list.head; n; n = n->next) v.push_back(n->item);
  return v;
}

bool SameRecords(const std::vector<RecordItem_t>& a, const std::vector<RecordItem_t>& b) {
  // Records are compared byte for byte; two empty vectors are equal without memcmp, whose pointers
  // may then be null.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

TEST_F(ClientApi, ArraysHoldWhatTheListsHold) {
  CSearchDisk* comm = COMM_InitSearch();
  ASSERT_NE(comm, nullptr);
  CSearchDisk* dr = DrSearch();
  DR_UnitList units;
  ASSERT_EQ(DR_GetUnitList(dr, &units), 3);
  UnitItem_t* unit_array = nullptr;
  ASSERT_EQ(COMM_GetUnitList(comm, &unit_array), 3);
  // The COMM_ array must hold the three units of the DR_ list byte for byte, in the same order.
  EXPECT_EQ(0, std::memcmp(unit_array, Items(units).data(), 3 * sizeof(UnitItem_t)));
  EXPECT_EQ(unit_array[0].RecTime, uint32_t(kT0));
  COMM_FreeUnitList(unit_array);
  DR_FreeUnitList(&units);

  // Nothing is locked until a check is refused; the COMM_ handle takes DR_SearchCheckEncrypt.
  for (const char* password : {static_cast<const char*>(nullptr), "wrong", kCipher}) {
    if (password) {
      DR_SearchCheckEncrypt(comm, password);
      DR_SearchCheckEncrypt(dr, password);
    }
    DR_RecordList records;
    DR_SearchUnit(dr, 0, &records, nullptr);
    RecordItem_t* record_array = nullptr;
    const int32_t n = COMM_SearchUnitRecList(comm, 0, &record_array);
    ASSERT_EQ(n, records.count);
    EXPECT_EQ(n, password && std::strcmp(password, "wrong") == 0 ? 2 : 3);
    EXPECT_TRUE(SameRecords(std::vector<RecordItem_t>(record_array, record_array + n), Items(records)));
    COMM_FreeUnitRecList(record_array);
    DR_FreeSearch(&records);
  }
  DR_Search_Quit(dr);
  EXPECT_EQ(COMM_QuitSearch(comm), 0);
}

TEST_F(ClientApi, SearchAndDaysEqualTheDrCalls) {
  DR_DateList days, dr_days;
  CSearchDisk* dr = DrSearch();
  // PAVO_MRL_GetDateInfo searches the first partition itself and must give the same count as
  // DR_GetDateInfo on a handle opened on that partition.
  ASSERT_EQ(PAVO_MRL_GetDateInfo(&days), DR_GetDateInfo(dr, &dr_days));
  ASSERT_GT(days.count, 0);
  // DayKey is the day's midnight in UNIX seconds plus one: kT0 rounded down to a multiple of
  // 86400, then 1 added.
  EXPECT_EQ(Items(days)[0].DayKey, uint32_t(kT0 / 86400 * 86400 + 1));
  PAVO_MRL_FreeDateInfo(&days);
  DR_FreeDateInfo(&dr_days);
  DR_Search_Quit(dr);

  // The window runs from 100 s before kT0 to 1000 s after it.
  const SearchCond cond{0, uint32_t(kT0 - 100), uint32_t(kT0 + 1000), -1};
  const struct {
    int32_t check;
    const char* password;
    bool locked;
  } cases[] = {{0, nullptr, false}, {1, kCipher, false}, {1, "wrong", true}, {1, nullptr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password ? c.password : "(none)");
    CSearchDisk* h = DrSearch();
    if (c.check == 1) DR_SearchCheckEncrypt(h, c.password);
    DR_RecordList expected, got;
    const int32_t n = DR_Search(h, &cond, &expected);
    // PAVO_MRL_Search takes the check flag and password itself and must match DR_Search on a
    // handle checked the same way.
    EXPECT_EQ(PAVO_MRL_Search(&cond, &got, c.check, c.password), n);
    EXPECT_TRUE(SameRecords(Items(got), Items(expected)));
    bool has_locked = false;
    for (const RecordItem_t& r : Items(got)) has_locked = has_locked || r.Channel == kLockedChannel;
    EXPECT_EQ(has_locked, !c.locked);
    PAVO_MRL_FreeSearch(&got);
    DR_FreeSearch(&expected);
    DR_Search_Quit(h);
  }
}

TEST_F(ClientApi, ARefusedPasswordIsReportedOncePerInit) {
  const RecordItem_t locked = ClientRecord(disk_, 0, kLockedChannel);
  const RecordItem_t open = ClientRecord(disk_, 0, 0);
  PlaybackFile* f = nullptr;
  // Refused is the check's result, whatever the record's channel.
  EXPECT_EQ(PAVO_MRL_OpenFile(&f, &open, "wrong", 0, 1), 1);
  EXPECT_EQ(f, nullptr);
  // Later refused opens open locked: the locked channel's frames fail, the others read.
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &locked, "wrong", 0, 1), 0);
  EXPECT_EQ(ReadAll(f, PAVO_MRL_GetNextFrame).back().code, -1);
  EXPECT_EQ(PAVO_MRL_CloseFile(f), 0);
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &open, "wrong", 0, 1), 0);
  // More than ten reads show that a channel which is not locked still plays after a refusal.
  EXPECT_GT(ReadAll(f, PAVO_MRL_GetNextFrame).size(), 10u);
  PAVO_MRL_CloseFile(f);
  // End and SeekEnd leave the report alone; Init clears it.
  EXPECT_EQ(PAVO_MRL_End(), 0);
  EXPECT_EQ(PAVO_MRL_SeekEnd(), 0);
  // A refusal after End and SeekEnd still opens with 0, so those calls did not clear the report.
  EXPECT_EQ(PAVO_MRL_OpenFile(&f, &locked, "wrong", 0, 1), 0);
  PAVO_MRL_CloseFile(f);
  EXPECT_EQ(PAVO_MRL_Init(), 0);
  f = nullptr;
  // After Init the first refusal is reported as 1 again.
  EXPECT_EQ(PAVO_MRL_OpenFile(&f, &locked, "wrong", 0, 1), 1);
  EXPECT_EQ(f, nullptr);
  // Without a password the default one is offered: the setting when given, else the
  // built-in text of one character, which this disk refuses.
  EXPECT_EQ(PAVO_MRL_OpenFile(&f, &locked, nullptr, 0, 1), 0);
  EXPECT_EQ(ReadAll(f, PAVO_MRL_GetNextFrame).back().code, -1);
  PAVO_MRL_CloseFile(f);
  PAVO_MRL_Init();
  // After Init the built-in default password is refused and reported once more.
  EXPECT_EQ(PAVO_MRL_OpenFile(&f, &locked, nullptr, 0, 1), 1);
  setenv("TREVASK_DEFAULT_PASSWORD", kCipher, 1);
  // The variable is removed right after the open, so it is read when the file opens; with it equal
  // to kCipher the locked record reads through to its end (1).
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &locked, nullptr, 0, 1), 0);
  unsetenv("TREVASK_DEFAULT_PASSWORD");
  EXPECT_EQ(ReadAll(f, PAVO_MRL_GetNextFrame).back().code, 1);
  PAVO_MRL_CloseFile(f);
  // The right password, and no check at all.
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &locked, kCipher, 0, 1), 0);
  EXPECT_EQ(ReadAll(f, PAVO_MRL_GetNextFrame).back().code, 1);
  PAVO_MRL_CloseFile(f);
  // With check 0 no password is tested, and the locked channel still fails when read: only an
  // accepted password unlocks it.
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &locked, nullptr, 0, 0), 0);
  EXPECT_EQ(ReadAll(f, PAVO_MRL_GetNextFrame).back().code, -1);
  PAVO_MRL_CloseFile(f);
}

// Eight threads released at once each open the locked record with a wrong password. In each of
// three rounds after Init exactly one must get 1 and the other seven 0, so the single report per
// Init has to hold under concurrent opens.
TEST_F(ClientApi, OfRefusedOpensRacingAfterInitExactlyOneReports) {
  const RecordItem_t locked = ClientRecord(disk_, 0, kLockedChannel);
  constexpr int kThreads = 8;
  for (int round = 0; round < 3; ++round) {
    PAVO_MRL_Init();
    std::atomic<int> go{0};
    int32_t codes[kThreads];
    PlaybackFile* files[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        while (go.load() == 0) std::this_thread::yield();
        codes[i] = PAVO_MRL_OpenFile(&files[i], &locked, "wrong", 0, 1);
      });
    }
    go.store(1);
    for (auto& t : threads) t.join();
    int reported = 0, opened = 0;
    for (int i = 0; i < kThreads; ++i) {
      reported += codes[i] == 1;
      opened += codes[i] == 0;
      // Only the threads that got 0 hold a file; the reported one left its slot null.
      if (files[i]) PAVO_MRL_CloseFile(files[i]);
    }
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(opened, kThreads - 1);
  }
}

TEST_F(ClientApi, FrameKindsFollowTypeAndChannel) {
  // Channel 0: pictures and sound, GPS, G-sensor, sub-kind 2 and type-6 frames as side data,
  // the event skipped. Channel 2: info frames skipped, the type-6 frame kept.
  const struct {
    uint32_t channel;
    std::vector<uint32_t> side_lengths;  // in order
    size_t pictures;
  } cases[] = {{0, {32, 28, 8, 5}, kChannel0Pictures}, {2, {5}, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    const RecordItem_t record = ClientRecord(disk_, 0, c.channel);
    PlaybackFile* f = nullptr;
    ASSERT_EQ(PAVO_MRL_OpenFile(&f, &record, kCipher, 0, 1), 0);
    const std::vector<Read> reads = ReadAll(f, PAVO_MRL_GetNextFrame);
    PAVO_MRL_CloseFile(f);
    ASSERT_EQ(reads.back().code, 1);
    size_t pictures = 0, keys = 0, audio = 0;
    std::vector<uint32_t> side;
    int64_t last_ms = 0;
    // The last read holds the end code rather than a frame, so it is left out of the counts.
    for (size_t i = 0; i + 1 < reads.size(); ++i) {
      const PlaybackFrame& fr = reads[i].frame;
      EXPECT_EQ(reads[i].payload.size(), fr.Length);
      // Timestamps must never decrease through the read.
      EXPECT_GE(fr.Timestamp, last_ms);
      last_ms = fr.Timestamp;
      switch (fr.Kind) {
        case PAVO_KEY_VIDEO: ++keys; ++pictures; break;
        case PAVO_VIDEO: ++pictures; break;
        case PAVO_AUDIO: ++audio; break;
        case PAVO_SIDE_DATA: side.push_back(fr.Length); break;
        default: ADD_FAILURE() << "kind " << fr.Kind;
      }
    }
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(keys, c.channel == 0 ? 2u : 1u);
    EXPECT_EQ(audio, 20u);
    EXPECT_EQ(side, c.side_lengths);
    // Milliseconds of the first picture.
    EXPECT_EQ(reads[0].frame.Timestamp, kT0 * 1000 + (c.channel == 0 ? 0 : 20));
  }
}

TEST_F(ClientApi, KeyFrameStepsAndSeeks) {
  const RecordItem_t record = ClientRecord(disk_, 0, 0);
  PlaybackFile* f = nullptr;
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &record, kCipher, 0, 1), 0);
  // Pictures 0 and 25 are channel 0's key frames in block 0 (at 0 and 2.5 s).
  const int64_t key1_ms = kT0 * 1000 + 2500;
  // From the opening position the first step returns the key frame at 2.5 s, not the one at 0, and
  // the second step ends with 1.
  std::vector<Read> steps = ReadAll(f, PAVO_MRL_GetNextIFrame);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].frame.Kind, uint32_t(PAVO_KEY_VIDEO));
  EXPECT_EQ(steps[0].frame.Timestamp, key1_ms);
  EXPECT_EQ(steps[1].code, 1);
  EXPECT_EQ(PAVO_MRL_SeekBegin(f), 0);
  // Stepping back from the start may yield the key frame at 0 or the one at 2.5 s before it ends;
  // the loop accepts either and requires the end code to be 1.
  for (const Read& r : ReadAll(f, PAVO_MRL_GetPrevIFrame)) {
    if (r.code != 0) {
      EXPECT_EQ(r.code, 1);
      break;
    }
    EXPECT_EQ(r.frame.Kind, uint32_t(PAVO_KEY_VIDEO));
    EXPECT_TRUE(r.frame.Timestamp == kT0 * 1000 || r.frame.Timestamp == key1_ms) << r.frame.Timestamp;
  }
  // A seek into second 2 lands on the key frame in or after it; SeekBegin goes back to the first.
  EXPECT_EQ(PAVO_MRL_SeekIFrame(f, (kT0 + 2) * 1000000 + 100), 0);
  std::vector<Read> after = ReadAll(f, PAVO_MRL_GetNextFrame);
  ASSERT_GT(after.size(), 1u);
  EXPECT_EQ(after[0].frame.Kind, uint32_t(PAVO_KEY_VIDEO));
  EXPECT_EQ(after[0].frame.Timestamp, key1_ms);
  EXPECT_EQ(PAVO_MRL_SeekBegin(f), 0);
  after = ReadAll(f, PAVO_MRL_GetNextFrame);
  EXPECT_EQ(after[0].frame.Timestamp, kT0 * 1000);
  PAVO_MRL_CloseFile(f);

  // A block without index reads from its start but cannot seek by time.
  const RecordItem_t no_index = ClientRecord(disk_, 2, 0);
  EXPECT_EQ(no_index.Flag, 1u);
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &no_index, kCipher, 0, 1), 0);
  // A record with Flag 1 has no index: seeking by time fails with -1, while SeekBegin and plain
  // reads still work from the block's start.
  EXPECT_EQ(PAVO_MRL_SeekIFrame(f, (kNoIndexT0 + 1) * 1000000), -1);
  EXPECT_EQ(PAVO_MRL_SeekBegin(f), 0);
  after = ReadAll(f, PAVO_MRL_GetNextFrame);
  EXPECT_EQ(after[0].frame.Timestamp, kNoIndexT0 * 1000);
  EXPECT_EQ(after[0].frame.Kind, uint32_t(PAVO_KEY_VIDEO));
  PAVO_MRL_CloseFile(f);
}

// File information over blocks whose heads differ: resolution codes, vehicle texts of
// every length, and record times given by the caller (long durations, dates after 2038).
TEST(ClientFileInfo, FieldsFromTheBlockHeadAndTheRecord) {
  qortest::ScratchDir dir("client_info");
  // Thirty-two 'I's fill the vehicle-ID field, so ReadFileInfo has to stop at 11 bytes without
  // finding a terminator on disk.
  const std::string id32(32, 'I');  // fills its field: no terminator on disk
  // Worked durations: 1700090061 - 1700000000 = 90061 s, which is 25 h 1 min 1 s; 86400 * 2 + 59
  // is 48 h 0 min 59 s; an end before the start (2147483000 < 2147483648) gives zero. Dates come
  // from the caller's start time.
  const struct {
    uint8_t resolution;
    uint32_t width, height;  // 0xABABABAB: left as the caller set them
    std::string id, num;
    const char* names_id;    // the 11 bytes at 0
    const char* names_num;   // the 15 bytes at 16
    uint32_t start, end;
    uint32_t hours, minutes, seconds;
    uint32_t year, month, day, hour;
  } cases[] = {
      {0, 704, 576, "VIN-123", "AB-12", "VIN-123\0\0\0\0", "AB-12\0\0\0\0\0\0\0\0\0\0", 1700000000, 1700000061, 0, 1, 1,
       2023, 11, 14, 22},
      {1, 704, 288, "VIN-4567890", "NUM-45678901234", "VIN-4567890", "NUM-45678901234", 1700000000, 1700090061, 25, 1, 1,
       2023, 11, 14, 22},
      {2, 352, 288, id32, "NUMBER-LONGER-THAN-16", "IIIIIIIIIII", "NUMBER-LONGER-T", 4102444800u, 4102444800u + 3600 * 50,
       50, 0, 0, 2100, 1, 1, 0},
      {3, 0xABABABAB, 0xABABABAB, "", "", "\0\0\0\0\0\0\0\0\0\0\0", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 2147483648u,
       2147483000u, 0, 0, 0, 2038, 1, 19, 3},
      {4, 1280, 720, "a", "b", "a\0\0\0\0\0\0\0\0\0\0", "b\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 0, 86400 * 2 + 59, 48, 0, 59, 1970,
       1, 1, 0},
      {5, 1920, 1080, "x", "y", "x\0\0\0\0\0\0\0\0\0\0", "y\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 1700000000, 1700000000, 0, 0, 0,
       2023, 11, 14, 22},
      {6, 0xABABABAB, 0xABABABAB, "x", "y", "x\0\0\0\0\0\0\0\0\0\0", "y\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 1700000000,
       1700000000, 0, 0, 0, 2023, 11, 14, 22},
  };
  PartPlan part;
  // The image gets one block per case, in the order of the table.
  part.blk_count = uint32_t(sizeof cases / sizeof cases[0]);
  std::vector<BlockPlan> blocks;
  for (size_t i = 0; i < part.blk_count; ++i) {
    BlockPlan b;
    b.rec_time = uint32_t(1600000000 + i * 100);
    b.rec_seq = uint32_t(i + 1);
    b.vehicle_id = cases[i].id;
    b.vehicle_num = cases[i].num;
    b.prop[0].resolution = cases[i].resolution;
    // vtype i % 4 makes blocks 1, 3 and 5 video; bit_width alternates so both sample widths are
    // covered.
    b.prop[0].vtype = uint8_t(i % 4);  // 1 and 3 are video
    b.prop[0].frame_rate = uint8_t(10 + i);
    b.prop[0].atype = uint8_t(i);
    b.prop[0].bit_width = uint32_t(i % 2);
    for (int s = 0; s < 4; ++s) b.frames.push_back(trevask_test::MakeFrame(1600000000 + int64_t(i) * 100 + s, 1, 0, 64));
    blocks.push_back(b);
  }
  const std::string img = dir.File("part.img");
  ASSERT_TRUE(trevask_test::WriteTableDisk(img, kPartOffset, part, blocks));
  DriveZero drive(img);
  for (size_t i = 0; i < part.blk_count; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    RecordItem_t r{};
    // The block index sits in bits 16 and up of UnitId, and the start and end times come from the
    // case rather than the disk, so the date and duration in info follow the caller's record.
    r.UnitId = uint32_t(i) << 16;
    r.StartTime = c.start;
    r.EndTime = c.end;
    PlaybackFile* f = nullptr;
    ASSERT_EQ(PAVO_MRL_OpenFile(&f, &r, nullptr, 0, 0), 0);
    PlaybackFileInfo info;
    // The 0xAB fill shows which fields ReadFileInfo leaves alone: Width, Height and Reserved stay
    // filled for resolution codes 3 and 6.
    std::memset(&info, 0xAB, sizeof info);
    char names[32];
    std::memset(names, 0xCD, sizeof names);
    ASSERT_EQ(PAVO_MRL_ReadFileInfo(f, &info, names), 0);
    EXPECT_EQ(info.Year, c.year);
    EXPECT_EQ(info.Month, c.month);
    EXPECT_EQ(info.Day, c.day);
    EXPECT_EQ(info.Hour, c.hour);
    EXPECT_EQ(info.DurationHours, c.hours);
    EXPECT_EQ(info.DurationMinutes, c.minutes);
    EXPECT_EQ(info.DurationSeconds, c.seconds);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.Reserved, c.width == 0xABABABAB ? 0xABABABABu : 0u);
    EXPECT_EQ(info.Video, (i % 4 == 1 || i % 4 == 3) ? 1u : 0u);
    EXPECT_EQ(info.FrameRate, 10 + i);
    EXPECT_EQ(info.AudioType, i);
    // SampleRate is 8000 in every case, and BitsPerSample is 16 when bit_width is 1, else 8.
    EXPECT_EQ(info.SampleRate, 8000u);
    EXPECT_EQ(info.BitsPerSample, i % 2 ? 16 : 8);
    EXPECT_EQ(0, std::memcmp(names, c.names_id, 11));
    EXPECT_EQ(0, std::memcmp(names + 16, c.names_num, 15));
    // Bytes 11 to 15 and byte 31 keep the 0xCD fill, because only 11 and 15 bytes are written,
    // with no terminator added.
    for (int b : {11, 12, 13, 14, 15, 31}) EXPECT_EQ(uint8_t(names[b]), 0xCD) << b;
    PAVO_MRL_CloseFile(f);
  }
  // A record of a channel the block did not record opens, but has no information.
  RecordItem_t unrecorded{};
  // Block 1 with channel 5 placed from bit 9; the block was planned with channel 0's properties
  // only.
  unrecorded.UnitId = (1u << 16) | (5u << 9);
  unrecorded.Channel = 5;
  PlaybackFile* f = nullptr;
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &unrecorded, nullptr, 0, 0), 0);
  PlaybackFileInfo info;
  std::memset(&info, 0xAB, sizeof info);
  char names[32] = {};
  // The open succeeds, but reading the information fails with -1 and leaves info unwritten.
  EXPECT_EQ(PAVO_MRL_ReadFileInfo(f, &info, names), -1);
  EXPECT_EQ(info.Year, 0xABABABABu);
  PAVO_MRL_CloseFile(f);
}

TEST(ClientNoPartition, CallsThatNeedOneFail) {
  qortest::ScratchDir dir("client_none");
  // Drive 0 holds no partition table, only a foreign head.
  const std::string foreign = dir.File("foreign.img");
  PartPlan other;
  // A head with a different format flag and no partition table gives drive 0 no recorder
  // partition, so search init, open, days and search all fail.
  other.format_flag = 0xAA55AA55u;
  other.blk_count = 1;
  ASSERT_TRUE(trevask_test::WriteImageFile(foreign, other, {}));
  const RecordItem_t record{};
  {
    DriveZero drive(foreign);
    EXPECT_EQ(COMM_InitSearch(), nullptr);
    // Marker pointers are never dereferenced; they only show that the out slot was not written.
    PlaybackFile* f = reinterpret_cast<PlaybackFile*>(0x1);
    EXPECT_EQ(PAVO_MRL_OpenFile(&f, &record, nullptr, 0, 0), -1);
    EXPECT_EQ(f, reinterpret_cast<PlaybackFile*>(0x1));
    DR_DateList days;
    DR_RecordList records;
    const SearchCond cond{0, 0, 0xFFFFFFFFu, -1};
    EXPECT_EQ(PAVO_MRL_GetDateInfo(&days), -1);
    EXPECT_EQ(PAVO_MRL_Search(&cond, &records, 0, nullptr), -1);
  }
  // A recorder partition without any recording: empty answers, arrays not stored.
  const std::string empty = dir.File("empty.img");
  PartPlan part;
  // An empty recorder partition answers with counts of 0 and leaves the out pointers unchanged,
  // since no arrays are handed back.
  ASSERT_TRUE(trevask_test::WriteTableDisk(empty, kPartOffset, part, {}));
  DriveZero drive(empty);
  CSearchDisk* h = COMM_InitSearch();
  ASSERT_NE(h, nullptr);
  UnitItem_t* units = reinterpret_cast<UnitItem_t*>(0x2);
  RecordItem_t* records_array = reinterpret_cast<RecordItem_t*>(0x3);
  EXPECT_EQ(COMM_GetUnitList(h, &units), 0);
  EXPECT_EQ(COMM_SearchUnitRecList(h, 0, &records_array), 0);
  EXPECT_EQ(units, reinterpret_cast<UnitItem_t*>(0x2));
  EXPECT_EQ(records_array, reinterpret_cast<RecordItem_t*>(0x3));
  COMM_QuitSearch(h);
  DR_DateList days;
  DR_RecordList records;
  const SearchCond cond{0, 0, 0xFFFFFFFFu, -1};
  EXPECT_EQ(PAVO_MRL_GetDateInfo(&days), 0);
  EXPECT_EQ(PAVO_MRL_Search(&cond, &records, 0, nullptr), 0);
}

// Every null handle, slot or condition is refused with -1 and nothing is written; every release of
// nothing returns 0.
TEST(ClientArguments, MissingArgumentsGiveMinusOneAndWriteNothing) {
  // The handle is never valid, so each call has to refuse on its null slot before using the
  // handle.
  CSearchDisk* h = reinterpret_cast<CSearchDisk*>(0x10);
  UnitItem_t* units = nullptr;
  RecordItem_t* records = nullptr;
  EXPECT_EQ(COMM_GetUnitList(nullptr, &units), -1);
  EXPECT_EQ(COMM_GetUnitList(h, nullptr), -1);
  EXPECT_EQ(COMM_SearchUnitRecList(nullptr, 0, &records), -1);
  EXPECT_EQ(COMM_SearchUnitRecList(h, 0, nullptr), -1);
  EXPECT_EQ(units, nullptr);
  EXPECT_EQ(records, nullptr);
  PlaybackFile* f = nullptr;
  const RecordItem_t record{};
  EXPECT_EQ(PAVO_MRL_OpenFile(nullptr, &record, nullptr, 0, 0), -1);
  EXPECT_EQ(PAVO_MRL_OpenFile(&f, nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(PAVO_MRL_CloseFile(nullptr), -1);
  PlaybackFileInfo info;
  char names[32];
  EXPECT_EQ(PAVO_MRL_ReadFileInfo(nullptr, &info, names), -1);
  EXPECT_EQ(PAVO_MRL_SeekBegin(nullptr), -1);
  EXPECT_EQ(PAVO_MRL_SeekIFrame(nullptr, 0), -1);
  unsigned char* payload = nullptr;
  PlaybackFrame frame;
  for (auto call : {PAVO_MRL_GetNextFrame, PAVO_MRL_GetNextIFrame, PAVO_MRL_GetPrevIFrame}) {
    EXPECT_EQ(call(nullptr, &payload, &frame), -1);
    EXPECT_EQ(payload, nullptr);
  }
  // Freeing a slot that points to nothing returns 0.
  EXPECT_EQ(PAVO_MRL_FreeFrame(&payload), 0);  // a slot pointing to none
  const SearchCond cond{0, 0, 1, -1};
  DR_RecordList list;
  EXPECT_EQ(PAVO_MRL_GetDateInfo(nullptr), -1);
  EXPECT_EQ(PAVO_MRL_Search(nullptr, &list, 0, nullptr), -1);
  EXPECT_EQ(PAVO_MRL_Search(&cond, nullptr, 0, nullptr), -1);
  // Kept from the interface: releasing none is 0, as DR_FreeFrame answers.
  EXPECT_EQ(DR_FreeFrame(nullptr), 0);
  EXPECT_EQ(PAVO_MRL_FreeFrame(nullptr), 0);
  EXPECT_EQ(COMM_QuitSearch(nullptr), 0);
  EXPECT_EQ(COMM_FreeUnitList(nullptr), 0);
  EXPECT_EQ(COMM_FreeUnitRecList(nullptr), 0);
  EXPECT_EQ(PAVO_MRL_FreeSearch(nullptr), 0);
  EXPECT_EQ(PAVO_MRL_FreeDateInfo(nullptr), 0);
}

// With a missing frame record or slot on an open file, nothing is read or written.
TEST_F(ClientApi, MissingFrameArgumentsOnAnOpenFile) {
  const RecordItem_t record = ClientRecord(disk_, 0, 0);
  PlaybackFile* f = nullptr;
  ASSERT_EQ(PAVO_MRL_OpenFile(&f, &record, kCipher, 0, 1), 0);
  unsigned char* payload = nullptr;
  PlaybackFrame frame;
  // The 0xEE fill shows that none of the refused calls wrote any frame field.
  std::memset(&frame, 0xEE, sizeof frame);
  for (auto call : {PAVO_MRL_GetNextFrame, PAVO_MRL_GetNextIFrame, PAVO_MRL_GetPrevIFrame}) {
    EXPECT_EQ(call(f, nullptr, &frame), -1);
    EXPECT_EQ(call(f, &payload, nullptr), -1);
    EXPECT_EQ(payload, nullptr);
  }
  EXPECT_EQ(frame.Length, 0xEEEEEEEEu);
  PlaybackFileInfo info;
  char names[32];
  EXPECT_EQ(PAVO_MRL_ReadFileInfo(f, nullptr, names), -1);
  EXPECT_EQ(PAVO_MRL_ReadFileInfo(f, &info, nullptr), -1);
  // The first frame is still the record's first.
  const std::vector<Read> reads = ReadAll(f, PAVO_MRL_GetNextFrame);
  EXPECT_EQ(reads[0].frame.Timestamp, kT0 * 1000);
  PAVO_MRL_CloseFile(f);
}

TEST(ClientExports, NamesAndTheFunctionsTheyShare) {
  ASSERT_NE(reinterpret_cast<void*>(&PAVO_MRL_Init), nullptr);
  // RTLD_NOLOAD only returns a handle if the library is already loaded, which the use of
  // PAVO_MRL_Init's address above ensures.
  void* lib = dlopen("libTrevask.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << dlerror();
  const char* names[] = {
      "COMM_InitSearch",      "COMM_QuitSearch",       "COMM_GetUnitList",      "COMM_SearchUnitRecList",
      "COMM_FreeUnitList",    "COMM_FreeUnitRecList",  "PAVO_MRL_Init",         "PAVO_MRL_End",
      "PAVO_MRL_SeekEnd",     "PAVO_MRL_OpenFile",     "PAVO_MRL_CloseFile",    "PAVO_MRL_ReadFileInfo",
      "PAVO_MRL_SeekBegin",   "PAVO_MRL_SeekIFrame",   "PAVO_MRL_GetNextFrame", "PAVO_MRL_GetNextIFrame",
      "PAVO_MRL_GetPrevIFrame", "PAVO_MRL_FreeFrame",  "PAVO_MRL_GetDateInfo",  "PAVO_MRL_Search",
      "PAVO_MRL_FreeSearch",  "PAVO_MRL_FreeDateInfo",
  };
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Paired names must resolve to one address: the two COMM_ release calls, End and SeekEnd, and
  // the PAVO_MRL_ list releases with their DR_ counterparts.
  EXPECT_EQ(dlsym(lib, "COMM_FreeUnitList"), dlsym(lib, "COMM_FreeUnitRecList"));
  EXPECT_EQ(dlsym(lib, "PAVO_MRL_End"), dlsym(lib, "PAVO_MRL_SeekEnd"));
  EXPECT_EQ(dlsym(lib, "PAVO_MRL_FreeSearch"), dlsym(lib, "DR_FreeSearch"));
  EXPECT_EQ(dlsym(lib, "PAVO_MRL_FreeDateInfo"), dlsym(lib, "DR_FreeDateInfo"));
  dlclose(lib);
}

}  // namespace
