// The settings window: OK writes only what changed, switches the language at once and
// restarts only when the record type's build became active; every way of cancelling, in
// this window and in the password window, leaves the settings and password files as they
// were.
#include "player/setwnd/SetWnd.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <memory>

#include "platform/ini_file.h"
#include "player/mainframe/MainMessages.h"
#include "player/pwdinput/PwdInputWnd.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/file_util.h"
#include "tests/player/url_recorder.h"

namespace {

using dialogtest::FindShown;
using dialogtest::Script;

// The main window's stand-in: records what the settings window posts to it.
class Owner : public uikit::CXMLWnd {
 public:
  // Built from "none.xml"; the tests use it only as a parent window and a recorder of posted
  // messages.
  Owner() : uikit::CXMLWnd(QStringLiteral("none.xml")) {}
  std::vector<uint32_t> messages;

 protected:
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM, LPARAM, bool& handled) override {
    // Messages are kept in arrival order; OwnerGot only asks whether one came.
    messages.push_back(message);
    handled = true;  // the owner stays for the next test step
    return 0;
  }
};

class SettingsWindowTest : public ::testing::Test {
 protected:
  // Each call starts a case afresh. It makes a new folder holding the given settings text (no file
  // when empty), points the shared settings object at it and reloads it, clears the restart flag
  // and loads the language resources for the loaded language, e.g. "lan_en.xml".
  void Start(const std::string& ini) {
    dir_.reset();  // the same folder name is made again
    dir_ = std::make_unique<qortest::ScratchDir>("setwnd");
    if (!ini.empty()) {
      ASSERT_TRUE(playertest::WriteFile(Ini(), ini));
    }
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    // GetAppSettings() returns the object the window changes, and it lives on across cases, so a
    // restart flag left by an earlier case would leak in.
    GetAppSettings().SetRestart(false);
    uikit::CResourceManager& res = uikit::CResourceManager::Instance();
    res.SetSkinRoot(":/skin/");
    const QString language = QString::fromStdString(GetAppSettings().GetLanguage());
    res.SetLanguage(language);
    ASSERT_TRUE(res.LoadLanguage(language + ".xml"));
    // The hook records every reader build the window asks for and answers with build_installed_,
    // read at call time, so a case may change it after Start.
    SetReaderLibrarySwap([this](const std::string& type) {
      swaps_.push_back(type);
      return build_installed_;
    });
    owner_ = std::make_unique<Owner>();
    owner_->Create(nullptr, "owner");
  }
  void TearDown() override {
    // The hook captures this; removing it keeps a later test from calling into a destroyed
    // fixture.
    SetReaderLibrarySwap(nullptr);
    owner_.reset();
  }
  std::string Ini() const { return dir_->File("ZARIVavade.ini"); }
  std::string PasswordFile() const { return dir_->File("skin/authz.dat"); }
  std::string IniValue(const char* section, const char* key) const {
    char buf[1024];
    plat::GetProfileString(section, key, "<none>", buf, sizeof buf, Ini().c_str());
    return buf;
  }
  bool OwnerGot(uint32_t message) const {
    return std::find(owner_->messages.begin(), owner_->messages.end(), message) != owner_->messages.end();
  }

  // A step that acts on the settings window once it is the active modal window.
  static Script::Step OnSettings(std::function<void(CSetWnd*)> act) {
    // Returns false without acting until a settings window exists and is the active modal widget.
    return [act] {
      CSetWnd* w = FindShown<CSetWnd>();
      if (!w || QApplication::activeModalWidget() != w) return false;
      act(w);
      return true;
    };
  }
  // Selects by the item's user data, such as "lan_en", not by its shown text.
  static void Choose(CSetWnd* w, const char* combo, const char* userdata) {
    auto* c = w->FindControl<uikit::CComboUI>(combo);
    c->SelectItem(c->findData(QString::fromLatin1(userdata), uikit::CComboUI::kUserDataRole));
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::unique_ptr<Owner> owner_;
  std::vector<std::string> swaps_;
  bool build_installed_ = true;
};

TEST_F(SettingsWindowTest, OkWithoutAChangeWritesNothingAndDoesNotRestart) {
  Start("[LANGUAGE]\nLANG=lan_en\n[MAP]\nTYPE=google\nSPEEDUNIT=MP/H\n[AUDIO]\nAUDIOTYPE=3\n"
        "[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=/data/clips/\n");
  // The file's bytes before OK, compared afterwards to prove that values equal to the loaded ones
  // are not written back.
  const std::string before = dialogtest::FileState(Ini());
  // Catches message boxes, so an unexpected one would show up in texts().
  qttest::ModalCatcher boxes;
  Script script({OnSettings([](CSetWnd* w) {
    EXPECT_EQ(w->FindControl<uikit::CComboUI>("lan_combo")->SelectedUserData(), "lan_en");
    EXPECT_EQ(w->FindControl<uikit::CComboUI>("map_combo")->SelectedUserData(), "google");
    EXPECT_EQ(w->FindControl<uikit::CComboUI>("speed_combo")->currentText(), "MP/H");
    EXPECT_EQ(w->FindControl<uikit::CComboUI>("audio_combo")->SelectedUserData(), "3");
    EXPECT_EQ(w->FindControl<uikit::CComboUI>("record_combo")->SelectedUserData(), "1");
    EXPECT_EQ(w->FindControl<QLabel>("edit_download")->text(), "/data/clips/");
    EXPECT_FALSE(w->FindControl("btn_clearpwd")->isEnabled());  // no stored password
    dialogtest::ClickControl(w, "btn_confirm");
  })});
  ShowSettingsWindow(owner_.get());
  EXPECT_TRUE(script.Done());
  // What the window posted to its owner has arrived.
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_EQ(dialogtest::FileState(Ini()), before);
  // OK posts WM_SETTINGS_APPLIED; WM_CLOSE comes only with a restart, as the record-type cases
  // check.
  EXPECT_TRUE(OwnerGot(mainmsg::WM_SETTINGS_APPLIED));
  EXPECT_FALSE(OwnerGot(uikit::WM_CLOSE));
  EXPECT_FALSE(GetAppSettings().GetRestart());
  EXPECT_TRUE(swaps_.empty());
  EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(SettingsWindowTest, ALanguageOnlyChangeWritesLangSwitchesAtOnceSwapsAndRestarts) {
  Start("");
  QString title_at_notice;
  // The notice is a modal box that blocks the script, so a 5 ms timer watches for it. The timer
  // records the box's title and text, notes the settings window's title at that moment and accepts
  // the box.
  QTimer notice_watch;
  QStringList notices;
  notice_watch.setInterval(5);
  QObject::connect(&notice_watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    notices << box->windowTitle() + "|" + box->text();
    if (CSetWnd* w = FindShown<CSetWnd>()) title_at_notice = uikit::ControlText(w->FindControl("title_lb"));
    box->accept();
  });
  notice_watch.start();
  Script script({OnSettings([](CSetWnd* w) {
    // Before the change the title is in the default language, as no settings file was written.
    EXPECT_EQ(uikit::ControlText(w->FindControl("title_lb")), QString::fromUtf8("系统设置"));
    Choose(w, "lan_combo", "lan_en");
    dialogtest::ClickControl(w, "btn_confirm");
  })});
  ShowSettingsWindow(owner_.get());
  EXPECT_EQ(IniValue("LANGUAGE", "LANG"), "lan_en");
  EXPECT_EQ(IniValue("RECORD", "RECORDTYPE"), "<none>");
  EXPECT_EQ(title_at_notice, "System Setup");  // English before the notice
  EXPECT_EQ(notices, QStringList({"Tips|Saved successfully, will restart the application"}));
  EXPECT_EQ(swaps_, std::vector<std::string>({"1"}));  // the unchanged type's build again
  EXPECT_TRUE(GetAppSettings().GetRestart());
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_TRUE(OwnerGot(uikit::WM_CLOSE));
  // The switch is in the shared resource manager, not only in the settings window's labels.
  EXPECT_EQ(uikit::CResourceManager::Instance().Text("10602"), "System Setup");
}

// The record type is written only once its build is active; without the build nothing
// restarts, and a language chosen with it still applies.
TEST_F(SettingsWindowTest, TheRecordTypeIsKeptOnlyWhenItsBuildIsInstalled) {
  struct Case {
    bool installed;
    bool also_language;
    const char* record_type;
    bool restart;
    const char* notice;
  };
  const Case cases[] = {
      {true, false, "2", true, "Saved successfully, will restart the application"},
      {false, false, "<none>", false, "The disk reader for this record type is not installed; the record type stays "
                                      "unchanged."},
      {false, true, "<none>", false, "The disk reader for this record type is not installed; the record type stays "
                                     "unchanged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.installed ? "installed" : "missing") + (c.also_language ? " + language" : ""));
    Start("[LANGUAGE]\nLANG=lan_en\n");
    // Start does not reset this flag, so each case sets it; the hook reads it only when called.
    build_installed_ = c.installed;
    qttest::ModalCatcher boxes;
    Script script({OnSettings([&](CSetWnd* w) {
      Choose(w, "record_combo", "2");
      if (c.also_language) Choose(w, "lan_combo", "lan_ru");
      dialogtest::ClickControl(w, "btn_confirm");
    })});
    ShowSettingsWindow(owner_.get());
    ASSERT_TRUE(qttest::WaitForPostedEvents());
    // The window asks for the chosen type's build whether or not it turns out to be installed.
    EXPECT_EQ(swaps_, std::vector<std::string>({"2"}));
    EXPECT_EQ(IniValue("RECORD", "RECORDTYPE"), c.record_type);
    // Without the build the record type in memory also stays "1", not only the one in the file.
    EXPECT_EQ(GetAppSettings().GetRecordType(), c.installed ? "2" : "1");
    EXPECT_EQ(GetAppSettings().GetRestart(), c.restart);
    EXPECT_EQ(OwnerGot(uikit::WM_CLOSE), c.restart);
    ASSERT_EQ(boxes.texts().size(), 1);
    if (c.also_language) {
      EXPECT_EQ(IniValue("LANGUAGE", "LANG"), "lan_ru");
      // With lan_ru chosen, the notice already comes in Russian: the language is applied before
      // the refusal shows.
      EXPECT_EQ(boxes.texts()[0].toStdString(),
                "Модуль чтения дисков для этого типа записи не установлен; тип записи не изменён.");
    } else {
      EXPECT_EQ(boxes.texts()[0].toStdString(), c.notice);
    }
    // Start does not clear the hook's record, so each case clears it here.
    swaps_.clear();
  }
}

TEST_F(SettingsWindowTest, ChosenPathsSurviveDialogFileAndRestartOrAreRefused) {
  Start("[LANGUAGE]\nLANG=lan_en\n");
  // Long enough that its label shows it shortened, short enough for the settings file.
  const QString odd = QString::fromStdString(dir_->path()) + "/" + QString(120, 'l') + QString::fromUtf8("/a folder/Кадры 录像");
  // Counted in UCS-4 code points, since the 259 limit is in characters, not UTF-16 units or bytes.
  ASSERT_LE((odd + "/").toUcs4().size(), 259);
  ASSERT_TRUE(QDir().mkpath(odd));
  const QString trailing = QString::fromStdString(dir_->path()) + "/ends with blank ";
  ASSERT_TRUE(QDir().mkpath(trailing));
  QString deep = QString::fromStdString(dir_->path());
  while (deep.size() < 300) deep += "/" + QString(40, 'd');
  ASSERT_TRUE(QDir().mkpath(deep));
  // Its content is not a picture; only the path is checked.
  const std::string logo = dir_->File("logo file.png");
  ASSERT_TRUE(playertest::WriteFile(logo, "not really a picture"));
  // A file name ending in a blank, the other path that must be refused.
  const std::string blank_logo = dir_->File("logo file ");
  ASSERT_TRUE(playertest::WriteFile(blank_logo, "x"));

  qttest::ModalCatcher boxes;
  std::unique_ptr<qttest::FileDialogAnswer> answer;
  QStringList filters;
  auto browse = [&](const char* button, const QString& path) {
    return OnSettings([&answer, &filters, button, path](CSetWnd* w) {
      // Each browse answers the next file dialog with path. filters keeps the name filters of the
      // last dialog opened, the logo's.
      answer = std::make_unique<qttest::FileDialogAnswer>(path, [&filters](QFileDialog* d) { filters = d->nameFilters(); });
      dialogtest::ClickControl(w, button);
    });
  };
  // Order matters. The deep folder comes after trailing, so its refusal must leave trailing in
  // place, and the blank-ended logo comes before the good one.
  Script script({browse("btn_download_browser", odd),  // no final '/'
                 browse("btn_shotcut_browser", trailing), browse("btn_shotcut_browser", deep),
                 browse("btn_logo_browser", QString::fromStdString(blank_logo)),
                 browse("btn_logo_browser", QString::fromStdString(logo)), OnSettings([&](CSetWnd* w) {
                   EXPECT_EQ(w->DownloadFolder(), odd + "/");
                   // A final '/' is added, so the folder whose name ends in a blank now ends in
                   // '/' and is usable.
                   EXPECT_EQ(w->SnapshotFolder(), trailing + "/");
                   EXPECT_EQ(w->LogoFile(), QString::fromStdString(logo));
                   // The label may show the path shortened; OK writes the whole path.
                   EXPECT_EQ(w->FindControl<QLabel>("edit_download")->toolTip(), odd + "/");
                   EXPECT_NE(w->FindControl<QLabel>("edit_download")->text(), odd + "/");
                   dialogtest::ClickControl(w, "btn_confirm");
                 })});
  ShowSettingsWindow(owner_.get());
  ASSERT_TRUE(script.Done());
  const QString refused = "This path cannot be used: it holds a control character, ends with a blank or is longer "
                          "than 259 characters.";
  // One refusal each, for the deep folder and for the blank-ended logo name.
  EXPECT_EQ(boxes.texts(), QStringList({refused, refused}));
  EXPECT_EQ(filters.size(), 2);
  EXPECT_TRUE(filters[0].startsWith("All Files(*.*)"));
  // The whole path reaches the file, not the shortened label text.
  EXPECT_EQ(IniValue("DOWNLOADFOLDER", "DOWNLOADFOLDERFULLPATH"), (odd + "/").toStdString());
  EXPECT_EQ(IniValue("SHOTCUTFILE", "SHOTCUTFILEFULLPATH"), (trailing + "/").toStdString());
  // The next run reads the same paths.
  CAppSettings next;
  next.SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
  next.Load();
  EXPECT_EQ(next.GetDownloadFolder(), (odd + "/").toStdString());
  EXPECT_EQ(next.GetSnapshotFolder(), (trailing + "/").toStdString());
  EXPECT_EQ(next.GetLogoFile(), logo);
}

// The layout has no tabs and no list; pages and rows added here stand for them. A "tab_btn"
// option shows the page its user data names, other options and unknown pages change
// nothing; a row click is taken from "listitem" only and changes no setting.
TEST_F(SettingsWindowTest, TabOptionsShowTheirPageAndRowClicksChangeNothing) {
  Start("");
  // Made directly, not shown modally, so the handlers can be called and their return values
  // checked.
  CSetWnd w;
  ASSERT_TRUE(w.Create(nullptr, "setwnd"));
  auto* tabs = new QWidget(&w);
  tabs->setObjectName("main_tablayout");
  // Two pages, named as the options' user data names them, under a widget named main_tablayout.
  QWidget* pages[2] = {new QWidget(tabs), new QWidget(tabs)};
  pages[0]->setObjectName("page_paths");
  pages[1]->setObjectName("page_map");
  auto option = [&](const char* name, const char* page) {
    auto* o = new uikit::COptionUI(&w);
    o->setObjectName(name);
    uikit::SetUserData(o, page);
    return o;
  };
  w.show();
  struct Case {
    const char* option;
    const char* page;
    bool shown;
    bool map_visible;  // afterwards
  };
  const Case cases[] = {
      {"tab_btn", "page_map", true, true},
      {"other_btn", "page_paths", false, true},  // only "tab_btn" switches pages
      {"tab_btn", "page_none", false, true},     // no such page: the shown one stays
      {"tab_btn", "page_paths", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.page);
    // Each case makes a new option carrying the page name as user data; OnSelectChanged returns
    // true only when it switched pages.
    uikit::TNotifyUI msg{"selectchanged", option(c.option, c.page)};
    EXPECT_EQ(w.OnSelectChanged(msg), c.shown);
    // Exactly one page is visible after each case.
    EXPECT_EQ(pages[1]->isVisible(), c.map_visible);
    EXPECT_NE(pages[0]->isVisible(), c.map_visible);
  }
  // Through the window's notifications, as a click on the option sends it.
  w.SendNotify("selectchanged", option("tab_btn", "page_map"));
  EXPECT_TRUE(pages[1]->isVisible());

  const std::string before = dialogtest::FileState(Ini());
  QWidget row(&w);
  row.setObjectName("listitem");
  uikit::TNotifyUI click{"itemclick", &row};
  // A row named "listitem" is taken and the same row renamed is not; neither changes the file or
  // closes the window.
  EXPECT_TRUE(w.OnItemClick(click));
  row.setObjectName("videoitem");
  EXPECT_FALSE(w.OnItemClick(click));
  w.SendNotify("itemclick", &row);
  EXPECT_EQ(dialogtest::FileState(Ini()), before);
  EXPECT_TRUE(w.isVisible());
}

// Characters count, not bytes: "/" and 258 more makes 259 and passes, and one more fails. A blank
// is refused only at the very end, so "blank /" passes.
TEST(SettingsPaths, UsablePaths) {
  struct Case {
    QString path;
    bool usable;
  };
  const Case cases[] = {
      {"/data/clips/", true},
      {QString::fromUtf8("/data/a b/Кадры 录像/"), true},
      {"/data/x\n[RECORD]\nRECORDTYPE=2/", false},
      {"/data/tab\there/", false},
      {"/data/ends with blank /", true},
      {"/data/ends with blank ", false},
      {"/" + QString(258, 'x'), true},
      {"/" + QString(259, 'x'), false},
      {"/" + QString(258, QChar(0x5F55)), true},  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(IsUsableSettingsPath(c.path), c.usable) << c.path.toStdString();
}


// The open buttons hand the folders shown in the window to the URL recorder as local file URLs, in
// click order and with blanks kept.
TEST_F(SettingsWindowTest, OpenFolderOpensTheWorkingCopy) {
  Start("[SHOTCUTFILE]\nSHOTCUTFILEFULLPATH=/data/shots/\n[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=/data/a b/\n");
  playertest::FileUrlRecorder recorder;
  Script script({OnSettings([](CSetWnd* w) {
    dialogtest::ClickControl(w, "btn_shotcut_open");
    dialogtest::ClickControl(w, "btn_download_open");
    dialogtest::ClickControl(w, "btn_cancel");
  })});
  ShowSettingsWindow(owner_.get());
  ASSERT_EQ(recorder.urls.size(), 2);
  EXPECT_EQ(recorder.urls[0].toLocalFile(), "/data/shots/");
  EXPECT_EQ(recorder.urls[1].toLocalFile(), "/data/a b/");
}

// Every way of leaving without OK, in both windows, leaves both files byte for byte as they
// were; clearing the passwords acts at once and stays done after a Cancel.
TEST_F(SettingsWindowTest, CancelPathsOfBothWindowsLeaveBothFilesUnchanged) {
  struct Case {
    const char* window;
    const char* way;
  };
  // Six ways out of the settings window and four out of the password window, each run on a fresh
  // folder.
  const Case cases[] = {
      {"settings", "btn_cancel"},        {"settings", "closebtn"},        {"settings", "escape"},
      {"settings", "window system"},     {"settings", "browse then cancel"}, {"settings", "clear then cancel"},
      {"password", "btn_cancel"},        {"password", "closebtn"},        {"password", "escape"},
      {"password", "window system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + ": " + c.way);
    Start("[LANGUAGE]\nLANG=lan_en\n[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=/data/old/\n[PASSWORD]\nSAVE=1\n");
    // A stored password enables btn_clearpwd and gives the password file a record to lose.
    GetAppSettings().AddPassword(MakePasswordItem("stored one"));
    const std::string ini_before = dialogtest::FileState(Ini());
    const std::string pwd_before = dialogtest::FileState(PasswordFile());
    const std::string way = c.way;
    const QString other = QString::fromStdString(dir_->path());
    std::unique_ptr<qttest::FileDialogAnswer> answer;
    // Escape goes to the given focus widget, else to the window. "window system" closes the window
    // as its frame would, and any other way names a button to click.
    auto leave = [way](uikit::CXMLWnd* w, QWidget* focus) {
      if (way == "escape") {
        dialogtest::SendKey(focus ? focus : w, Qt::Key_Escape);
      } else if (way == "window system") {
        w->close();
      } else {
        dialogtest::ClickControl(w, way.c_str());
      }
    };
    if (std::string(c.window) == "settings") {
      std::vector<Script::Step> steps;
      // The browsed folder shows in the window with a final '/', and Cancel must still drop it.
      if (way == "browse then cancel") {
        steps.push_back(OnSettings([&](CSetWnd* w) {
          answer = std::make_unique<qttest::FileDialogAnswer>(other);
          dialogtest::ClickControl(w, "btn_download_browser");
        }));
        steps.push_back(OnSettings([&](CSetWnd* w) {
          EXPECT_EQ(w->DownloadFolder(), other + "/");
          dialogtest::ClickControl(w, "btn_cancel");
        }));
      } else if (way == "clear then cancel") {
        steps.push_back(OnSettings([](CSetWnd* w) {
          EXPECT_TRUE(w->FindControl("btn_clearpwd")->isEnabled());
          dialogtest::ClickControl(w, "btn_clearpwd");
          EXPECT_FALSE(w->FindControl("btn_clearpwd")->isEnabled());
          dialogtest::ClickControl(w, "btn_cancel");
        }));
      } else {
        // Language and record type both change before leaving, so any save would show in the file,
        // the swaps or the restart flag.
        steps.push_back(OnSettings([&](CSetWnd* w) {
          Choose(w, "lan_combo", "lan_ru");
          Choose(w, "record_combo", "2");
          leave(w, nullptr);
        }));
      }
      Script script(steps);
      ShowSettingsWindow(owner_.get());
      EXPECT_TRUE(script.Done());
    } else {
      Script script({[&] {
        CPwdInputWnd* w = FindShown<CPwdInputWnd>();
        if (!w || QApplication::activeModalWidget() != w) return false;
        auto* edit = w->FindControl("edit_pwd");
        // Text is typed into edit_pwd before leaving, so leaving must drop typed input too.
        uikit::SetControlText(edit, "typed");
        leave(w, edit);
        return true;
      }});
      // Leaving the password window without OK gives 0.
      EXPECT_EQ(ShowPasswordWindow(owner_.get(), [](const PwdItem_t&) { return true; }), 0);
    }
    ASSERT_TRUE(qttest::WaitForPostedEvents());
    EXPECT_EQ(dialogtest::FileState(Ini()), ini_before);
    if (way == "clear then cancel") {
      // A file without a password: the 16-byte header alone.
      EXPECT_EQ(dialogtest::FileState(PasswordFile()).size(), 16u);
      // Clearing takes effect at once and the Cancel does not undo it.
      EXPECT_FALSE(GetAppSettings().HasPasswordRecord());
    } else {
      EXPECT_EQ(dialogtest::FileState(PasswordFile()), pwd_before);
      EXPECT_EQ(GetAppSettings().PasswordList().size(), 1u);
    }
    // Nothing chosen before leaving is applied: language, restart flag, owner message and build
    // swap all stay as they were.
    EXPECT_EQ(GetAppSettings().GetLanguage(), "lan_en");
    EXPECT_FALSE(GetAppSettings().GetRestart());
    EXPECT_FALSE(OwnerGot(mainmsg::WM_SETTINGS_APPLIED));
    EXPECT_TRUE(swaps_.empty());
  }
}

}  // namespace

