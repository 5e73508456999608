// Conversion through the conversion window against the engine's exports called directly,
// on a generated four-channel, 60-second recording: all channels tiled and re-encoded into
// one file, each channel copied into a file of its own, and a re-encoding stopped after two
// seconds. For each: the time through the window beside the time of the same exports
// called directly (the overhead in percent), and the window thread's stalls while it ran
// (how late a 10 ms timer fired: the longest and the 99th percentile) beside the same
// timer's lateness while idle.
//
//   player_convert_bench [runs=3] [folder]
//
// With DISPLAY set the window uses that X server (for example under xvfb-run); otherwise
// Qt's offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/app/BrowserRuntime.h"
#include "player/converter/ConverterWnd.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Controls.h"
#include "player/uikit/List.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/sample_folder.h"
#include "tests/support/system_time.h"

namespace {

constexpr int kChannels = 4;
constexpr int kSeconds = 60;
constexpr int kStopAfterMs = 2000;

enum class Mode { kReencode, kCopy, kStop };
const char* Name(Mode m) { return m == Mode::kReencode ? "re-encode" : m == Mode::kCopy ? "copy x4" : "stop at 2 s"; }

// How late a 10 ms timer of the window's thread fires, while `measuring` is set.
class StallMeter {
 public:
  StallMeter() {
    clock_.start();
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(10);
    QObject::connect(&tick_, &QTimer::timeout, [this]() {
      const qint64 now = clock_.nsecsElapsed();
      if (measuring_ && last_ != 0) late_.push_back(std::max(0.0, (now - last_) / 1e6 - 10.0));
      last_ = now;
    });
    tick_.start();
  }
  void Start() {
    late_.clear();
    last_ = 0;
    measuring_ = true;
  }
  void Stop() { measuring_ = false; }
  double Longest() const { return late_.empty() ? 0 : *std::max_element(late_.begin(), late_.end()); }
  double P99() const {
    if (late_.empty()) return 0;
    std::vector<double> v = late_;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
  }

 private:
  QElapsedTimer clock_;
  QTimer tick_;
  bool measuring_ = false;
  qint64 last_ = 0;
  std::vector<double> late_;
};

VideoItem_t EntryOf(const sampletest::SampleRecording& r) {
  VideoItem_t e{};
  for (int h = 0; h < kChannels; ++h) {
    std::snprintf(e.paths[h], sizeof(e.paths[h]), "%s", r.path.c_str());
    e.channelIds[h] = h;
  }
  e.channelCount = kChannels;
  e.start = r.start;
  e.durationSec = r.duration_sec;
  return e;
}

// The same conversion with the exports called directly: seconds.
double Direct(const VideoItem_t& entry, Mode mode, const std::string& out_folder) {
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    int kind = -1;
  } wait;
  auto callback = [](int32_t kind, int32_t, void* user) -> int32_t {
    auto* w = static_cast<Wait*>(user);
    if (kind == 1 || kind == 2) {
      std::lock_guard<std::mutex> lock(w->m);
      w->kind = kind;
      w->cv.notify_all();
    }
    return 0;
  };
  const auto t0 = std::chrono::steady_clock::now();
  const int files = mode == Mode::kCopy ? kChannels : 1;
  for (int f = 0; f < files; ++f) {
    char paths[kMaxChannels][MAX_PATH] = {};
    uint32_t mask = 0;
    int count = 0;
    for (int h = 0; h < kChannels; ++h) {
      if (mode == Mode::kCopy && h != f) continue;
      std::memcpy(paths[h], entry.paths[h], MAX_PATH);
      mask |= 1u << h;
      ++count;
    }
    int32_t widths[16] = {}, heights[16] = {};
    ASF_HANDLE handle = nullptr;
    if (ASF_OpenConvert(paths, count, mode == Mode::kCopy ? 0 : 1, mode == Mode::kCopy ? f : 0, nullptr, 0, widths,
                        heights, &handle, mask) != 0) {
      std::fprintf(stderr, "direct: open failed\n");
      std::exit(1);
    }
    wait.kind = -1;
    ASF_SetConvertCallBack(handle, &wait, callback);
    const std::string out = out_folder + "direct_" + std::to_string(f) + (mode == Mode::kCopy ? ".avi" : ".mp4");
    std::remove(out.c_str());
    ASF_StartConvert(handle, 0, entry.durationSec * 1000, out.c_str(), kConvertMaxGapMs);
    {
      std::unique_lock<std::mutex> lock(wait.m);
      if (mode == Mode::kStop) {
        wait.cv.wait_for(lock, std::chrono::milliseconds(kStopAfterMs), [&] { return wait.kind > 0; });
      } else {
        wait.cv.wait(lock, [&] { return wait.kind > 0; });
      }
    }
    ASF_StopConvert(handle);
    ASF_CloseConvert(handle);
    std::remove(out.c_str());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct WindowFigures {
  double seconds = 0, longest = 0, p99 = 0;
};

// Through the window: from the press of "Start" to the run's end.
WindowFigures ThroughWindow(CConverterWnd& window, const VideoItem_t& entry, Mode mode, StallMeter& meter,
                            const std::string& out_folder) {
  std::system(("rm -f '" + out_folder + "'R*").c_str());
  window.SetFileInfo(entry);
  if (mode == Mode::kCopy) window.FindControl<uikit::COptionUI>(QStringLiteral("option_encmp4"))->Selected(false);
  auto* start = window.FindControl<QAbstractButton>(QStringLiteral("btn_start"));
  // The success box is answered as soon as it shows.
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  answer.start();
  WindowFigures f;
  // The window's thread waits in its event loop, as the program's does.
  QEventLoop loop;
  QTimer done;
  done.setInterval(5);
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (!window.IsConverting()) loop.quit();
  });
  if (mode == Mode::kStop) QTimer::singleShot(kStopAfterMs, [start] { start->click(); });
  meter.Start();
  QElapsedTimer t;
  t.start();
  start->click();
  done.start();
  loop.exec();
  f.seconds = t.nsecsElapsed() / 1e9;
  meter.Stop();
  f.longest = meter.Longest();
  f.p99 = meter.P99();
  QApplication::processEvents();
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QOR_SOURCE_DIR", QOR_SOURCE_DIR_DEFAULT, 0);
  setenv("QOR_TEST_DATA_DIR", QOR_TEST_DATA_DIR_DEFAULT, 0);
  const std::string data = std::getenv("QOR_TEST_DATA_DIR");
  const std::string folder = argc > 2 ? argv[2] : data + "/bench-convert";
  std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/out'").c_str());
  const std::string out_folder = folder + "/out/";

  int app_argc = 1;
  // What the program's own entry does before its application object: the main window's
  // map browser needs it (no sandbox as root).
  browser_runtime::PrepareProcess();
  QApplication app(app_argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));

  sampletest::SampleSpec spec;
  spec.one_picture_size = true;  // the mosaic needs one picture size
  sampletest::SampleRecordingSpec rec;
  rec.start = qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0);
  rec.channels = kChannels;
  rec.seconds = kSeconds;
  spec.recordings.push_back(rec);
  const auto made = sampletest::MakeSampleFolder(folder, spec);
  if (made.size() != 1) {
    std::fprintf(stderr, "could not make the recording (media fixtures missing?)\n");
    return 1;
  }
  const VideoItem_t entry = EntryOf(made[0]);

  if (FILE* ini = std::fopen((folder + "/ZARIVavade.ini").c_str(), "w")) {
    std::fprintf(ini, "[LANGUAGE]\nLANG=lan_en\n[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=%s\n", out_folder.c_str());
    std::fclose(ini);
  }
  GetAppSettings().SetPaths(folder + "/", folder + "/QORPlayer");
  GetAppSettings().Load();
  uikit::CResourceManager::Instance().SetSkinRoot(QStringLiteral(":/skin/"));
  uikit::CResourceManager::Instance().LoadLanguage(QStringLiteral("lan_en.xml"));
  ASF_Initialize();

  CConverterWnd window;
  window.Create(nullptr, QStringLiteral("ConverterWnd"));
  window.show();
  StallMeter meter;
  // The idle heartbeat: the same timer with nothing to do, once the window has settled.
  auto spin = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  spin(500);
  meter.Start();
  spin(2000);
  meter.Stop();
  std::printf("platform %s, %d channels x %d s (%dx%d), %d runs; idle heartbeat: longest %.1f ms, p99 %.1f ms\n",
              qPrintable(QGuiApplication::platformName()), kChannels, kSeconds, made[0].widths[0], made[0].heights[0],
              runs, meter.Longest(), meter.P99());
  std::printf("%-12s %4s %10s %10s %9s %12s %9s\n", "mode", "run", "window s", "direct s", "overhead", "longest ms",
              "p99 ms");
  bool stalls_ok = true;
  for (Mode mode : {Mode::kReencode, Mode::kCopy, Mode::kStop}) {
    std::vector<double> win, direct, longest, p99;
    for (int r = 0; r < runs; ++r) {
      // Alternating which goes first, so neither always finds the file in the cache.
      WindowFigures w;
      double d;
      if (r % 2 == 0) {
        w = ThroughWindow(window, entry, mode, meter, out_folder);
        d = Direct(entry, mode, out_folder);
      } else {
        d = Direct(entry, mode, out_folder);
        w = ThroughWindow(window, entry, mode, meter, out_folder);
      }
      std::printf("%-12s %4d %10.2f %10.2f %8.1f%% %12.1f %9.1f\n", Name(mode), r + 1, w.seconds, d,
                  (w.seconds / d - 1) * 100, w.longest, w.p99);
      win.push_back(w.seconds);
      direct.push_back(d);
      longest.push_back(w.longest);
      p99.push_back(w.p99);
    }
    // Other programs on the machine delay the odd run: the median run is the window's own.
    stalls_ok = stalls_ok && Median(longest) < 100;
    const double bw = *std::min_element(win.begin(), win.end());
    const double bd = *std::min_element(direct.begin(), direct.end());
    std::printf("%-12s best: window %.2f s, direct %.2f s, overhead %.1f%%; median: window %.2f s, direct %.2f s, "
                "overhead %.1f%%; stalls (median run): longest %.1f ms, p99 %.1f ms\n",
                Name(mode), bw, bd, (bw / bd - 1) * 100, Median(win), Median(direct),
                (Median(win) / Median(direct) - 1) * 100, Median(longest), Median(p99));
  }
  std::printf("goal: GUI stall under 100 ms (median run): %s\n", stalls_ok ? "met" : "MISSED");
  window.Shutdown();
  ASF_UnInitialize();
  return 0;
}
