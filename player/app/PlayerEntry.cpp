#include "player/app/PlayerEntry.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <clocale>
#include <memory>

#include "common/utility.h"
#include "player/app/BrowserRuntime.h"
#include "player/app/EngineImports.h"
#include "player/app/ProcessStart.h"
#include "player/app/SessionBus.h"
#include "player/app/SingleInstance.h"
#include "player/app/Updater.h"
#include "player/browser/BrowserProfile.h"
#include "player/browser/CefBrowserUI.h"
#include "player/browser/EarlyBrowser.h"
#include "player/mainframe/MainFrame.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ResourceManager.h"

namespace {

const char kMainLayout[] = "main.xml";
const char kMainTitle[] = "QORPlayer";
const char kAlreadyRunning[] = "Program already running!";

void CentreOnScreen(QWidget* w) {
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect r = w->frameGeometry();
  r.moveCenter(screen->availableGeometry().center());
  w->move(r.topLeft());
}

}  // namespace

int PlayerEntry(int& argc, char** argv, const PlayerEntryOptions& options) {
  // Settings first: everything after reads them.
  CAppSettings& settings = GetAppSettings();
  settings.SetPaths(options.program_folder, options.module_path);
  settings.Load();

  GetUpdater().CheckUpdate(options.module_path);

  std::unique_ptr<QApplication> own_app;
  if (!QApplication::instance()) {
    session_bus::UseOnlyAnExistingBus();
    browser_runtime::PrepareProcess();
    own_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
  }
  // Qt adopts the user's locale on Unix; numbers the program writes into scripts and files
  // must keep '.' as their decimal point whatever the C library would print.
  std::setlocale(LC_NUMERIC, "C");

  // The skin is packed into the program; without it the window simply has no controls.
  uikit::CResourceManager& resources = uikit::CResourceManager::Instance();
  resources.SetSkinRoot(QStringLiteral(":/skin/"));
  if (!resources.HasFile(QString::fromLatin1(kMainLayout))) DebugPrint(0, "skin: %s missing", kMainLayout);

  // One player per user, decided before any window or browser exists.
  CSingleInstance instance;
  if (!instance.Acquire()) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromLatin1(kAlreadyRunning), QMessageBox::Ok);
    box.exec();
    return 0;
  }

  // The browser runtime starts its helper processes, and the map page its load, while the
  // window is being built; the window's map control takes that browser when it exists.
  browser::ProgramProfile();
  browser::StartEarlyBrowser(CCefBrowserUI::AddressOf(QString::fromStdString(settings.MapPagePath())));
  auto frame = std::make_unique<CMainFrame>(QString::fromLatin1(kMainLayout));
  frame->Create(nullptr, QString::fromLatin1(kMainTitle));
  frame->SetDPI(96);
  ASF_Initialize();
  CentreOnScreen(frame.get());
  frame->ShowModal();
  // The window stops playback as it closes; however its loop ended, no play handle
  // outlives it into the engine's shutdown.
  frame->StopAll();

  instance.Release();
  ASF_UnInitialize();
  frame.reset();
  browser::DiscardEarlyBrowser();
  resources.Release();
  own_app.reset();

  if (settings.GetRestart()) StartProgram(settings.ModulePath(), {});
  return 0;
}
