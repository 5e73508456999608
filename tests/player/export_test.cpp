// The export worker over the video disk image: four channels give four ASF files of one
// start number that ffprobe reads and the folder scan puts back together, frames equal to
// the disk's; a plain copy is byte for byte; stops, locked channels, bad destinations and a
// full file system each end as they should and keep what was written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/utility.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "media_engine/RFile/FileAsf.h"
#include "player/disk/DiskSearch.h"
#include "player/download/FileExportMG.h"
#include "player/mainframe/MainFrame.h"
#include "player/search/FolderScan.h"
#include "player/search/RecordList.h"
#include "platform/time_convert.h"
#include "tests/media_engine/rfile/read_all.h"
#include "tests/player/disk_fixture.h"
#include "tests/player/video_disk_suite.h"
#include "tests/player/qt_test_env.h"
#include "tests/support/test_support.h"

namespace {

using namespace playerdisk;

// The messages a run posts, in order.
class RunLog : public QObject {
 public:
  struct Msg {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
  };
  // Events other than the message event go to QObject, so the log records only posted messages, in
  // the order they arrive.
  bool event(QEvent* e) override {
    if (e->type() != uikit::MessageEvent::EventType()) return QObject::event(e);
    auto* m = static_cast<uikit::MessageEvent*>(e);
    msgs.push_back({m->message(), uintptr_t(m->wparam()), intptr_t(m->lparam())});
    return true;
  }
  // The run counts as over once any WM_DOWNLOAD_DONE has been logged, wherever it sits in the
  // list.
  bool Done() const {
    for (const Msg& m : msgs)
      if (m.message == WM_DOWNLOAD_DONE) return true;
    return false;
  }
  // Scans from the back, so the most recent message of that kind wins; with none it returns {0, 0,
  // -1}, whose message 0 matches no expected value.
  Msg Last(uint32_t message) const {
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
      if (it->message == message) return *it;
    return {0, 0, -1};
  }
  // Maps each job key to its outcome; a later end for the same key replaces an earlier one.
  std::map<int32_t, ExportOutcome> JobEnds() const {
    std::map<int32_t, ExportOutcome> out;
    for (const Msg& m : msgs)
      if (m.message == WM_DOWNLOAD_JOB_END) out[int32_t(uint32_t(m.wparam))] = ExportOutcome(m.lparam);
    return out;
  }
  std::vector<Msg> msgs;
};

// A file that cannot be opened yields an empty string rather than an error.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

QStringList Files(const std::string& folder) {
  // Hidden entries are listed too and names are sorted, so the result can be compared with an
  // ordered QStringList, .part leftovers included.
  QStringList names = QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  return names;
}

// A disk frame as the ASF file should give it back.
struct Frame {
  int32_t kind;
  std::vector<uint8_t> payload;
  // Frames are equal when kind and payload match; nothing else is compared.
  bool operator==(const Frame& o) const { return kind == o.kind && payload == o.payload; }
};

// The record's frames from its first key frame, read straight from the disk.
std::vector<Frame> DiskFrames(const std::string& block_path, uint32_t channel) {
  BlockPath_t p;
  // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(ParseBlockPath(block_path.c_str(), &p, nullptr));
  char device[kBlockPathDeviceSize];
  BlockPathDevice(p, device);
  CSearchDisk* search = DR_Search_Init(device, p.part_offset, p.part_length);
  DR_RecordList records;
  DR_SearchUnit(search, p.block, &records, nullptr);
  // Zero-initialised, so a block with no matching record still gives a defined record to read.
  RecordItem_t record{};
  for (auto* n = records.head; n; n = n->next)
    if (n->item.Channel == channel && BlockPathMatches(p, n->item.StartTime, n->item.EndTime)) record = n->item;
  DR_FreeSearch(&records);
  DR_Search_Quit(search);
  CReadDisk* read = DR_Read_Init(device, p.part_offset, p.part_length);
  ReadSession* session = DR_StartRead(read, 0, &record);
  std::vector<Frame> frames;
  FrameInfo_t f;
  unsigned char* payload = nullptr;
  bool key = false;
  // Reading continues until DR_ReadFrame returns nonzero; each payload is released before the next
  // read.
  while (DR_ReadFrame(read, session, &f, &payload) == 0) {
    // Latches on the first frame of type 1; everything before it, and any zero-length frame, is
    // skipped, as the exported file starts at a key frame.
    key = key || f.FrameType == 1;
    if (key && f.Length > 0) {
      // Type 1 is a key video frame, other types below 3 are video, 3 is audio, and anything above
      // is side data.
      const int32_t kind = f.FrameType == 1 ? kPacketKeyVideo
                           : f.FrameType < 3 ? kPacketVideo
                           : f.FrameType == 3 ? kPacketAudio
                                              : kPacketSideData;
      frames.push_back({kind, std::vector<uint8_t>(payload, payload + f.Length)});
    }
    DR_FreeFrame(&payload);
    // Reset after each release, so the call after the loop only releases a payload left by the
    // read that ended the loop.
    payload = nullptr;
  }
  DR_FreeFrame(&payload);
  DR_StopRead(read, session);
  DR_Read_Quit(read);
  return frames;
}

std::vector<Frame> AsfFrames(const std::string& path) {
  CFileAsf asf;
  std::vector<Frame> frames;
  // An unopenable file gives no frames, so the comparison with the disk fails instead of the test
  // crashing.
  if (asf.Open(path.c_str(), nullptr, 0, 0) != 0) return frames;
  for (const qortest::Got& g : qortest::ReadAll(&asf)) frames.push_back({g.kind, g.payload});
  return frames;
}

class ExportTest : public VideoDiskSuite {
 protected:
  void SetUp() override {
    VideoDiskSuite::SetUp();
    // Each test gets a fresh scratch folder; the trailing slash lets file names be appended
    // directly.
    out_ = std::make_unique<qortest::ScratchDir>("export-out");
    folder_ = out_->path() + "/";
  }

  // Runs the jobs (channel, path) into the folder; the run's messages.
  void Run(FileExportMG* exporter, const VideoItem_t& entry, const std::vector<int32_t>& keys,
           const std::string& folder, const std::vector<PwdItem_t>& passwords = {}) {
    // All posted messages go to log_, which the helpers above read after the run.
    exporter->SetWindow(&log_);
    exporter->SetOutputFolder(folder);
    exporter->SetVideoItem(entry);
    // The lambda copies the passwords, so the source stays valid after this call returns.
    exporter->SetPasswordSource([passwords] { return passwords; });
    // Every job reads the same block path, the entry's first; only the channel key differs.
    for (int32_t key : keys) exporter->AddJob(key, entry.paths[0]);
    ASSERT_TRUE(exporter->Start());
    // Waits up to 60 seconds for the end message, then for IsRunning to turn false, so later
    // checks see a finished worker.
    ASSERT_TRUE(qttest::WaitFor([&] { return log_.Done(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(qttest::WaitFor([&] { return !exporter->IsRunning(); }));
  }

  std::unique_ptr<qortest::ScratchDir> out_;
  std::string folder_;
  RunLog log_;
};

TEST_F(ExportTest, FourChannelsGiveFourFilesTheScanPutsBackTogether) {
  const std::string sha = Sha256(video_->path);
  const VideoItem_t entry = Entry(FourChannels());
  FileExportMG exporter;
  Run(&exporter, entry, {0, 1, 2, 3}, folder_);
  // The end message carries the overall percent in wparam and the run's outcome in lparam.
  EXPECT_EQ(log_.Last(WM_DOWNLOAD_DONE).wparam, 100u);
  EXPECT_EQ(ExportOutcome(log_.Last(WM_DOWNLOAD_DONE).lparam), ExportOutcome::kSucceeded);
  const std::string start = std::to_string(kDay2);
  EXPECT_EQ(Files(folder_), QStringList({QString::fromStdString(start + "_0.asf"), QString::fromStdString(start + "_1.asf"),
                                         QString::fromStdString(start + "_2.asf"), QString::fromStdString(start + "_3.asf")}));
  // The stream arg names the failing channel key in the message.
  for (const auto& end : log_.JobEnds()) EXPECT_EQ(end.second, ExportOutcome::kSucceeded) << end.first;
  // Percents only rise and stay within 0..100.
  uintptr_t last = 0;
  for (const RunLog::Msg& m : log_.msgs) {
    if (m.message != WM_DOWNLOAD_PROGRESS) continue;
    EXPECT_LE(m.wparam, 100u);
    EXPECT_GE(m.wparam, last);
    last = m.wparam;
  }

  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const std::string file = folder_ + start + "_" + std::to_string(c) + ".asf";
    std::string out, err;
    ASSERT_EQ(qortest::RunCapture("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + file +
                                      "' 2>&1",
                                  &out),
              0);
    // The csv line lists codec_name then codec_type, so "h264,video" means an H.264 video stream.
    EXPECT_NE(out.find("h264,video"), std::string::npos) << out;
    // "rror" matches both "error" and "Error" in ffprobe's output.
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    // With 2>&1 placed before >/dev/null, only stderr reaches the capture, so any diagnostic text
    // makes err non-empty.
    ASSERT_EQ(qortest::RunCapture("ffprobe -v error -show_format '" + file + "' 2>&1 >/dev/null", &err), 0);
    EXPECT_TRUE(err.empty()) << err;
    const std::vector<Frame> disk = DiskFrames(entry.paths[0], uint32_t(c));
    const std::vector<Frame> back = AsfFrames(file);
    // Written as 250u - 1 so that GT means at least 250 frames on the disk.
    ASSERT_GT(disk.size(), 250u - 1);
    EXPECT_TRUE(back == disk) << back.size() << " frames read back, " << disk.size() << " on the disk";
  }

  // The folder scan finds one recording of four channels, starting when the disk's did.
  std::vector<SearchFile_t> items;
  ASSERT_TRUE(SearchFolder(folder_, false, &items, nullptr));
  SYSTEMTIME now{};
  // The zero SYSTEMTIME serves as "now" for building the entries.
  RecordListResult list = BuildEntries(&items, false, now, &CMainFrame::ReadEntryInfo);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].channelCount, 4);
  uint64_t seconds = 0;
  // Converts the entry's start back to Unix seconds so it can be compared with kDay2.
  SystemTimeToUnix(list.entries[0].start, &seconds);
  EXPECT_EQ(seconds, kDay2);
  EXPECT_GE(list.entries[0].durationSec, 9);
  // The checksum taken before the run must match, so exporting leaves the disk image unchanged.
  EXPECT_EQ(Sha256(video_->path), sha) << "the disk is only read";
}

TEST_F(ExportTest, HevcOfBothVideoTypesIsWrittenAsH265) {
  qortest::ScratchDir dir("hevc-disk");
  DiskImage hevc;
  ASSERT_TRUE(MakeHevcDisk(dir.File("hevc.img"), &hevc)) << "media fixtures missing";
  Drives drives({hevc.path});
  const VideoItem_t entry = EntryOf(0, hevc, 0, HevcChannels());
  FileExportMG exporter;
  Run(&exporter, entry, {0, 1}, folder_);
  EXPECT_EQ(ExportOutcome(log_.Last(WM_DOWNLOAD_DONE).lparam), ExportOutcome::kSucceeded);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    // The HEVC recording starts at kDay2 + 3000, so its files carry that start number.
    const std::string file = folder_ + std::to_string(kDay2 + 3000) + "_" + std::to_string(c) + ".asf";
    std::string out;
    // FFmpeg 5.1 knows no HEVC tag in ASF (its own muxer's "HEVC" included): it reads the
    // file without complaint and shows the tag, the codec stays unnamed.
    ASSERT_EQ(qortest::RunCapture("ffprobe -v error -show_entries stream=codec_type,codec_tag_string -of csv=p=0 '" +
                                      file + "' 2>&1",
                                  &out),
              0);
    // With codec_type then codec_tag_string, the line reads "video,HEVC".
    EXPECT_NE(out.find("video,HEVC"), std::string::npos) << out;
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    const std::vector<Frame> disk = DiskFrames(entry.paths[0], uint32_t(c));
    // The fixture's HEVC record has exactly 75 frames from its first key frame.
    ASSERT_EQ(disk.size(), 75u);
    EXPECT_TRUE(AsfFrames(file) == disk);
  }
}

TEST_F(ExportTest, ARecordingWithoutChannelZeroComesBackToo) {
  FileExportMG exporter;
  Run(&exporter, Entry(WithoutChannelZero()), {1, 2}, folder_);
  const std::string start = std::to_string(kDay2 + 600);
  EXPECT_EQ(Files(folder_), QStringList({QString::fromStdString(start + "_1.asf"), QString::fromStdString(start + "_2.asf")}));
  std::vector<SearchFile_t> items;
  ASSERT_TRUE(SearchFolder(folder_, false, &items, nullptr));
  SYSTEMTIME now{};
  RecordListResult list = BuildEntries(&items, false, now, &CMainFrame::ReadEntryInfo);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].channelIds[0], 1);
  EXPECT_EQ(list.entries[0].channelIds[1], 2);
}

TEST_F(ExportTest, TheJobTakesTheRecordOfItsRecordingNotTheBlocksFirst) {
  const VideoItem_t entry = Entry(SecondOfTwo());
  FileExportMG exporter;
  Run(&exporter, entry, {0}, folder_);
  // The second recording of the block starts at kDay2 + 1260, which names the file.
  const std::string file = folder_ + std::to_string(kDay2 + 1260) + "_0.asf";
  const std::vector<Frame> back = AsfFrames(file);
  ASSERT_FALSE(back.empty());
  EXPECT_TRUE(back == DiskFrames(entry.paths[0], 0));
  // The block's other recording, at kDay2 + 1200, has different frames, so the match above shows
  // the job read its own record.
  EXPECT_FALSE(back == DiskFrames(Entry({2, kDay2 + 1200, kDay2 + 1203, {0}}).paths[0], 0));
}

TEST_F(ExportTest, StoppedInTheSecondOfFourChannels) {
  const VideoItem_t entry = Entry(FourChannels());
  FileExportMG exporter;
  std::atomic<bool> stopped{false};
  // The exchange makes Stop run once, although the observer keeps firing after the stop.
  exporter.SetJobObserver([&](int32_t key, int percent) {
    if (key == 1 && percent >= 40 && !stopped.exchange(true)) exporter.Stop();
  });
  Run(&exporter, entry, {0, 1, 2, 3}, folder_);
  const std::string start = std::to_string(kDay2);
  // The first whole, the second closed with what it had and named (stopped), no more files.
  EXPECT_EQ(Files(folder_), QStringList({QString::fromStdString(start + "_0.asf"), QString::fromStdString(start + "_1.asf")}));
  const auto ends = log_.JobEnds();
  // Jobs that never started are reported as stopped too, so all four keys have an end.
  EXPECT_EQ(ends.at(0), ExportOutcome::kSucceeded);
  EXPECT_EQ(ends.at(1), ExportOutcome::kStopped);
  EXPECT_EQ(ends.at(2), ExportOutcome::kStopped);
  EXPECT_EQ(ends.at(3), ExportOutcome::kStopped);
  const RunLog::Msg done = log_.Last(WM_DOWNLOAD_DONE);
  EXPECT_EQ(ExportOutcome(done.lparam), ExportOutcome::kStopped);
  // Job 0 whole plus 40% of job 1 over four jobs: (100 + 40) / 4 = 35 percent at least; below 50
  // means job 1 did not finish.
  EXPECT_GE(done.wparam, (100u + 40u) / 4);
  EXPECT_LT(done.wparam, 50u);
  const std::vector<Frame> part = AsfFrames(folder_ + start + "_1.asf");
  const std::vector<Frame> whole = DiskFrames(entry.paths[0], 1);
  ASSERT_FALSE(part.empty());
  EXPECT_LT(part.size(), whole.size());
  // The partial file must be a prefix of the disk's frames: same frames, in order, up to the stop.
  EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << "the frames before the stop, as on the disk";
}

TEST_F(ExportTest, FailuresKeepWhatWasWrittenAndSaySo) {
  struct Case {
    const char* what;
    VideoRecording rec;
    size_t part;
    std::vector<PwdItem_t> passwords;
    ExportOutcome outcome;
    QStringList files;
  };
  // Names of the files each case may leave: the locked recording at kDay2 + 2400, the one without
  // a key frame at kDay2 + 1800.
  const std::string locked = std::to_string(kDay2 + 2400) + "_0.asf";
  const std::string no_key = std::to_string(kDay2 + 1800) + "_0.asf";
  // A wrong password alone leaves nothing; with the right one stored next, the export succeeds; a
  // record with no key frame fails and keeps its .part file.
  const std::vector<Case> cases = {
      {"locked, no stored password", Locked(), 1, {Password("wrong")}, ExportOutcome::kLocked, {}},
      {"locked, the stored password opens it", Locked(), 1, {Password("wrong"), Password(kLockedPassword)},
       ExportOutcome::kSucceeded, {QString::fromStdString(locked)}},
      {"a record without a key frame", NoKeyFrame(), 0, {}, ExportOutcome::kFailed,
       {QString::fromStdString(no_key + ".part")}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes into its own folder, so the file list checked belongs to that case alone.
    folder_ = out_->path() + "/case" + std::to_string(n++) + "/";
    QDir().mkpath(QString::fromStdString(folder_));
    // log_ is shared across runs, so old messages are dropped before each one.
    log_.msgs.clear();
    FileExportMG exporter;
    Run(&exporter, Entry(c.rec, c.part), {0}, folder_, c.passwords);
    EXPECT_EQ(log_.JobEnds().at(0), c.outcome);
    EXPECT_EQ(Files(folder_), c.files);
    const ExportOutcome run = ExportOutcome(log_.Last(WM_DOWNLOAD_DONE).lparam);
    EXPECT_EQ(run, c.outcome);
  }
  {
    SCOPED_TRACE("a block path that does not parse");
    log_.msgs.clear();
    VideoItem_t entry = Entry(FourChannels());
    // A block path that does not parse makes the job fail on its own.
    std::snprintf(entry.paths[0], kPathChars, "block\\0000\\x.3521");
    FileExportMG exporter;
    Run(&exporter, entry, {0}, folder_);
    EXPECT_EQ(log_.JobEnds().at(0), ExportOutcome::kFailed);
  }
}

TEST_F(ExportTest, DestinationsThatCannotTakeTheFiles) {
  const VideoItem_t entry = Entry(FourChannels());
  const std::string file = folder_ + "a-file";
  ASSERT_TRUE(qortest::WriteFileBytes(file, {1, 2, 3}));
  const std::string existing = folder_ + std::to_string(kDay2) + "_0.asf";
  // A target already present with bytes {9, 9}, checked at the end to prove it was not
  // overwritten.
  ASSERT_TRUE(qortest::WriteFileBytes(existing, {9, 9}));
  // 240 characters on top of the scratch path push any file inside past 259 bytes.
  const std::string long_folder = folder_ + std::string(240, 'd') + "/";
  QDir().mkpath(QString::fromStdString(long_folder));
  // The writer cannot create its file: a folder stands where it would be.
  const std::string blocked = folder_ + "blocked/";
  // A folder with the .part name the writer would create, so creating the file fails while the
  // folder itself is usable.
  QDir().mkpath(QString::fromStdString(blocked + std::to_string(kDay2) + "_0.asf.part"));
  struct Case {
    const char* what;
    std::string folder;
    ExportOutcome outcome;
  } cases[] = {
      {"missing", folder_ + "missing/", ExportOutcome::kFolderUnusable},
      {"a path through a file", file + "/sub/", ExportOutcome::kFolderUnusable},
      {"the file exists", folder_, ExportOutcome::kTargetExists},
      {"a path over 259 bytes", long_folder, ExportOutcome::kPathTooLong},
      {"the writer refuses its file", blocked, ExportOutcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.msgs.clear();
    FileExportMG exporter;
    Run(&exporter, entry, {0}, c.folder);
    EXPECT_EQ(log_.JobEnds().at(0), c.outcome);
    EXPECT_NE(ExportOutcome(log_.Last(WM_DOWNLOAD_DONE).lparam), ExportOutcome::kSucceeded);
  }
  EXPECT_EQ(Bytes(existing), std::string("\x09\x09")) << "not overwritten";
  // The path-too-long case must refuse before writing anything.
  EXPECT_TRUE(Files(long_folder).isEmpty());
}

// A small file system of its own where the test may mount one.
class SmallFolder {
 public:
  SmallFolder(const std::string& path, const char* options) : path_(path) {
    QDir().mkpath(QString::fromStdString(path));
    // Mounting needs privileges; on failure mounted_ stays false and the caller skips.
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallFolder() {
    // MNT_DETACH unmounts lazily, so the scratch folder can be removed even if something still
    // holds the mount.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // A remount of the same tmpfs read-only, without unmounting it.
  bool MakeReadOnly() { return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(ExportTest, AFullOrReadOnlyFileSystem) {
  const VideoItem_t entry = Entry(FourChannels());
  {
    SCOPED_TRACE("out of space: the channel fails, what was written stays as .part");
    // 600k is too small for one channel's export, so the writer runs out of space mid-file.
    SmallFolder small(out_->path() + "/small", "size=600k");
    // GTEST_SKIP returns from the test, so the read-only block below is only reached where
    // mounting works; it can therefore assert.
    if (!small.mounted()) GTEST_SKIP() << "no tmpfs mount here";
    FileExportMG exporter;
    Run(&exporter, entry, {0, 1}, out_->path() + "/small/");
    const auto ends = log_.JobEnds();
    EXPECT_EQ(ends.at(0), ExportOutcome::kNoSpace);
    EXPECT_EQ(ends.at(1), ExportOutcome::kNoSpace);
    const QStringList files = Files(out_->path() + "/small/");
    ASSERT_FALSE(files.isEmpty());
    // Files that ran out of space keep the .part suffix; no finished .asf is left.
    for (const QString& f : files) EXPECT_TRUE(f.endsWith(QLatin1String(".asf.part"))) << f.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat((out_->path() + "/small/" + files[0].toStdString()).c_str(), &st), 0);
    // More than 100000 bytes show that the partial data was left in place, not deleted.
    EXPECT_GT(st.st_size, 100000) << "what was written is kept";
  }
  {
    SCOPED_TRACE("read-only");
    log_.msgs.clear();
    SmallFolder ro(out_->path() + "/ro", "size=1m");
    ASSERT_TRUE(ro.mounted() && ro.MakeReadOnly());
    FileExportMG exporter;
    Run(&exporter, entry, {0}, out_->path() + "/ro/");
    // On a read-only file system the folder counts as unusable, not as out of space.
    EXPECT_EQ(log_.JobEnds().at(0), ExportOutcome::kFolderUnusable);
  }
}

TEST_F(ExportTest, PlainFilesAreCopiedUnchangedAndNeverOverwritten) {
  const std::string source_dir = out_->path() + "/src/";
  QDir().mkpath(QString::fromStdString(source_dir));
  // 3 MiB plus 17 bytes, so the size is not a whole number of 4096-byte blocks.
  std::vector<uint8_t> bytes(3 * 1024 * 1024 + 17);
  // i * 7 plus i / 4096 varies across and between blocks, so a dropped, repeated or shifted block
  // changes the bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 4096);
  ASSERT_TRUE(qortest::WriteFileBytes(source_dir + "R20240301_100000.264", bytes));
  // Two channel files with one start number, _0 and _1, form one .asf group.
  ASSERT_TRUE(qortest::WriteFileBytes(source_dir + "1709287200_0.asf", {1, 2, 3}));
  ASSERT_TRUE(qortest::WriteFileBytes(source_dir + "1709287200_1.asf", {4, 5, 6, 7}));
  const std::string dest = out_->path() + "/dest/";
  QDir().mkpath(QString::fromStdString(dest));

  VideoItem_t plain{};
  std::snprintf(plain.paths[0], kPathChars, "%sR20240301_100000.264", source_dir.c_str());
  // One path with channelCount 4: a plain file is copied as a single file whatever the count.
  plain.channelCount = 4;
  {
    FileExportMG exporter;
    // Key -1 is the plain-copy job; its end comes back under -1.
    Run(&exporter, plain, {-1}, dest);
    EXPECT_EQ(log_.JobEnds().at(-1), ExportOutcome::kSucceeded);
    EXPECT_EQ(log_.Last(WM_DOWNLOAD_DONE).wparam, 100u);
    EXPECT_EQ(qortest::ReadFileBytes(dest + "R20240301_100000.264"), bytes);
  }
  {
    SCOPED_TRACE("the target exists: kept, and no success");
    log_.msgs.clear();
    // The source becomes a single 0 byte; an overwrite would make the target that byte, so the
    // target still equal to the old bytes shows it was kept.
    ASSERT_TRUE(qortest::WriteFileBytes(source_dir + "R20240301_100000.264", {0}));
    FileExportMG exporter;
    Run(&exporter, plain, {-1}, dest);
    EXPECT_EQ(log_.JobEnds().at(-1), ExportOutcome::kTargetExists);
    EXPECT_EQ(qortest::ReadFileBytes(dest + "R20240301_100000.264"), bytes);
  }
  {
    SCOPED_TRACE("an .asf group copies every channel file");
    log_.msgs.clear();
    VideoItem_t group{};
    // The group's files sit in paths[0] and paths[1]; channelCount 2 makes both get copied.
    std::snprintf(group.paths[0], kPathChars, "%s1709287200_0.asf", source_dir.c_str());
    std::snprintf(group.paths[1], kPathChars, "%s1709287200_1.asf", source_dir.c_str());
    group.channelCount = 2;
    FileExportMG exporter;
    Run(&exporter, group, {-1}, dest);
    EXPECT_EQ(log_.JobEnds().at(-1), ExportOutcome::kSucceeded);
    EXPECT_EQ(qortest::ReadFileBytes(dest + "1709287200_0.asf"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(qortest::ReadFileBytes(dest + "1709287200_1.asf"), (std::vector<uint8_t>{4, 5, 6, 7}));
  }
}

TEST_F(ExportTest, RunsWithoutJobsStopsAndTheDestructor) {
  {
    SCOPED_TRACE("no job: the end at once, at 0");
    FileExportMG exporter;
    Run(&exporter, Entry(FourChannels()), {}, folder_);
    // With no job the end message comes at once with 0 percent.
    EXPECT_EQ(log_.Last(WM_DOWNLOAD_DONE).wparam, 0u);
  }
  {
    SCOPED_TRACE("a stop returns at once and the end message follows; a second run starts after it");
    log_.msgs.clear();
    FileExportMG exporter;
    exporter.SetWindow(&log_);
    exporter.SetOutputFolder(folder_);
    exporter.SetVideoItem(Entry(FourChannels()));
    exporter.SetPasswordSource([] { return std::vector<PwdItem_t>(); });
    for (int32_t k = 0; k < 4; ++k) exporter.AddJob(k, Entry(FourChannels()).paths[0]);
    ASSERT_TRUE(exporter.Start());
    // A second Start while the first run is going on is refused.
    EXPECT_FALSE(exporter.Start()) << "one run at a time";
    exporter.Stop();
    ASSERT_TRUE(qttest::WaitFor([&] { return log_.Done(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(exporter.IsRunning());
    EXPECT_EQ(ExportOutcome(log_.Last(WM_DOWNLOAD_DONE).lparam), ExportOutcome::kStopped);
    log_.msgs.clear();
    // Succeeds after the stopped run; an empty JobEnds shows no job from that run was kept.
    ASSERT_TRUE(exporter.Start());  // no jobs left over from the stopped run
    ASSERT_TRUE(qttest::WaitFor([&] { return log_.Done(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(log_.JobEnds().empty());
  }
  {
    SCOPED_TRACE("the destructor waits for a running worker");
    FileExportMG exporter;
    // No window and no password source; leaving the scope runs the destructor while the worker may
    // still be running.
    exporter.SetOutputFolder(out_->path() + "/late/");
    exporter.SetVideoItem(Entry(FourChannels()));
    exporter.AddJob(0, Entry(FourChannels()).paths[0]);
    ASSERT_TRUE(exporter.Start());
  }
}

TEST(ExportParams, StreamDescriptionsAndUserData) {
  VideoItem_t entry{};
  // Fields in order: year 2024, month 3, day of week 0, day 2, 10:20:30, 0 ms.
  entry.start = SYSTEMTIME{2024, 3, 0, 2, 10, 20, 30, 0};
  entry.channelCount = 4;
  struct Case {
    uint32_t vtype, resolution;
    int32_t codec, width, height;
  } cases[] = {{0, 0, 0, 704, 576}, {1, 1, 2, 704, 288}, {3, 2, 2, 352, 288}, {2, 3, 0, 1280, 720},
               {0, 4, 0, 1280, 720}, {0, 5, 0, 1920, 1080}, {0, 9, 0, 1280, 720}};
  for (const Case& c : cases) {
    ChannelInfo_t info{};
    info.VType = c.vtype;
    info.Resolution = c.resolution;
    info.Bitrate = 2048;
    info.FrameRate = 25;
    info.AType = 3;
    AsfVideoParam_t v;
    AsfAudioParam_t a;
    AsfUserData_t record;
    // Filled with 0xEE first, so any byte BuildAsfParams leaves unwritten fails the zero count
    // below.
    std::memset(&record, 0xEE, sizeof record);
    FileExportMG::BuildAsfParams(info, 7, entry, &v, &a, &record);
    const uint8_t* user = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_EQ(v.codec, c.codec);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.bits, 16);
    EXPECT_EQ(v.bit_rate, 2048);
    EXPECT_EQ(v.frame_rate, 25);
    EXPECT_EQ(v.reserved1, 1);
    EXPECT_EQ(v.reserved2, 0);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.audio_type, 3);
    EXPECT_EQ(a.sample_rate, 8000);
    EXPECT_EQ(a.byte_rate, 2000);
    EXPECT_EQ(a.block_align, 1);
    // 7 from the argument, 24 from 2024, then month 3, day 2, 10, 20, 30, and the channel count 4.
    const uint8_t head[8] = {7, 24, 3, 2, 10, 20, 30, 4};
    EXPECT_EQ(std::memcmp(user, head, 8), 0);
    // Every byte after the first eight must be zero.
    EXPECT_EQ(std::count(user + 8, user + sizeof record, 0), long(sizeof record) - 8);
  }
}

}  // namespace

namespace {

// The flag, IsRunning and the worker's handle between the window's thread and the worker,
// with no window to post to (also run under ThreadSanitizer).
TEST_F(ExportTest, StartStopAndIsRunningAcrossThreads) {
  const VideoItem_t entry = Entry(FourChannels());
  // Three rounds; in each, the observer stops the run on the second report of job `round`.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string folder = out_->path() + "/round" + std::to_string(round) + "/";
    QDir().mkpath(QString::fromStdString(folder));
    FileExportMG exporter;
    exporter.SetOutputFolder(folder);
    exporter.SetVideoItem(entry);
    exporter.SetPasswordSource([] { return std::vector<PwdItem_t>(); });
    std::atomic<int> reports{0};
    exporter.SetJobObserver([&](int32_t key, int) {
      // The observer runs on the worker, so this Stop comes from the worker's own thread.
      if (key == round && ++reports == 2) exporter.Stop();  // a stop from the worker itself
    });
    for (int32_t k = 0; k < 4; ++k) exporter.AddJob(k, entry.paths[0]);
    ASSERT_TRUE(exporter.Start());
    int polls = 0;
    while (exporter.IsRunning()) {
      // Refused while the run goes on; once it has ended a start begins a run of no jobs.
      exporter.Start();
      // Every 64th poll also calls Stop from this thread, so stops arrive from both threads.
      if (++polls % 64 == 0) exporter.Stop();
      std::this_thread::yield();
    }
    ASSERT_TRUE(qttest::WaitFor([&] { return !exporter.IsRunning(); }));
    // Every round stops in job 0, 1 or 2, so job 3 never starts and leaves no file.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + std::to_string(kDay2) + "_3.asf")))
        << "no job starts after a stop";
    // The next run may start at once, and a destructor waits for a running one.
    exporter.AddJob(0, entry.paths[0]);
    // Runs while the previous worker may still be running; leaving the loop body destroys the
    // exporter, whose destructor waits.
    EXPECT_TRUE(exporter.Start());
  }
}

}  // namespace
