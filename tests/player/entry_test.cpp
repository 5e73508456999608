#include "player/app/PlayerEntry.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "player/app/SessionBus.h"
#include "player/app/SingleInstance.h"
#include "player/app/Updater.h"
#include "player/mainframe/MainFrame.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/file_util.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"

namespace {

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  ASSERT_TRUE(playertest::WriteFile(path, text));
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> b = qortest::ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

using playertest::FindMainFrame;

// A program folder and a private runtime folder (for the single-instance lock).
class EntryTest : public ::testing::Test {
 protected:
  EntryTest() : dir_("entry"), runtime_("entry-runtime") {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    options_.program_folder = dir_.path() + "/";
    options_.module_path = dir_.File("QORPlayer");
  }
  ~EntryTest() override { GetAppSettings().SetRestart(false); }

  int Run() {
    static int argc = 1;
    static char name[] = "QORPlayer";
    static char* argv[] = {name, nullptr};
    return PlayerEntry(argc, argv, options_);
  }

  qortest::ScratchDir dir_;
  qortest::ScratchDir runtime_;
  PlayerEntryOptions options_;
};

TEST_F(EntryTest, SecondInstanceShowsTheMessageAndEndsWithZero) {
  CSingleInstance first;
  ASSERT_TRUE(first.Acquire());
  qttest::ModalCatcher boxes;
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "Program already running!");
  EXPECT_EQ(boxes.titles()[0], "");
  EXPECT_EQ(FindMainFrame(), nullptr);
}

TEST_F(EntryTest, StartsInTheConfiguredLanguageAndReleasesTheLockAtTheEnd) {
  WriteText(dir_.File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n");
  QString title, window_title;
  bool second_refused = false;
  playertest::WhenMainWindowShows run([&](CMainFrame* frame) {
    title = uikit::ControlText(frame->FindControl("title"));
    window_title = frame->windowTitle();
    CSingleInstance second;
    second_refused = !second.Acquire();
    uikit::PostMessage(frame, uikit::WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(title, " Q-ORRPlayer v1.1");
  EXPECT_EQ(window_title, "QORPlayer");
  EXPECT_TRUE(second_refused);
  EXPECT_EQ(FindMainFrame(), nullptr);
  CSingleInstance after;
  EXPECT_TRUE(after.Acquire());
}

TEST_F(EntryTest, RestartStartsTheProgramAfterTheLockIsReleased) {
  // The "program" started again records whether the lock was free when it started.
  const std::string marker = dir_.File("restarted");
  setenv("QOR_TEST_LOCK", CSingleInstance::LockPath().c_str(), 1);
  setenv("QOR_TEST_MARK", marker.c_str(), 1);
  WriteText(options_.module_path,
            "#!/bin/sh\nif flock -n \"$QOR_TEST_LOCK\" true; then echo free > \"$QOR_TEST_MARK\"; "
            "else echo held > \"$QOR_TEST_MARK\"; fi\n",
            0755);
  playertest::WhenMainWindowShows run([&](CMainFrame* frame) {
    GetAppSettings().SetRestart(true);
    uikit::PostMessage(frame, uikit::WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(), 0);
  ASSERT_TRUE(qttest::WaitFor([&] { return ReadText(marker).size() > 0; }));
  EXPECT_EQ(ReadText(marker), "free\n");
}

TEST(Updater, ArgumentNamesServerProgramAndLanguage) {
  const std::string server = CVelqrunImpl::kUpdateServer;
  EXPECT_EQ(server.substr(server.size() - 16), "/public/upgrade/");
  EXPECT_EQ(CVelqrunImpl::UpdaterArgument("/opt/my app/My Player.bin", "lan_en"), server + "MyPlayer/ 2");
  EXPECT_EQ(CVelqrunImpl::UpdaterArgument("/opt/app/QORPlayer", "lan_ru"), server + "QORPlayer/ 0");
  EXPECT_EQ(CVelqrunImpl::UpdaterPath("/opt/app/QORPlayer"), "/opt/app/Velqrun/Velqrun.exe");
  for (const char* lang : {"lan_cn", "lan_tw", "lan_ru", "LAN_EN", ""}) EXPECT_EQ(CVelqrunImpl::GetLangArg(lang), 0);
  EXPECT_EQ(CVelqrunImpl::GetLangArg("lan_en"), 2);
}

TEST(Updater, StartedOnlyWhenPresentAndEndedAtExit) {
  qortest::ScratchDir dir("updater");
  const std::string module = dir.File("QORPlayer");
  {
    CVelqrunImpl updater;
    updater.CheckUpdate(module);
    EXPECT_EQ(updater.Process(), -1);
  }
  ASSERT_EQ(mkdir(dir.File("Velqrun").c_str(), 0755), 0);
  const std::string out = dir.File("args");
  setenv("QOR_TEST_OUT", out.c_str(), 1);
  WriteText(dir.File("Velqrun/Velqrun.exe"),
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$QOR_TEST_OUT.tmp\"; mv \"$QOR_TEST_OUT.tmp\" \"$QOR_TEST_OUT\"\n"
            "exec sleep 30\n",
            0755);
  CVelqrunImpl updater;
  updater.CheckUpdate(module);
  const pid_t pid = updater.Process();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(qttest::WaitFor([&] { return !ReadText(out).empty(); }));
  EXPECT_EQ(ReadText(out), "1\n" + CVelqrunImpl::UpdaterArgument(module, GetAppSettings().GetLanguage()) + "\n");
  QElapsedTimer t;
  t.start();
  updater.Finish(100);
  EXPECT_GE(t.elapsed(), 100);
  EXPECT_LT(t.elapsed(), 2000);
  EXPECT_NE(kill(pid, 0), 0);  // ended and reaped
  EXPECT_EQ(updater.Process(), -1);
}

// The session bus the program's D-Bus clients get: the one the environment names or the
// user's bus socket; where neither exists, none (libdbus would start one for the display).
TEST(SessionBus, OnlyAnExistingBusIsUsed) {
  qortest::ScratchDir with_socket("bus-socket"), with_file("bus-file"), empty("bus-none");
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socket_path = with_socket.File("bus");
  ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  WriteText(with_file.File("bus"), "");

  const char* const unset = nullptr;
  const struct {
    const char* address;  // DBUS_SESSION_BUS_ADDRESS before
    std::string runtime;  // XDG_RUNTIME_DIR
    const char* after;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", empty.path(), "unix:path=/run/user/1000/bus"},
      {unset, with_socket.path(), unset},
      {unset, with_file.path(), session_bus::kNoBus},
      {unset, empty.path(), session_bus::kNoBus},
      {"", with_socket.path(), unset},
      {"", empty.path(), session_bus::kNoBus},
  };
  const char* saved_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = saved_address ? saved_address : "";
  const std::string saved_runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  for (const auto& c : cases) {
    if (c.address)
      setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    session_bus::UseOnlyAnExistingBus();
    const char* after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(after ? std::string(after) : "(unset)", c.after ? std::string(c.after) : "(unset)")
        << "before: " << (c.address ? c.address : "(unset)") << ", runtime folder " << c.runtime;
  }
  close(fd);
  if (saved_runtime.empty())
    unsetenv("XDG_RUNTIME_DIR");
  else
    setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  if (saved_address)
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
