// The folder search through the real main window: a generated folder of recordings (four
// channels, one minute each, spread over two days) is searched with "Browse Folder", the
// folder dialog answered by typing the folder and Enter. Prints, per run and as medians:
// the search's time beside a plain readdir+stat walk of the same folder in the same run,
// the window thread's largest stall while the search ran (the worst lateness of a 10 ms
// timer) and the window thread's time to fill the busiest day's list.
//
//   player_search_bench [recordings=2000] [runs=3] [folder]
//
// The folder is made once and kept (default: <build>/testdata/bench-search-<n>). With
// DISPLAY set the window uses that X server (for example under xvfb-run); otherwise Qt's
// offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/player/bench_settings.h"
#include "bench/support/best_of.h"
#include "player/app/BrowserRuntime.h"
#include "player/mainframe/MainFrame.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/sample_folder.h"

namespace {

int CountRecordings(const std::string& folder) {
  int n = 0;
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  while (const dirent* e = readdir(d)) n += std::string(e->d_name).size() > 4 && std::string(e->d_name).find(".qor") != std::string::npos;
  closedir(d);
  return n;
}

// The plain walk: every entry read and stat'ed. Milliseconds.
double PlainWalk(const std::string& folder, int* files) {
  QElapsedTimer t;
  t.start();
  *files = 0;
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  while (const dirent* e = readdir(d)) {
    struct stat st;
    if (stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++*files;
  }
  closedir(d);
  return t.nsecsElapsed() / 1e6;
}

struct RunFigures {
  double scan_ms = 0, walk_ms = 0, stall_ms = 0, fill_ms = 0, click_ms = 0;
  size_t listed = 0, day_rows = 0;
};

RunFigures OneRun(const std::string& folder, const std::string& settings_dir) {
  RunFigures f;
  int files = 0;
  f.walk_ms = PlainWalk(folder, &files);

  CMainFrame frame(QStringLiteral("main.xml"));
  if (!frame.Create(nullptr, QStringLiteral("QORPlayer"))) {
    std::fprintf(stderr, "main window: layout missing\n");
    std::exit(1);
  }
  frame.show();
  QApplication::processEvents();

  // The window thread's stalls: how late a 10 ms timer fires.
  QElapsedTimer clock;
  clock.start();
  bool measuring = false;
  qint64 last = 0;
  double worst = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&]() {
    const qint64 now = clock.nsecsElapsed();
    if (measuring && last != 0) worst = std::max(worst, (now - last) / 1e6 - 10.0);
    last = now;
  });
  tick.start();

  QElapsedTimer scan;
  qttest::FileDialogAnswer answer(QString::fromStdString(folder), [&scan](QFileDialog*) { scan.start(); });
  frame.FindControl<QAbstractButton>(QStringLiteral("btn_browser"))->click();
  last = 0;
  measuring = true;
  while (frame.IsSearching()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  f.scan_ms = scan.nsecsElapsed() / 1e6;
  QApplication::processEvents();
  measuring = false;
  f.stall_ms = worst;
  f.listed = frame.FullList().size();

  // The busiest day of the month shown: the click on its cell fills the list and bars.
  std::map<int, int> per_day;
  const QString year = frame.FindControl<QComboBox>(QStringLiteral("combo_year"))->currentText();
  const QString month = frame.FindControl<QComboBox>(QStringLiteral("combo_month"))->currentText();
  for (const VideoItem_t& e : frame.FullList())
    if (QString::number(e.start.wYear) == year && QString::number(e.start.wMonth) == month) ++per_day[e.start.wDay];
  int busiest = 0, most = -1;
  for (const auto& d : per_day)
    if (d.second > most) busiest = d.first, most = d.second;
  QAbstractButton* cell = nullptr;
  for (QWidget* w : frame.FindControls(QStringLiteral("daybtn")))
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text() == QString::number(busiest)) cell = b;
  if (cell) {
    QElapsedTimer fill;
    fill.start();
    cell->click();
    f.click_ms = fill.nsecsElapsed() / 1e6;
    QApplication::processEvents();  // lays the rows out and paints them
    f.fill_ms = fill.nsecsElapsed() / 1e6;
    f.day_rows = frame.DayList().size();
  }
  (void)settings_dir;
  frame.close();
  frame.DispatchMessage(0x0010, 0, 0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QOR_SOURCE_DIR", QOR_SOURCE_DIR_DEFAULT, 0);
  setenv("QOR_TEST_DATA_DIR", QOR_TEST_DATA_DIR_DEFAULT, 0);
  const std::string data = std::getenv("QOR_TEST_DATA_DIR");
  const std::string folder = argc > 3 ? argv[3] : data + "/bench-search-" + std::to_string(count);

  int app_argc = 1;
  // What the program's own entry does before its application object: the main window's
  // map browser needs it (no sandbox as root).
  browser_runtime::PrepareProcess();
  QApplication app(app_argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));

  if (CountRecordings(folder) != count) {
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    QElapsedTimer t;
    t.start();
    // Four channels, one minute, two days; a key picture every 30 s keeps the folder small.
    const auto made = sampletest::MakeSampleFolder(folder, sampletest::LargeSample(count, 2, 30000));
    if (made.size() != static_cast<size_t>(count)) {
      std::fprintf(stderr, "could not make the sample folder\n");
      return 1;
    }
    std::printf("made %d recordings in %s in %.1f s\n", count, folder.c_str(), t.elapsed() / 1000.0);
  }

  const std::string settings_dir = data + "/bench-search-settings";
  bench::UseBenchSettings(settings_dir);

  std::printf("platform %s, %d recordings, %d runs\n", qPrintable(QGuiApplication::platformName()), count, runs);
  std::printf("%4s %10s %10s %8s %10s %8s %12s %10s %6s\n", "run", "search ms", "walk ms", "ratio", "stall ms",
              "listed", "day fill ms", "shown ms", "rows");
  std::vector<double> scans, walks, stalls, fills, clicks;
  for (int r = 0; r < runs; ++r) {
    const RunFigures f = OneRun(folder, settings_dir);
    std::printf("%4d %10.1f %10.2f %8.0f %10.1f %8zu %12.1f %10.1f %6zu\n", r + 1, f.scan_ms, f.walk_ms,
                f.walk_ms > 0 ? f.scan_ms / f.walk_ms : 0.0, f.stall_ms, f.listed, f.click_ms, f.fill_ms, f.day_rows);
    scans.push_back(f.scan_ms);
    walks.push_back(f.walk_ms);
    stalls.push_back(f.stall_ms);
    fills.push_back(f.fill_ms);
    clicks.push_back(f.click_ms);
  }
  const double scan = bench::Median(scans), walk = bench::Median(walks);
  std::printf("median: search %.1f ms, plain walk %.2f ms (search/walk %.0fx), worst stall %.1f ms, "
              "busiest day's list filled %.1f ms, shown %.1f ms\n",
              scan, walk, walk > 0 ? scan / walk : 0.0, bench::Median(stalls), bench::Median(clicks),
              bench::Median(fills));
  std::printf("goal: no stall over 100 ms: %s\n", *std::max_element(stalls.begin(), stalls.end()) <= 100 ? "met" : "MISSED");
  return 0;
}
