// The recorder disk search and the disk export against their plain disk reader loops, and
// the window thread's stalls while they run. In one run it prints:
//
//   - the disk search (the main window's SearchDisks on its own: units, records, groups, each
//     group's video type, the result items) per the bare DR_ loop over the same partition:
//     units, then each unit's records (goal <= 1.3); and, beside it, the whole "Search Disk"
//     click until the window holds the list and shows it in the calendar (the folder scan's
//     list building and the calendar's repaint added);
//   - the export of a four-channel recording (the export worker, ASF files through the
//     engine's writer) in MB/s of payload per a plain DR_ReadFrame plus write() loop's
//     (goal >= 0.8);
//   - the window thread's worst stall (lateness of a 10 ms timer) while idle, during the
//     search, the export and a stopped export (goal < 100 ms).
//
//   player_disk_bench [blocks=1200] [export seconds=60] [folder]
//
// The images are made once and kept (default folder: <build>/testdata/bench-disk).
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/player/bench_settings.h"
#include "bench/support/best_of.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "player/app/BrowserRuntime.h"
#include "player/disk/DiskSearch.h"
#include "player/download/FileExportMG.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/search/RecordList.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Messages.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/disk_fixture.h"
#include "tests/player/qt_test_env.h"

namespace {

using namespace playerdisk;

// The window thread's heartbeat: the worst lateness of a 10 ms timer since the last reset.
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ > 0) worst_ = std::max(worst_, double(now - last_) / 1e6 - 10.0);
      last_ = now;
    });
    clock_.start();
    timer_.start();
  }
  void Reset() {
    worst_ = 0;
    last_ = 0;
  }
  double WorstMs() const { return worst_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double worst_ = 0;
};

// The bare loop: partitions, units, each unit's records and events, released.
size_t BareSearch() {
  MediaPartInfo_t parts[20] = {};
  const int32_t n = DR_GetMediaPartInfo(parts);
  size_t records = 0;
  for (int32_t i = 0; i < n; ++i) {
    const std::string device = disk::PartitionDevice(parts[i]);
    CSearchDisk* h = DR_Search_Init(device.c_str(), parts[i].PartOffset, parts[i].PartLength);
    if (!h) continue;
    DR_UnitList units;
    DR_GetUnitList(h, &units);
    for (auto* u = units.head; u; u = u->next) {
      DR_RecordList list;
      DR_EventList events;
      DR_SearchUnit(h, u->item.UnitIndex, &list, &events);
      records += size_t(list.count);
      DR_FreeSearchUnit(&list, &events);
    }
    DR_FreeUnitList(&units);
    DR_Search_Quit(h);
  }
  return records;
}

// The plain export loop: each channel's record read with DR_ReadFrame, its payloads written
// with write() into one file per channel. Payload bytes.
int64_t PlainExport(const std::string& block_path, int channels, const std::string& folder) {
  BlockPath_t p;
  ParseBlockPath(block_path.c_str(), &p, nullptr);
  char device[kBlockPathDeviceSize];
  BlockPathDevice(p, device);
  int64_t bytes = 0;
  for (int c = 0; c < channels; ++c) {
    CSearchDisk* s = DR_Search_Init(device, p.part_offset, p.part_length);
    DR_RecordList records;
    DR_SearchUnit(s, p.block, &records, nullptr);
    RecordItem_t record{};
    for (auto* n = records.head; n; n = n->next)
      if (int(n->item.Channel) == c) record = n->item;
    DR_FreeSearch(&records);
    DR_Search_Quit(s);
    CReadDisk* r = DR_Read_Init(device, p.part_offset, p.part_length);
    ReadSession* session = DR_StartRead(r, 0, &record);
    const std::string out = folder + "plain_" + std::to_string(c) + ".bin";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FrameInfo_t f;
    unsigned char* payload = nullptr;
    while (DR_ReadFrame(r, session, &f, &payload) == 0) {
      if (::write(fd, payload, f.Length) == ssize_t(f.Length)) bytes += f.Length;
      DR_FreeFrame(&payload);
      payload = nullptr;
    }
    DR_FreeFrame(&payload);
    ::fsync(fd);
    ::close(fd);
    DR_StopRead(r, session);
    DR_Read_Quit(r);
  }
  return bytes;
}

// Receives the worker's messages.
class RunEnd : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != uikit::MessageEvent::EventType()) return QObject::event(e);
    if (static_cast<uikit::MessageEvent*>(e)->message() == WM_DOWNLOAD_DONE) done = true;
    return true;
  }
  bool done = false;
};

// Drops the image's pages from the page cache, so the next pass reads the disk.
void DropCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void Clear(const std::string& folder) {
  QDir(QString::fromStdString(folder)).removeRecursively();
  QDir().mkpath(QString::fromStdString(folder));
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t blocks = argc > 1 ? uint32_t(std::atoi(argv[1])) : 1200;
  const uint32_t seconds = argc > 2 ? uint32_t(std::atoi(argv[2])) : 60;
  const char* data = std::getenv("QOR_TEST_DATA_DIR");
  const std::string folder = argc > 3 ? argv[3] : std::string(data ? data : QOR_TEST_DATA_DIR_DEFAULT) + "/bench-disk";
  setenv("QOR_SOURCE_DIR", QOR_SOURCE_DIR_DEFAULT, 0);
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QDir().mkpath(QString::fromStdString(folder));

  DiskImage search_disk, export_disk;
  LargeDiskPlan many;
  many.blocks = blocks;
  const std::string search_path = folder + "/search-" + std::to_string(blocks) + ".img";
  LargeDiskPlan big;
  big.blocks = 1;
  big.seconds = seconds;
  big.fps = 25;
  big.frame_bytes = 8000;
  big.block_bytes = 4 * seconds * 25 * (8000 + 24) + (4u << 20);
  big.block_bytes = (big.block_bytes + (1u << 20) - 1) & ~((1u << 20) - 1);
  const std::string export_path = folder + "/export-" + std::to_string(seconds) + ".img";
  std::printf("making the images (kept in %s)...\n", folder.c_str());
  if (!MakeLargeDisk(search_path, many, &search_disk) || !MakeLargeDisk(export_path, big, &export_disk)) {
    std::fprintf(stderr, "cannot write the images\n");
    return 1;
  }

  static int app_argc = 1;
  static char name[] = "player_disk_bench";
  static char* app_argv[] = {name, nullptr};
  // What the program's own entry does before its application object: the main window's
  // map browser needs it (no sandbox as root).
  browser_runtime::PrepareProcess();
  QApplication app(app_argc, app_argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  bench::UseBenchSettings(folder + "/program");
  CMainFrame frame(QStringLiteral("main.xml"));
  frame.Create(nullptr, QStringLiteral("QORPlayer"));
  frame.show();
  Heartbeat beat;
  qttest::Spin(std::chrono::milliseconds(300));

  beat.Reset();
  qttest::Spin(std::chrono::milliseconds(1000));
  const double idle_stall = beat.WorstMs();

  // Search: warm (the image in the page cache) and cold (dropped before each pass).
  struct Times {
    double bare = 1e30, module = 1e30, window = 1e30;
  } warm, cold;
  double search_stall = 0;
  size_t found = 0, records = 0;
  {
    Drives drives({search_path});
    for (int pass = 0; pass < 6; ++pass) {
      const bool drop = pass % 2 == 1;
      Times& t = drop ? cold : warm;
      if (drop) DropCache(search_path);
      t.bare = std::min(t.bare, bench::BestSeconds([&] { records = BareSearch(); }, 1));
      if (drop) DropCache(search_path);
      t.module = std::min(t.module, bench::BestSeconds([&] {
        std::vector<SearchFile_t> items;
        disk::SearchRecorderDisks(&items, disk::DiskSearchHooks());
        found = items.size();
        if (getenv("BENCH_DETAIL")) {
          QElapsedTimer b;
          b.start();
          SYSTEMTIME now{};
          RecordListResult r = BuildEntries(&items, false, now, [](VideoItem_t*) { return 1; });
          std::printf("build entries %.2f ms\n", b.nsecsElapsed() / 1e6);
        }
      }, 1));
      if (drop) DropCache(search_path);
      beat.Reset();
      QElapsedTimer clock;
      clock.start();
      frame.FindControl<QAbstractButton>(QStringLiteral("btn_search"))->click();
      qttest::WaitFor([&] { return !frame.IsSearching(); }, std::chrono::seconds(600));
      t.window = std::min(t.window, clock.nsecsElapsed() / 1e9);
      search_stall = std::max(search_stall, beat.WorstMs());
      qttest::Spin(std::chrono::milliseconds(50));
    }
  }
  std::printf("disk search over %u blocks (%zu records, %zu recordings, %zu listed):\n", blocks, records, found,
              frame.FullList().size());
  for (const Times* t : {&warm, &cold}) {
    std::printf("  %s: bare DR_ loop %.1f ms, disk search %.1f ms (ratio %.2f; goal <= 1.3), through the window "
                "%.1f ms (ratio %.2f)\n",
                t == &warm ? "page cache" : "cold     ", t->bare * 1e3, t->module * 1e3, t->module / t->bare,
                t->window * 1e3, t->window / t->bare);
  }

  // Export.
  const std::string out = folder + "/out/";
  Drives drives({export_path});
  const std::string path = BlockPathOf(0, export_disk, 0, 0, kDay1, kDay1 + seconds - 1, 4, kDay1);
  SearchFile_t item{};
  std::snprintf(item.path, sizeof item.path, "%s", path.c_str());
  for (int c = 0; c < 4; ++c) item.channelIds[c] = c;
  item.channelCount = 4;
  item.startSec = kDay1;
  item.endSec = kDay1 + seconds - 1;
  SYSTEMTIME working{};
  VideoItem_t entry;
  EntryFromSearchItem(&item, &working, &entry);

  // An export worker set up for the recording's four channels, reporting to `end`.
  const auto prepare = [&](FileExportMG* exporter, RunEnd* end) {
    exporter->SetWindow(end);
    exporter->SetOutputFolder(out);
    exporter->SetVideoItem(entry);
    for (int c = 0; c < 4; ++c) exporter->AddJob(c, path);
  };
  int64_t payload = 0;
  double plain_best = 1e30, export_best = 1e30, export_stall = 0;
  for (int run = 0; run < 3; ++run) {
    Clear(out);
    plain_best = std::min(plain_best, bench::BestSeconds([&] { payload = PlainExport(path, 4, out); }, 1));
    Clear(out);
    RunEnd end;
    FileExportMG exporter;
    prepare(&exporter, &end);
    beat.Reset();
    QElapsedTimer t;
    t.start();
    exporter.Start();
    qttest::WaitFor([&] { return end.done; }, std::chrono::seconds(600));
    export_best = std::min(export_best, t.nsecsElapsed() / 1e9);
    export_stall = std::max(export_stall, beat.WorstMs());
  }
  const double mb = double(payload) / 1e6;
  std::printf("export of 4 channels x %u s (%.1f MB of payload):\n", seconds, mb);
  std::printf("  DR_ReadFrame + write() %7.1f MB/s\n", mb / plain_best);
  std::printf("  export worker          %7.1f MB/s   ratio %.2f (goal >= 0.8)\n", mb / export_best,
              plain_best / export_best);

  // A stopped export: the stop and the end that follows.
  Clear(out);
  RunEnd end;
  FileExportMG exporter;
  prepare(&exporter, &end);
  exporter.Start();
  qttest::Spin(std::chrono::milliseconds(100));
  beat.Reset();
  QElapsedTimer stop_clock;
  stop_clock.start();
  exporter.Stop();
  const double stop_call = stop_clock.nsecsElapsed() / 1e6;
  qttest::WaitFor([&] { return end.done; }, std::chrono::seconds(600));
  const double stop_to_end = stop_clock.nsecsElapsed() / 1e6;
  const double stop_stall = beat.WorstMs();
  std::printf("stop: returned after %.2f ms, the run's end %.1f ms after the stop\n", stop_call, stop_to_end);

  std::printf("window thread's worst stall (10 ms timer, goal < 100 ms):\n");
  std::printf("  idle %.1f ms, search %.1f ms, export %.1f ms, stop %.1f ms\n", idle_stall, search_stall, export_stall,
              stop_stall);
  Clear(out);
  return 0;
}
