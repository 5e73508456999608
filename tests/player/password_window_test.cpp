// The password window: only a password the check accepts is stored; every other way out
// stores nothing and answers 0; the password never reaches traces, standard error, titles or
// what assistive tools read.
#include "player/pwdinput/PwdInputWnd.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMessageBox>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/debug_output.h"
#include "platform/ini_file.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Edit.h"
#include "player/uikit/GuiThread.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/file_util.h"

namespace {

using dialogtest::FindShown;
using dialogtest::Script;

class PasswordWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("pwdwnd");
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"), "[PASSWORD]\nSAVE=3\n"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
    ASSERT_TRUE(uikit::CResourceManager::Instance().LoadLanguage("lan_en.xml"));
    owner_ = std::make_unique<QWidget>();
    owner_->show();
  }
  std::string PasswordFile() const { return dir_->File("skin/authz.dat"); }
  std::string Ini() const { return dir_->File("ZARIVavade.ini"); }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::unique_ptr<QWidget> owner_;  // the main window's place
};

uikit::CEditUI* Edit(CPwdInputWnd* w) { return w->FindControl<uikit::CEditUI>("edit_pwd"); }

// Types into the shown window's edit and confirms, by the button or by Enter.
Script::Step TypeAndConfirm(const QString& text, bool enter) {
  return [text, enter] {
    CPwdInputWnd* w = FindShown<CPwdInputWnd>();
    if (!w || QApplication::activeModalWidget() != w) return false;
    Edit(w)->setText(text);
    if (enter) {
      dialogtest::SendKey(Edit(w), Qt::Key_Return);
    } else {
      dialogtest::ClickControl(w, "btn_confirm");
    }
    return true;
  };
}

TEST_F(PasswordWindowTest, OnlyAPasswordTheCheckAcceptsIsStored) {
  const QString forty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
  const QString right = QString::fromUtf8("pässwörd 密码");
  QStringList checked;
  auto check = [&](const PwdItem_t& p) {
    EXPECT_TRUE(uikit::OnGuiThread());
    const QString text = QString::fromUtf8(p.text);
    checked << text;
    return text == right || text == forty.left(36);
  };
  qttest::ModalCatcher boxes;
  Script script({TypeAndConfirm("", false), TypeAndConfirm("wrong", false), [] {
                   // Refused: the window stays, the edit is emptied.
                   CPwdInputWnd* w = FindShown<CPwdInputWnd>();
                   if (!w || QApplication::activeModalWidget() != w) return false;
                   EXPECT_TRUE(Edit(w)->text().isEmpty());
                   return true;
                 },
                 TypeAndConfirm(right, true)});
  EXPECT_EQ(ShowPasswordWindow(owner_.get(), check), 1);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(boxes.texts(), QStringList({"Password cannot be empty, please re-enter", "Wrong password, please re-enter"}));
  EXPECT_EQ(checked, QStringList({"wrong", right}));
  ASSERT_EQ(GetAppSettings().PasswordList().size(), 1u);
  EXPECT_EQ(QString::fromUtf8(GetAppSettings().PasswordList()[0].text), right);
  EXPECT_EQ(plat::GetProfileInt("PASSWORD", "SAVE", 0, Ini().c_str()), 3);
  // The file keeps it across a restart.
  GetAppSettings().Load();
  EXPECT_EQ(QString::fromUtf8(GetAppSettings().PasswordRecord().text), right);

  // Forty characters: the first 36 bytes are offered and stored.
  Script script2({TypeAndConfirm(forty, false)});
  EXPECT_EQ(ShowPasswordWindow(owner_.get(), check), 1);
  const PwdItem_t stored = GetAppSettings().PasswordRecord();
  EXPECT_EQ(std::string(stored.text), forty.left(36).toStdString());
  for (size_t i = 36; i < sizeof(stored.text); ++i) EXPECT_EQ(stored.text[i], 0);
  EXPECT_EQ(GetAppSettings().PasswordList().size(), 2u);
}

TEST(PasswordItem, TheCutKeepsWholeCharacters) {
  struct Case {
    std::string text;
    std::string kept;
  };
  const std::string a35(35, 'a');
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {std::string(36, 'x'), std::string(36, 'x')},
      {std::string(40, 'y'), std::string(36, 'y')},
      {a35 + "\xC3\xA4", a35},                  // a two-byte character across the cut
      {std::string(34, 'b') + "\xE5\xAF\x86", std::string(34, 'b')},  // three bytes from byte 34
      {std::string(33, 'c') + "\xE5\xAF\x86", std::string(33, 'c') + "\xE5\xAF\x86"},
  };
  for (const Case& c : cases) {
    const PwdItem_t item = MakePasswordItem(c.text);
    EXPECT_EQ(std::string(item.text), c.kept) << c.text;
    for (size_t i = c.kept.size(); i < sizeof(item.text); ++i) EXPECT_EQ(item.text[i], 0);
  }
}

// Cancel, close, Escape and the window system's close: see settings_window_test.cpp, which
// runs them over both windows.

TEST_F(PasswordWindowTest, FromAWorkerTheCheckRunsOnTheGuiThreadAndAStopAnswersZero) {
  std::atomic<int> answer{-1};
  std::atomic<bool> check_on_gui{false};
  Script script({TypeAndConfirm("abc", false)});
  std::thread worker([&] {
    answer = ShowPasswordWindow(owner_.get(), [&](const PwdItem_t&) {
      check_on_gui = uikit::OnGuiThread();
      return true;
    });
  });
  ASSERT_TRUE(qttest::WaitFor([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_TRUE(check_on_gui.load());

  // The worker's owner stops it while the window shows: 0 at once, the window goes, nothing
  // is stored.
  const std::string before = dialogtest::FileState(PasswordFile());
  std::atomic<bool> stop{false};
  answer = -1;
  Script stopper({[&] {
    CPwdInputWnd* w = FindShown<CPwdInputWnd>();
    if (!w) return false;
    Edit(w)->setText("half typed");
    stop = true;
    return true;
  }});
  std::thread worker2([&] { answer = ShowPasswordWindow(owner_.get(), nullptr, &stop); });
  ASSERT_TRUE(qttest::WaitFor([&] { return answer.load() != -1; }));
  worker2.join();
  EXPECT_EQ(answer.load(), 0);
  ASSERT_TRUE(qttest::WaitFor([] { return FindShown<CPwdInputWnd>() == nullptr; }));
  EXPECT_EQ(dialogtest::FileState(PasswordFile()), before);
}

TEST_F(PasswordWindowTest, ThePasswordReachesNoTraceStandardErrorTitleOrAccessibleText) {
  const QString secret = QStringLiteral("Zx9-secret-Qw7");
  std::string traces;
  plat::SetDebugSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &traces);
  setenv("QOR_TRACE", "1", 1);
  dialogtest::StderrCapture err(dir_->File("stderr.txt"));
  QStringList seen;
  auto collect = [&seen](QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
      seen << w->windowTitle() << w->accessibleName() << w->toolTip();
      if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
        seen << a->text(QAccessible::Name) << a->text(QAccessible::Value) << a->text(QAccessible::Description);
      }
    }
    seen << root->windowTitle();
  };
  Script script({[&] {
                   CPwdInputWnd* w = FindShown<CPwdInputWnd>();
                   if (!w || QApplication::activeModalWidget() != w) return false;
                   Edit(w)->setText(secret);
                   collect(w);
                   dialogtest::ClickControl(w, "btn_confirm");  // refused
                   return true;
                 },
                 TypeAndConfirm(secret + "!", false)});
  qttest::ModalCatcher boxes;
  EXPECT_EQ(ShowPasswordWindow(owner_.get(), [&](const PwdItem_t& p) { return std::strcmp(p.text, "Zx9-secret-Qw7!") == 0; }),
            1);
  const std::string errors = err.Stop();
  unsetenv("QOR_TRACE");
  plat::SetDebugSink(nullptr, nullptr);
  EXPECT_EQ(errors.find("secret"), std::string::npos) << errors;
  EXPECT_EQ(traces.find("secret"), std::string::npos) << traces;
  for (const QString& text : seen) EXPECT_FALSE(text.contains("secret")) << text.toStdString();
  for (const QString& text : boxes.texts() + boxes.titles()) EXPECT_FALSE(text.contains("secret"));
  EXPECT_FALSE(seen.isEmpty());
}

TEST_F(PasswordWindowTest, FocusGoesToTheEditAtStartAndOnSixTicks) {
  CPwdInputWnd w(nullptr);
  ASSERT_TRUE(w.Create(nullptr, "PwdInputWnd"));
  EXPECT_EQ(w.GetWindowClassName(), "PwdInputWnd");
  EXPECT_TRUE(w.HasTimer(CPwdInputWnd::kTimerFocus));
  w.show();
  ASSERT_TRUE(qttest::WaitFor([&] { return !w.HasTimer(CPwdInputWnd::kTimerFocus); }));
  EXPECT_EQ(w.FocusTicks(), 6);
  EXPECT_EQ(w.focusWidget(), Edit(&w));  // the window's focus, active or not
  w.Close(0);
  ASSERT_TRUE(qttest::WaitFor([&] { return !w.isVisible(); }));
}

}  // namespace
