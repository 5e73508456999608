// Switching the disk reader build in a scratch program folder: the prompt's answers, the
// record types, two switches in a row, a missing build and a folder that cannot be
// written; and, through the program's entry, a Yes that restarts the player, which then
// has the other build loaded.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player/app/PlayerEntry.h"
#include "player/app/ReaderLibrary.h"
#include "player/mainframe/MainFrame.h"
#include "player/settings/AppSettings.h"
#include "player/setwnd/SetWnd.h"
#include "player/uikit/Controls.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/file_util.h"
#include "tests/player/message_watch.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

std::string BinDir() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? size_t(n) : 0);
  return path.substr(0, path.rfind('/') + 1);
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return in ? s.str() : std::string();
}

bool Copy(const std::string& from, const std::string& to) {
  const std::string b = Bytes(from);
  if (b.empty()) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << b;
  return bool(out) && ::chmod(to.c_str(), 0755) == 0;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A program folder with the active build (type 1) and both builds in "lib/".
bool MakeProgramFolder(const std::string& folder) {
  const std::string bin = BinDir();
  return QDir().mkpath(QString::fromStdString(folder + "lib")) &&
         Copy(bin + "libTrevask.so", folder + "libTrevask.so") &&
         Copy(bin + "lib/libTrevask1.so", folder + "lib/libTrevask1.so") &&
         Copy(bin + "lib/libTrevask2.so", folder + "lib/libTrevask2.so");
}

// Answers the next message box with the button, recording its text and icon.
class BoxAnswer {
 public:
  explicit BoxAnswer(QMessageBox::StandardButton answer) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      texts_ << box->text();
      icons_ << box->icon();
      titles_ << box->windowTitle();
      QAbstractButton* button = box->button(answer);
      if (button) {
        button->click();
      } else {
        box->accept();
      }
    });
    timer_.start();
  }
  QStringList texts_, titles_;
  QList<QMessageBox::Icon> icons_;

 private:
  QTimer timer_;
};

class SwitchFrame : public CMainFrame {
 public:
  SwitchFrame() : CMainFrame(QStringLiteral("main.xml")) {}
  using CMainFrame::SwitchRecordType;
};

class ReaderSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("reader-switch");
    folder_ = dir_->path() + "/program/";
    ASSERT_TRUE(MakeProgramFolder(folder_));
    build1_ = Bytes(folder_ + "lib/libTrevask1.so");
    build2_ = Bytes(folder_ + "lib/libTrevask2.so");
    ASSERT_NE(build1_, build2_);
    ASSERT_NE(build1_.find("record type 1"), std::string::npos);
    ASSERT_NE(build2_.find("record type 2"), std::string::npos);
  }
  void TearDown() override {
    frame_.reset();
    GetAppSettings().SetRestart(false);
  }

  // Settings from the folder with the given RECORDTYPE, and the main window.
  void Open(const std::string& record_type) {
    std::string ini = "[LANGUAGE]\nLANG=lan_en\n";
    if (!record_type.empty()) ini += "[RECORD]\nRECORDTYPE=" + record_type + "\n";
    ASSERT_TRUE(playertest::WriteFile(folder_ + "ZARIVavade.ini", ini));
    GetAppSettings().SetPaths(folder_, folder_ + "QORPlayer");
    GetAppSettings().Load();
    GetAppSettings().SetRestart(false);
    uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
    frame_ = std::make_unique<SwitchFrame>();
    ASSERT_TRUE(frame_->Create(nullptr, QStringLiteral("QORPlayer")));
    closed_ = false;
    QObject::connect(frame_.get(), &uikit::CXMLWnd::Closed, [this] { closed_ = true; });
    close_asks_ = std::make_unique<playertest::MessageWatch>(frame_.get(), uikit::WM_CLOSE);
  }

  // One prompt answered; what the answer posted (the restart's close) has been handled on
  // return.
  void Switch(QMessageBox::StandardButton answer, QStringList* texts = nullptr) {
    BoxAnswer box(answer);
    frame_->SwitchRecordType();
    if (texts) *texts = box.texts_;
    ASSERT_TRUE(qttest::WaitForPostedEvents());
  }
  // The window closes for the restart (a map browser it holds goes first).
  ::testing::AssertionResult Closes() { return qttest::WaitFor([this] { return closed_; }); }
  bool CloseAsked() const { return close_asks_->count() > 0; }

  std::string Ini() { return Bytes(folder_ + "ZARIVavade.ini"); }

  // Type "1" stays, with the setting, the files and no restart as they were.
  void ExpectNothingChanged(const std::string& active, const std::string& ini) {
    EXPECT_EQ(GetAppSettings().GetRecordType(), "1");
    EXPECT_EQ(Ini(), ini);
    EXPECT_FALSE(GetAppSettings().GetRestart());
    EXPECT_TRUE(Bytes(folder_ + "libTrevask.so") == active);
    EXPECT_FALSE(Exists(KeptReaderLibrary(folder_)));
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::string folder_, build1_, build2_;
  std::unique_ptr<SwitchFrame> frame_;
  std::unique_ptr<playertest::MessageWatch> close_asks_;
  bool closed_ = false;
};

TEST_F(ReaderSwitchTest, YesSwitchesToTheOtherBuildAndRestarts) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"1", "2"}, {"2", "1"}, {"3", "1"}, {"x", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("RECORDTYPE ") + c.before);
    ASSERT_TRUE(Copy(BinDir() + "libTrevask.so", folder_ + "libTrevask.so"));
    ::unlink(KeptReaderLibrary(folder_).c_str());
    const std::string active_before = Bytes(folder_ + "libTrevask.so");
    Open(c.before);
    QStringList texts;
    Switch(QMessageBox::Yes, &texts);
    EXPECT_TRUE(Closes()) << "the window closes for the restart";
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("No video files!")));
    EXPECT_EQ(GetAppSettings().GetRecordType(), c.after);
    EXPECT_NE(Ini().find(std::string("RECORDTYPE=") + c.after), std::string::npos);
    EXPECT_TRUE(GetAppSettings().GetRestart());
    EXPECT_TRUE(Bytes(folder_ + "libTrevask.so") == (std::string(c.after) == "1" ? build1_ : build2_));
    EXPECT_TRUE(Bytes(KeptReaderLibrary(folder_)) == active_before) << "the active build is kept";
    frame_.reset();
  }
}

TEST_F(ReaderSwitchTest, NoChangesNothing) {
  Open("1");
  const std::string active = Bytes(folder_ + "libTrevask.so"), ini = Ini();
  Switch(QMessageBox::No);
  EXPECT_FALSE(CloseAsked());
  EXPECT_FALSE(closed_);
  ExpectNothingChanged(active, ini);
}

// "Search Disk" with no recorder partition on any disk offers the other build.
TEST_F(ReaderSwitchTest, SearchDiskWithoutPartitionsOffersTheSwitch) {
  setenv("TREVASK_DISKS", (dir_->path() + "/no-disk-a.img:" + dir_->path() + "/no-disk-b.img").c_str(), 1);
  Open("1");
  const std::string active = Bytes(folder_ + "libTrevask.so"), ini = Ini();
  BoxAnswer box(QMessageBox::No);
  frame_->FindControl<QAbstractButton>(QStringLiteral("btn_search"))->click();
  const bool answered = qttest::WaitFor([&] { return !box.texts_.isEmpty(); });
  unsetenv("TREVASK_DISKS");
  ASSERT_TRUE(answered) << "the prompt shows";
  ASSERT_EQ(box.texts_.size(), 1);
  EXPECT_EQ(box.texts_[0], CMainFrame::LangText("13007"));
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_FALSE(CloseAsked());
  EXPECT_FALSE(closed_);
  ExpectNothingChanged(active, ini);
}

// The settings window's record type goes through the same switch.
TEST_F(ReaderSwitchTest, TheSettingsWindowInstallsTheChosenBuild) {
  Open("1");
  const std::string active = Bytes(folder_ + "libTrevask.so");
  qttest::ModalCatcher boxes;
  dialogtest::Script script({[] {
    CSetWnd* w = dialogtest::FindShown<CSetWnd>();
    if (!w || QApplication::activeModalWidget() != w) return false;
    auto* combo = w->FindControl<uikit::CComboUI>("record_combo");
    combo->SelectItem(combo->findData(QStringLiteral("2"), uikit::CComboUI::kUserDataRole));
    return dialogtest::ClickControl(w, "btn_confirm");
  }});
  ShowSettingsWindow(frame_.get());
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(GetAppSettings().GetRecordType(), "2");
  EXPECT_NE(Ini().find("RECORDTYPE=2"), std::string::npos);
  EXPECT_TRUE(Bytes(folder_ + "libTrevask.so") == build2_);
  EXPECT_TRUE(Bytes(KeptReaderLibrary(folder_)) == active);
  EXPECT_TRUE(GetAppSettings().GetRestart());
}

TEST_F(ReaderSwitchTest, TwoSwitchesKeepTheBuildBeforeTheSecond) {
  Open("1");
  Switch(QMessageBox::Yes);
  EXPECT_TRUE(Closes());
  frame_.reset();
  GetAppSettings().SetRestart(false);
  Open("2");
  Switch(QMessageBox::Yes);
  EXPECT_TRUE(Closes());
  EXPECT_EQ(GetAppSettings().GetRecordType(), "1");
  EXPECT_TRUE(Bytes(folder_ + "libTrevask.so") == build1_);
  EXPECT_TRUE(Bytes(KeptReaderLibrary(folder_)) == build2_);
}

TEST_F(ReaderSwitchTest, AMissingBuildChangesNothingAndSaysSo) {
  ASSERT_EQ(::unlink((folder_ + "lib/libTrevask2.so").c_str()), 0);
  Open("1");
  const std::string active = Bytes(folder_ + "libTrevask.so"), ini = Ini();
  QStringList texts;
  Switch(QMessageBox::Yes, &texts);
  EXPECT_FALSE(CloseAsked()) << "no restart: the program could not start again";
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[1], CMainFrame::LangText("18002"));
  ExpectNothingChanged(active, ini);
}

TEST_F(ReaderSwitchTest, TheLoadedLibraryIsNeverWrittenInto) {
  // What a running process has mapped stays as it was: the new build is a new file.
  const std::string active = Bytes(folder_ + "libTrevask.so");
  const int held = ::open((folder_ + "libTrevask.so").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  struct stat before {};
  ::fstat(held, &before);
  ASSERT_TRUE(SwapReaderLibraryIn(folder_, "2"));
  struct stat now {};
  ASSERT_EQ(::stat((folder_ + "libTrevask.so").c_str(), &now), 0);
  EXPECT_NE(now.st_ino, before.st_ino);
  std::string content(size_t(before.st_size), '\0');
  ASSERT_EQ(::pread(held, &content[0], content.size(), 0), ssize_t(content.size()));
  EXPECT_TRUE(content == active);
  ::close(held);
  EXPECT_TRUE(Bytes(folder_ + "libTrevask.so") == build2_);
  // No temporary file is left behind.
  EXPECT_EQ(QDir(QString::fromStdString(folder_)).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ReaderSwitchTest, AFolderThatCannotBeWrittenChangesNothing) {
  // Root ignores file modes: a read-only mount where the test may make one.
  const std::string ro = dir_->path() + "/ro/";
  QDir().mkpath(QString::fromStdString(ro));
  bool mounted = false;
  if (geteuid() == 0) {
    if (::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=16m") != 0) GTEST_SKIP() << "no read-only mount here";
    mounted = true;
  }
  ASSERT_TRUE(MakeProgramFolder(ro));
  const std::string active = Bytes(ro + "libTrevask.so");
  if (mounted) {
    ASSERT_EQ(::mount("tmpfs", ro.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  } else {
    ::chmod(ro.c_str(), 0555);
  }
  EXPECT_FALSE(SwapReaderLibraryIn(ro, "2"));
  EXPECT_TRUE(Bytes(ro + "libTrevask.so") == active);
  EXPECT_FALSE(Exists(KeptReaderLibrary(ro)));
  if (mounted) {
    ::umount2(ro.c_str(), MNT_DETACH);
  } else {
    ::chmod(ro.c_str(), 0755);
  }
}

// The player's process that the test program's entry started, once it has mapped its disk
// reader: its id, or -1.
pid_t RestartedPlayer(const std::string& program) {
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + entry.toStdString() + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0 || std::string(exe, size_t(n)) != program) continue;
    if (Bytes("/proc/" + entry.toStdString() + "/maps").find("libTrevask.so") != std::string::npos) return pid;
  }
  return -1;
}

TEST(ReaderSwitchRestart, YesRestartsThePlayerWithTheOtherBuild) {
  qortest::ScratchDir dir("reader-restart");
  qortest::ScratchDir runtime("reader-restart-runtime");
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const std::string folder = dir.path() + "/";
  ASSERT_TRUE(MakeProgramFolder(folder));
  ASSERT_TRUE(Copy(BinDir() + "libVorpex.so", folder + "libVorpex.so"));
  ASSERT_TRUE(Copy(BinDir() + "QORPlayer", folder + "QORPlayer"));
  ASSERT_TRUE(playertest::WriteFile(folder + "ZARIVavade.ini", "[LANGUAGE]\nLANG=lan_en\n[RECORD]\nRECORDTYPE=1\n"));
  setenv("TREVASK_DISKS", (folder + "no-disk.img").c_str(), 1);

  PlayerEntryOptions options;
  options.program_folder = folder;
  options.module_path = folder + "QORPlayer";
  BoxAnswer yes(QMessageBox::Yes);
  playertest::WhenMainWindowShows search([](CMainFrame* frame) {
    frame->FindControl<QAbstractButton>(QStringLiteral("btn_search"))->click();
  });
  static int argc = 1;
  static char name[] = "QORPlayer";
  static char* argv[] = {name, nullptr};
  EXPECT_EQ(PlayerEntry(argc, argv, options), 0);
  unsetenv("TREVASK_DISKS");
  ASSERT_EQ(yes.texts_.size(), 1);
  EXPECT_EQ(GetAppSettings().GetRecordType(), "2");
  GetAppSettings().SetRestart(false);

  pid_t child = -1;
  ASSERT_TRUE(qortest::WaitFor([&] { return (child = RestartedPlayer(folder + "QORPlayer")) > 0; }))
      << "the player started again";
  const std::string maps = Bytes("/proc/" + std::to_string(child) + "/maps");
  struct stat active {};
  ASSERT_EQ(::stat((folder + "libTrevask.so").c_str(), &active), 0);
  // The mapping's file is the installed build: same inode, and that file is build 2.
  bool mapped_active = false;
  std::istringstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(folder + "libTrevask.so") == std::string::npos) continue;
    std::istringstream f(line);
    std::string range, perms, offset, device;
    unsigned long inode = 0;
    f >> range >> perms >> offset >> device >> inode;
    mapped_active = mapped_active || inode == active.st_ino;
  }
  EXPECT_TRUE(mapped_active) << maps;
  EXPECT_TRUE(Bytes(folder + "libTrevask.so") == Bytes(folder + "lib/libTrevask2.so"));
  EXPECT_TRUE(Bytes(folder + "libTrevask.so1") == Bytes(BinDir() + "libTrevask.so")) << "the build before is kept";
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
