// The map browser on its own, in a small kit window: the control and its client (creation,
// the browser table, the offered operations, the program's context menu, the developer
// tools, pop-ups, the close protocol), the bridge ("clientMsg" in, Js2Cpp out as
// "renderMsg"), the map page's functions and what the profile lets the page fetch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/debug_output.h"
#include "player/browser/BrowserHandler.h"
#include "player/browser/BrowserProfile.h"
#include "player/browser/BrowserTable.h"
#include "player/browser/CefBrowserUI.h"
#include "player/browser/EarlyBrowser.h"
#include "player/browser/RendererApp.h"
#include "player/uikit/XmlWindow.h"
#include "tests/player/file_util.h"
#include "tests/player/map_test_env.h"
#include "tests/player/qt_test_env.h"
#include "tests/support/test_support.h"

namespace {

using maptest::MarkerStateOf;
using maptest::RunScript;

// A kit window holding one browser control. Like the main window it takes the first
// WM_CLOSE over to close its browser, and closes at the final one.
class HostWindow : public uikit::CXMLWnd {
 public:
  HostWindow() : uikit::CXMLWnd(QStringLiteral("none.xml")), control(new CCefBrowserUI(this)) {
    control->setObjectName(QStringLiteral("web_map"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    resize(480, 360);
  }
  CCefBrowserUI* const control;
  std::vector<WPARAM> closes;

 protected:
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM w, LPARAM, bool& handled) override {
    handled = false;
    if (message != uikit::WM_CLOSE) return 0;
    closes.push_back(w);
    if (w != CBrowserHandler::kFinalCloseParam && control->HasBrowser() && !control->GetBrowser()->IsClosed()) {
      handled = true;
      control->CloseBrowser(true);
    }
    return 0;
  }
};

// The program's traces while the object lives.
class Traces {
 public:
  Traces() {
    plat::SetDebugSink(
        [](const char* text, void* user) {
          auto* self = static_cast<Traces*>(user);
          std::lock_guard<std::mutex> hold(self->mutex_);
          self->text_ += text;
        },
        this);
  }
  ~Traces() { plat::SetDebugSink(nullptr, nullptr); }
  bool Holds(const std::string& part) {
    std::lock_guard<std::mutex> hold(mutex_);
    return text_.find(part) != std::string::npos;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() : dir_("browser") {}
  void SetUp() override {
    page_path_ = maptest::MakeMapFolder(dir_.path(), tiles_.Template());
    ASSERT_FALSE(page_path_.isEmpty()) << "no built map folder beside the test";
  }
  void TearDown() override {
    host_.reset();
    EXPECT_TRUE(qttest::WaitForPostedEvents());
  }

  // A shown host whose browser has loaded the map page.
  void Open() {
    host_ = std::make_unique<HostWindow>();
    host_->show();
    host_->control->SetUrl(page_path_);
    ASSERT_TRUE(host_->control->CreateBrowser(&spy_));
    EXPECT_FALSE(host_->control->HasBrowser());  // it arrives a moment later
    ASSERT_TRUE(qttest::WaitFor([&] { return host_->control->HasBrowser(); }));
    ASSERT_TRUE(qttest::WaitFor([&] { return !spy_.load_ends.empty(); }));
    ASSERT_TRUE(qttest::WaitFor([&] { return Renderer() && Renderer()->PageConnected(); }));
  }
  // The map page in a plain view on the program's profile, as the print window shows it (no
  // bridge), with `script` (when named) in its documents before their own scripts run.
  ::testing::AssertionResult ShowPlainPage(QWebEngineView* view, const QWebEngineScript& script = {}) {
    view->setPage(new QWebEnginePage(browser::ProgramProfile(), view));
    browser::ProgramRequestFilter()->AllowMapFolder(QFileInfo(page_path_).absolutePath());
    if (!script.name().isEmpty()) view->page()->scripts().insert(script);
    bool loaded = false;
    const QMetaObject::Connection heard =
        QObject::connect(view, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
    view->resize(320, 240);
    view->show();
    view->load(QUrl::fromLocalFile(page_path_));
    ::testing::AssertionResult done = qttest::WaitFor([&] { return loaded; });
    QObject::disconnect(heard);
    return done << " (the map page did not load)";
  }
  QWebEnginePage* Page() { return host_->control->GetMainFrame(); }
  browser::CRendererApp* Renderer() { return browser::RendererOf(Page()); }
  void Send(const char* command, const QString& json) { browser::SendClientMessage(Page(), command, json); }

  qortest::ScratchDir dir_;
  maptest::TileServer tiles_;
  QString page_path_;
  maptest::SpyDelegate spy_;
  std::unique_ptr<HostWindow> host_;
};

TEST_F(BrowserTest, CreationTableAndOfferedOperations) {
  // A control without a browser does nothing and has nothing to give.
  CCefBrowserUI bare;
  bare.SetUrl(page_path_);
  bare.LoadUrl();
  bare.Navigate(page_path_);
  bare.GoBack();
  bare.Reload();
  bare.ReloadIgnoreCache();
  bare.CloseBrowser(true);
  EXPECT_EQ(bare.GetBrowser(), nullptr);
  EXPECT_EQ(bare.GetMainFrame(), nullptr);
  EXPECT_EQ(bare.GetClass(), "CefBrowserUI");
  EXPECT_EQ(bare.GetInterface("cefbrowser"), &bare);
  EXPECT_EQ(bare.GetInterface("Button"), nullptr);

  Open();
  const auto b = host_->control->GetBrowser();
  ASSERT_EQ(spy_.created.size(), 1u);
  EXPECT_EQ(spy_.created[0], b);
  EXPECT_EQ(host_->control->GetHandler()->GetBrowser(), b);
  EXPECT_EQ(host_->control->GetHandler()->BrowserIdentifier(), b->GetIdentifier());
  ASSERT_EQ(browser::Browsers().count(b->GetIdentifier()), 1u);
  EXPECT_EQ(browser::Browsers().size(), 1u);
  EXPECT_EQ(spy_.load_ends.back(), 200);
  EXPECT_EQ(spy_.titles.back(), "Map");
  EXPECT_EQ(b->View()->parentWidget(), host_->control);
  EXPECT_EQ(b->View()->geometry(), host_->control->rect());
  // A control that has its browser keeps it.
  host_->control->SetBrowser(std::make_shared<browser::CBrowser>(nullptr));
  EXPECT_EQ(host_->control->GetBrowser(), b);

  // The view follows the control; hiding the parent hides it without touching the
  // control's own state.
  host_->resize(600, 420);
  ASSERT_TRUE(qttest::WaitFor([&] { return b->View()->geometry() == host_->control->rect(); }));
  host_->hide();
  EXPECT_FALSE(b->View()->isVisible());
  EXPECT_FALSE(host_->control->isHidden());
  host_->show();
  EXPECT_TRUE(b->View()->isVisible());

  // Navigate, back, forward, reload, the stored address.
  const QString other = QFileInfo(page_path_).absolutePath() + "/other.htm";
  ASSERT_TRUE(playertest::WriteFile(other.toStdString(), "<html><head><title>Other</title></head></html>"));
  host_->control->Navigate(other);
  ASSERT_TRUE(qttest::WaitFor([&] { return spy_.titles.back() == "Other"; }));
  host_->control->GoBack();
  ASSERT_TRUE(qttest::WaitFor([&] { return spy_.titles.back() == "Map"; }));
  host_->control->GoForward();
  ASSERT_TRUE(qttest::WaitFor([&] { return spy_.titles.back() == "Other"; }));
  const size_t before_load = spy_.load_ends.size();
  host_->control->LoadUrl();
  ASSERT_TRUE(qttest::WaitFor([&] { return spy_.titles.back() == "Map" && spy_.load_ends.size() > before_load; }));
  for (void (CCefBrowserUI::*reload)() : {&CCefBrowserUI::Reload, &CCefBrowserUI::ReloadIgnoreCache}) {
    const size_t ends = spy_.load_ends.size();
    const int starts = spy_.load_starts;
    (host_->control->*reload)();
    EXPECT_TRUE(qttest::WaitFor([&] { return spy_.load_starts > starts && spy_.load_ends.size() > ends; }))
        << spy_.load_starts << " " << starts;
  }
  EXPECT_EQ(spy_.addresses.back(), QUrl::fromLocalFile(QFileInfo(page_path_).absoluteFilePath()));

  // SetOwner hands the events to another delegate.
  maptest::SpyDelegate other_spy;
  host_->control->GetHandler()->SetOwner(host_->control, &other_spy);
  host_->control->Reload();
  EXPECT_TRUE(qttest::WaitFor([&] { return !other_spy.load_ends.empty(); }));
}

TEST_F(BrowserTest, PopupsAndDownloadsNeverHappen) {
  Open();
  const int windows = QApplication::topLevelWidgets().size();
  RunScript(Page(), "window.open('other.htm'); var a = document.createElement('a'); a.href = 'x.htm';"
                    "a.target = '_blank'; document.body.appendChild(a); a.click(); 1");
  ASSERT_TRUE(qttest::WaitFor([&] { return spy_.popups.size() >= 2; }));
  // Refused as they were asked for: a window would come with what that posted.
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  // A download the page starts is cancelled.
  std::vector<QWebEngineDownloadRequest*> downloads;
  QObject::connect(browser::ProgramProfile(), &QWebEngineProfile::downloadRequested, Page(),
                   [&](QWebEngineDownloadRequest* d) { downloads.push_back(d); });
  RunScript(Page(), "var d = document.createElement('a'); d.href = 'tiles.js'; d.download = 'x.js';"
                    "document.body.appendChild(d); d.click(); 1");
  ASSERT_TRUE(qttest::WaitFor([&] { return !downloads.empty(); }));
  EXPECT_TRUE(qttest::WaitFor([&] { return downloads[0]->state() == QWebEngineDownloadRequest::DownloadCancelled; }));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir_.File("x.js"))));
}

TEST_F(BrowserTest, TheContextMenuIsTheProgramsOwn) {
  Open();
  // A right click on the page shows the program's menu; read it and close it.
  QStringList shown;
  QList<int> ids;
  QTimer reader;
  reader.setInterval(10);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
      ids << (a->isSeparator() ? 0 : a->data().toInt());
    }
    menu->close();
  });
  reader.start();
  QWidget* view = host_->control->GetBrowser()->View();
  emit view->customContextMenuRequested(QPoint(20, 20));
  reader.stop();
  EXPECT_EQ(ids, (QList<int>{26501, 26500, 26502, 0, 26503}));
  EXPECT_EQ(shown, (QStringList{QString::fromUtf8("\xE5\x88\xB7\xE6\x96\xB0\xE7\xAA\x97\xE5\x8F\xA3"),
                                QString::fromUtf8("\xE6\x98\xBE\xE7\xA4\xBA\xE5\xBC\x80\xE5\x8F\x91\xE7\xAA\x97\xE5\x8F\xA3"),
                                QString::fromUtf8("\xE5\x85\xB3\xE9\x97\xAD\xE5\xBC\x80\xE5\x8F\x91\xE7\xAA\x97\xE5\x8F\xA3"),
                                "-",
                                QString::fromUtf8("\xE8\xB0\x83\xE8\xAF\x95\xE5\xBD\x93\xE5\x89\x8D\xE5\x86\x85\xE5\xAE\xB9")}));
  // The page's own menu never shows: the view asks the program.
  EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(BrowserTest, DeveloperToolsOpenCentredAndCloseAlone) {
  Open();
  auto handler = host_->control->GetHandler();
  const auto b = host_->control->GetBrowser();
  EXPECT_FALSE(handler->OnContextMenuCommand(b, 26504));
  handler->OnContextMenuCommand(b, 26502);  // nothing open: nothing happens
  EXPECT_EQ(handler->DevToolsWindow(), nullptr);

  ASSERT_TRUE(handler->OnContextMenuCommand(b, 26500));
  QWebEngineView* tools = handler->DevToolsWindow();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->windowTitle(), "DevTools");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int w = area.width() / 2, h = area.height() / 2;
  EXPECT_EQ(tools->geometry(), QRect(area.left() + w / 2, area.top() + h / 2, w, h));
  EXPECT_EQ(Page()->devToolsPage(), tools->page());
  ASSERT_TRUE(handler->OnContextMenuCommand(b, 26503));  // the same window again
  EXPECT_EQ(handler->DevToolsWindow(), tools);
  ASSERT_TRUE(handler->OnContextMenuCommand(b, 26502));
  ASSERT_TRUE(qttest::WaitFor([&] { return handler->DevToolsWindow() == nullptr; }));

  // Closing the tools' own window leaves the browser, its table entry and its window.
  handler->ShowDevTools(b);
  ASSERT_NE(handler->DevToolsWindow(), nullptr);
  handler->DevToolsWindow()->close();
  ASSERT_TRUE(qttest::WaitFor([&] { return handler->DevToolsWindow() == nullptr; }));
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_TRUE(host_->isVisible());
  EXPECT_TRUE(host_->closes.empty());
  EXPECT_EQ(browser::Browsers().count(b->GetIdentifier()), 1u);
  EXPECT_FALSE(b->IsClosed());
}

TEST_F(BrowserTest, TheWindowClosesOnceItsBrowserIsGone) {
  Open();
  const auto b = host_->control->GetBrowser();
  bool closed = false;
  QObject::connect(host_.get(), &uikit::CXMLWnd::Closed, [&] { closed = true; });
  host_->close();  // the user's close: WM_CLOSE 0, taken over
  EXPECT_FALSE(closed);
  ASSERT_TRUE(qttest::WaitFor([&] { return closed; }));
  EXPECT_EQ(host_->closes, (std::vector<WPARAM>{0, 2}));
  EXPECT_TRUE(b->IsClosed() || !b->View()->isVisible());
  EXPECT_EQ(browser::Browsers().count(b->GetIdentifier()), 0u);
  EXPECT_EQ(host_->control->GetHandler()->GetBrowser(), nullptr);
  // The control keeps its (closed) browser.
  EXPECT_EQ(host_->control->GetBrowser(), b);
}

TEST_F(BrowserTest, ClosingWithoutForceAndFromAnotherThread) {
  Open();
  bool closed = false;
  QObject::connect(host_.get(), &uikit::CXMLWnd::Closed, [&] { closed = true; });
  // The page's own window.close() closes nothing.
  RunScript(Page(), "window.close(); 1");
  // The script has run (its value came back), and what its close asked for reached the
  // window's thread ahead of that value.
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_FALSE(closed);
  EXPECT_TRUE(host_->closes.empty());
  // A close asked from another thread is carried out on the window's thread, asking the page.
  auto handler = host_->control->GetHandler();
  std::thread([handler] { handler->CloseAllBrowsers(false); }).join();
  ASSERT_TRUE(qttest::WaitFor([&] { return closed; }));
  EXPECT_EQ(host_->closes, (std::vector<WPARAM>{2}));
}

TEST_F(BrowserTest, AWindowGoneBeforeItsBrowserClosedGetsNothing) {
  Open();
  const int id = host_->control->GetBrowser()->GetIdentifier();
  host_->control->CloseBrowser(true);  // the close request comes a moment later
  host_.reset();                       // ...after the window went
  EXPECT_TRUE(qttest::WaitFor([&] { return browser::Browsers().count(id) == 0; }));
}

TEST_F(BrowserTest, ClosingWhileThePageLoads) {
  // A page that never finishes loading: its image waits on a server that does not answer.
  maptest::TileServer hanging(QColor(0, 0, 0), true);
  // The hanging server is a tile address of the map folder too.
  ASSERT_FALSE(maptest::MakeMapFolder(dir_.path(), hanging.Template()).isEmpty());
  const QString slow = QFileInfo(page_path_).absolutePath() + "/slow.htm";
  const QString image = QString(hanging.Template()).replace("{z}/{x}/{y}", "1/1/1");
  ASSERT_TRUE(playertest::WriteFile(slow.toStdString(), "<html><body><img src='" + image.toStdString() + "'></body></html>"));
  host_ = std::make_unique<HostWindow>();
  host_->show();
  host_->control->SetUrl(slow);
  ASSERT_TRUE(host_->control->CreateBrowser(&spy_));
  ASSERT_TRUE(qttest::WaitFor([&] { return hanging.Requests() > 0; }));
  EXPECT_TRUE(spy_.load_ends.empty());
  bool closed = false;
  QObject::connect(host_.get(), &uikit::CXMLWnd::Closed, [&] { closed = true; });
  host_->close();
  ASSERT_TRUE(qttest::WaitFor([&] { return closed; }));
  EXPECT_EQ(host_->closes, (std::vector<WPARAM>{0, 2}));
}

TEST_F(BrowserTest, ClientMessagesWaitForThePageNewestPerCommand) {
  host_ = std::make_unique<HostWindow>();
  host_->show();
  host_->control->SetUrl(page_path_);
  ASSERT_TRUE(host_->control->CreateBrowser(&spy_));
  ASSERT_TRUE(qttest::WaitFor([&] { return host_->control->HasBrowser(); }));
  // Sent before the page is up: they wait, the newest of each command.
  ASSERT_FALSE(Renderer()->PageConnected());
  Send("initMap", R"(["BMap"])");
  Send("createOrUpdate", R"(["first","car","first",22.5,113.9,10])");
  Send("createOrUpdate", R"(["second","car","second",22.5503097,113.9391486,270])");
  ASSERT_TRUE(qttest::WaitFor([&] { return Renderer()->PageConnected(); }));
  ASSERT_TRUE(qttest::WaitFor([&] { return MarkerStateOf(Page()).value("shown").toBool(); }));
  QJsonObject state = MarkerStateOf(Page());
  EXPECT_EQ(state.value("kind").toString(), "BMap");
  EXPECT_EQ(state.value("text").toString(), "second");
  EXPECT_DOUBLE_EQ(state.value("latitude").toDouble(), 22.5503097);
  EXPECT_DOUBLE_EQ(state.value("longitude").toDouble(), 113.9391486);
  EXPECT_EQ(state.value("rotation").toString(), "rotate(270deg)");

  // A reload shows the page's start state; nothing is replayed.
  const int ends = static_cast<int>(spy_.load_ends.size());
  host_->control->Reload();
  ASSERT_TRUE(qttest::WaitFor([&] { return static_cast<int>(spy_.load_ends.size()) > ends; }));
  ASSERT_TRUE(qttest::WaitFor([&] { return Renderer()->PageConnected(); }));
  // A message sent now reaches the page after anything replayed at its connection.
  Send("setMapCenter", R"(["10.5","20.25"])");
  ASSERT_TRUE(
      qttest::WaitFor([&] { return MarkerStateOf(Page()).value("center").toArray() == QJsonArray{10.5, 20.25}; }));
  state = MarkerStateOf(Page());
  EXPECT_FALSE(state.value("shown").toBool());
  EXPECT_EQ(state.value("kind").toString(), "");
}

// The program starts its map page before the main window exists; the control takes that
// browser as it stands and hears what its page did meanwhile, in order.
TEST_F(BrowserTest, AnEarlyBrowserIsAdoptedAsItStands) {
  const auto early_views = [] {
    std::vector<QWebEngineView*> views;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* v = qobject_cast<QWebEngineView*>(w)) views.push_back(v);
    return views;
  };
  // One that nobody takes goes when the program discards it.
  const QString other = QFileInfo(page_path_).absolutePath() + "/other.htm";
  browser::StartEarlyBrowser(CCefBrowserUI::AddressOf(other));
  ASSERT_EQ(early_views().size(), 1u);
  QPointer<QWebEngineView> discarded(early_views()[0]);
  browser::DiscardEarlyBrowser();
  EXPECT_TRUE(discarded.isNull());

  const QUrl url = CCefBrowserUI::AddressOf(page_path_);
  browser::StartEarlyBrowser(url);
  browser::StartEarlyBrowser(CCefBrowserUI::AddressOf(other));  // one waits already: nothing
  ASSERT_EQ(early_views().size(), 1u);
  QWebEngineView* const view = early_views()[0];
  EXPECT_FALSE(view->isVisible());
  // Another address takes nothing; the early browser keeps waiting.
  EXPECT_EQ(browser::TakeEarlyBrowser(CCefBrowserUI::AddressOf(other)), nullptr);
  // The page loads without a window; what it says over the bridge waits for the handler.
  ASSERT_TRUE(qttest::WaitFor([&] { return browser::RendererOf(view->page())->PageConnected(); }));
  RunScript(view->page(), "Js2Cpp('early', 1); 1");
  // Nothing shows when the message has reached the program: a moment for it to get there
  // first, so that it waits for the handler. Should it come later, the handler takes it at
  // once and the check below still holds.
  qttest::Spin(std::chrono::milliseconds(200));

  host_ = std::make_unique<HostWindow>();
  host_->show();
  host_->control->SetUrl(page_path_);
  ASSERT_TRUE(host_->control->CreateBrowser(&spy_));
  ASSERT_TRUE(qttest::WaitFor([&] { return host_->control->HasBrowser(); }));
  const auto b = host_->control->GetBrowser();
  EXPECT_EQ(b->View(), view);
  EXPECT_EQ(view->parentWidget(), host_->control);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->geometry(), host_->control->rect());
  EXPECT_TRUE(early_views().empty());
  ASSERT_EQ(spy_.created.size(), 1u);
  EXPECT_EQ(browser::Browsers().count(b->GetIdentifier()), 1u);
  EXPECT_EQ(spy_.load_starts, 1);
  EXPECT_EQ(spy_.load_ends, std::vector<int>{200});
  ASSERT_FALSE(spy_.addresses.empty());
  EXPECT_EQ(spy_.addresses.back(), url);
  ASSERT_FALSE(spy_.titles.empty());
  EXPECT_EQ(spy_.titles.back(), "Map");
  EXPECT_TRUE(qttest::WaitFor([&] { return spy_.LastMessage("early") == QStringList{"early", "1"}; }));
  // Nothing was reloaded: the bridge is up and carries the program's messages.
  EXPECT_TRUE(Renderer()->PageConnected());
  Send("initMap", R"(["BMap"])");
  ASSERT_TRUE(qttest::WaitFor([&] { return MarkerStateOf(Page()).value("kind").toString() == "BMap"; }));
  // Later events come as they happen.
  host_->control->Reload();
  EXPECT_TRUE(qttest::WaitFor([&] { return spy_.load_starts == 2 && spy_.load_ends.size() == 2; }));
}

TEST_F(BrowserTest, TheBridgeBothWays) {
  Open();
  // Js2Cpp, directly and as a method of `external`: "renderMsg" with the string values.
  RunScript(Page(), "Js2Cpp('a', 1); external.Js2Cpp('b', true, null); Js2Cpp(); 1");
  ASSERT_TRUE(qttest::WaitFor([&] { return spy_.messages.size() >= 3; }));
  EXPECT_EQ(spy_.messages[0].name, "renderMsg");
  EXPECT_EQ(spy_.messages[0].arguments, (QStringList{"a", "1"}));
  EXPECT_EQ(spy_.messages[1].arguments, (QStringList{"b", "true", "null"}));
  EXPECT_TRUE(spy_.messages[2].arguments.isEmpty());

  // The three commands call the page's functions with their JSON arguments; anything else
  // is ignored.
  Send("initMap", R"(["GMap"])");
  Send("createOrUpdate", R"(["2021-03-04 05:06:07 54.3 km/h","car","2021-03-04 05:06:07 54.3 km/h",22.5533389,113.9342806,270])");
  Send("setMapCenter", R"(["10.5","20.25"])");
  Send("evalScript", R"(["document.title = 'x'"])");
  Send("createOrUpdate", R"(not json)");
  Send("createOrUpdate", R"({"0": "no array"})");
  // The page reports its marker through Js2Cpp.
  RunScript(Page(), "MarkerState(); 1");
  ASSERT_TRUE(qttest::WaitFor([&] { return !spy_.LastMessage("MarkerState").isEmpty(); }));
  const QJsonObject state = QJsonDocument::fromJson(spy_.LastMessage("MarkerState").value(1).toUtf8()).object();
  EXPECT_EQ(state.value("kind").toString(), "GMap");
  EXPECT_EQ(state.value("text").toString(), "2021-03-04 05:06:07 54.3 km/h");
  EXPECT_EQ(state.value("title").toString(), "2021-03-04 05:06:07 54.3 km/h");
  EXPECT_DOUBLE_EQ(state.value("latitude").toDouble(), 22.5533389);
  EXPECT_DOUBLE_EQ(state.value("heading").toDouble(), 270);
  EXPECT_EQ(RunScript(Page(), "document.title").toString(), "Map");
  // setMapCenter moved the map, not the marker.
  EXPECT_EQ(state.value("center").toArray(), (QJsonArray{10.5, 20.25}));
}

TEST_F(BrowserTest, ThePageShowsTextAsTextAndKeepsItsMarker) {
  Open();
  RunScript(Page(), "Initialize('GMap'); CreateOrUpdate('<b>bold</b> & <img src=x onerror=alert(1)>', 'car', 't', "
                    "10, 20, 450)");
  QJsonObject s = MarkerStateOf(Page());
  EXPECT_EQ(s.value("text").toString(), "<b>bold</b> & <img src=x onerror=alert(1)>");
  EXPECT_EQ(s.value("rotation").toString(), "rotate(90deg)");
  EXPECT_EQ(RunScript(Page(), "document.querySelectorAll('.car-label b, .car-label img').length").toInt(), 0);
  // Positions that are not finite numbers in range leave the marker where it was.
  for (const char* bad : {"NaN, 1", "1, Infinity", "91, 0", "0, 180.5", "'x', 1", "null, 1", "'', ''"}) {
    EXPECT_FALSE(RunScript(Page(), QString("CreateOrUpdate('moved', 'car', 'moved', %1, 0)").arg(bad)).toBool()) << bad;
    EXPECT_FALSE(RunScript(Page(), QString("SetMapCenter(%1)").arg(bad)).toBool()) << bad;
  }
  s = MarkerStateOf(Page());
  EXPECT_EQ(s.value("latitude").toDouble(), 10);
  EXPECT_EQ(s.value("longitude").toDouble(), 20);
  // Texts of numbers are numbers; an empty marker text shows no label.
  EXPECT_TRUE(RunScript(Page(), "CreateOrUpdate('', 'car', '', '22.5', '113.9', '45')").toBool());
  s = MarkerStateOf(Page());
  EXPECT_EQ(s.value("text").toString(), "");
  EXPECT_DOUBLE_EQ(s.value("latitude").toDouble(), 22.5);
  // (the label fades out before it leaves the page)
  EXPECT_TRUE(qttest::WaitFor(
      [&] { return RunScript(Page(), "document.querySelectorAll('.car-label').length").toInt() == 0; }));
  // Initialize clears the marker; the tiles are the kind's.
  RunScript(Page(), "Initialize('BMap')");
  s = MarkerStateOf(Page());
  EXPECT_FALSE(s.value("shown").toBool());
  EXPECT_EQ(s.value("tiles").toString(), tiles_.Template());
}

TEST_F(BrowserTest, ThePageWorksWithoutTheBridge) {
  // As the print window shows it: a plain view, no bridge, the functions called directly.
  QWebEngineView view;
  ASSERT_TRUE(ShowPlainPage(&view));
  EXPECT_EQ(RunScript(view.page(), "typeof Js2Cpp").toString(), "undefined");
  RunScript(view.page(), "Initialize('GMap'); CreateOrUpdate('m', 'car', 'm', 22.55, 113.93, 90)");
  const QJsonObject s = MarkerStateOf(view.page());
  EXPECT_TRUE(s.value("shown").toBool());
  EXPECT_EQ(s.value("text").toString(), "m");
}

// The map finishes what it draws when the runtime leaves a frame request unanswered (as it
// can on a loaded machine, until another request comes): here every request made while
// none waits is held back that way, and the tiles still fade in all the way.
TEST_F(BrowserTest, TilesFadeInFullyWhenFrameRequestsGoUnanswered) {
  QWebEngineScript stalls;
  stalls.setName(QStringLiteral("stalled frame requests"));
  stalls.setInjectionPoint(QWebEngineScript::DocumentCreation);
  stalls.setWorldId(QWebEngineScript::MainWorld);
  // A request made while none waits is held back, answered only with the next request;
  // a held request can be cancelled, as Leaflet does before it asks again.
  stalls.setSourceCode(QStringLiteral(
      "(function () {"
      "  var ask = window.requestAnimationFrame.bind(window), cancel = window.cancelAnimationFrame.bind(window);"
      "  var held = [], next = -1;"
      "  window.heldRequests = 0;"
      "  window.requestAnimationFrame = function (callback) {"
      "    if (!held.length) { held.push({id: next, callback: callback}); window.heldRequests++; return next--; }"
      "    var waiting = held; held = [];"
      "    return ask(function (t) { waiting.forEach(function (h) { h.callback(t); }); callback(t); });"
      "  };"
      "  window.cancelAnimationFrame = function (id) {"
      "    held = held.filter(function (h) { return h.id !== id; });"
      "    if (id > 0) cancel(id);"
      "  };"
      "})();"));
  QWebEngineView view;
  ASSERT_TRUE(ShowPlainPage(&view, stalls));
  RunScript(view.page(), "Initialize('GMap'); CreateOrUpdate('m', 'car', 'm', 22.55, 113.93, 90)");
  const QString opacities = QStringLiteral(
      "Array.from(document.querySelectorAll('img.leaflet-tile-loaded')).map(function (t) {"
      " return t.style.opacity; }).join(',')");
  QString seen;
  EXPECT_TRUE(qttest::WaitFor([&] {
    seen = RunScript(view.page(), opacities).toString();
    const QStringList each = seen.split(',');
    return !seen.isEmpty() && std::all_of(each.begin(), each.end(), [](const QString& o) { return o == "1"; });
  })) << "tile opacities: " << seen.toStdString();
  EXPECT_GT(RunScript(view.page(), "window.heldRequests").toInt(), 0);
}

// The browser's locale reaches the page: its language, the runtime's own dates and numbers,
// and what the tile servers are told.
TEST_F(BrowserTest, ThePageSpeaksTheBrowsersLocale) {
  Open();
  EXPECT_EQ(RunScript(Page(), "navigator.language").toString(), "zh-CN");
  EXPECT_EQ(RunScript(Page(), "Intl.DateTimeFormat().resolvedOptions().locale").toString(), "zh-CN");
  Send("initMap", R"(["GMap"])");
  Send("createOrUpdate", R"(["x","car","x",22.55,113.93,0])");
  ASSERT_TRUE(qttest::WaitFor([&] { return tiles_.Requests() > 0; }));
  EXPECT_TRUE(tiles_.AcceptLanguage().startsWith("zh-CN")) << tiles_.AcceptLanguage().toStdString();
}

TEST_F(BrowserTest, ThePageReachesNothingButItsFolderAndTileImages) {
  std::vector<std::pair<QUrl, bool>> seen;
  browser::ProgramRequestFilter()->SetObserver(
      [&](const QUrl& url, QWebEngineUrlRequestInfo::ResourceType, bool allowed) { seen.push_back({url, allowed}); });
  Open();
  Send("initMap", R"(["GMap"])");
  Send("createOrUpdate", R"(["x","car","x",22.55,113.93,0])");
  ASSERT_TRUE(qttest::WaitFor([&] { return tiles_.Requests() > 0; }));
  // Navigation away and remote scripts are refused.
  const QString script = QString(tiles_.Template()).replace("{z}/{x}/{y}.png", "0/0/0.js");
  Traces traces;
  RunScript(Page(), "var s = document.createElement('script'); s.src = '" + script +
                        "'; document.head.appendChild(s); location.href = 'https://example.com/'; 1");
  // Both refused: the script's request and the navigation.
  ASSERT_TRUE(qttest::WaitFor([&] {
    return std::any_of(seen.begin(), seen.end(), [&](const auto& r) { return r.first == QUrl(script) && !r.second; }) &&
           traces.Holds("refused navigation to https://example.com/");
  }));
  EXPECT_EQ(Page()->url(), QUrl::fromLocalFile(QFileInfo(page_path_).absoluteFilePath()));
  browser::ProgramRequestFilter()->SetObserver(nullptr);
  const QString folder = QFileInfo(page_path_).absolutePath() + "/";
  int refused = 0;
  for (const auto& r : seen) {
    const QUrl& u = r.first;
    const bool inside = (u.isLocalFile() && u.toLocalFile().startsWith(folder)) || u.scheme() == "qrc" ||
                        u.toString().startsWith(tiles_.Template().section('{', 0, 0));
    if (r.second) {
      EXPECT_TRUE(inside) << u.toString().toStdString();
    } else {
      ++refused;
    }
  }
  EXPECT_GE(refused, 1);  // the remote script
}

TEST(MapRequestFilter, WhatMayBeFetched) {
  qortest::ScratchDir dir("filter");
  const std::string map = dir.File("map");
  QDir().mkpath(QString::fromStdString(map));
  ASSERT_TRUE(playertest::WriteFile(map + "/Import.htm", "x"));
  ASSERT_TRUE(playertest::WriteFile(dir.File("secret.txt"), "x"));
  ASSERT_TRUE(QFile::link(QString::fromStdString(dir.File("secret.txt")), QString::fromStdString(map + "/link.txt")));
  ASSERT_TRUE(playertest::WriteFile(map + "/tiles.js",
                                    "// tiles\nvar TILE_SOURCES = {\"GMap\": {\"url\": \"https://Tiles.Example.org/osm/{z}/{x}/{y}.png\"},"
                                    " \"BMap\": {\"url\": \"javascript:{z}\"}, \"X\": {\"url\": \"https://host{s}.example.org/{z}\"}};\n"));
  EXPECT_EQ(browser::ReadTileTemplates(QString::fromStdString(map)).size(), 3);
  EXPECT_EQ(browser::TilePrefix("https://Tiles.Example.org/osm/{z}/{x}/{y}.png"), "https://tiles.example.org/osm/");
  EXPECT_EQ(browser::TilePrefix("javascript:{z}"), "");
  EXPECT_EQ(browser::TilePrefix("https://host{s}.example.org/{z}"), "");
  EXPECT_EQ(browser::TilePrefix("https://user@host.org/{z}"), "");
  EXPECT_TRUE(browser::ReadTileTemplates(QString::fromStdString(dir.path())).isEmpty());

  browser::CMapRequestFilter filter;
  filter.AllowMapFolder(QString::fromStdString(map));
  using RT = QWebEngineUrlRequestInfo;
  struct Case {
    QString url;
    RT::ResourceType type;
    bool allowed;
  } cases[] = {
      {QUrl::fromLocalFile(QString::fromStdString(map + "/Import.htm")).toString(), RT::ResourceTypeMainFrame, true},
      {QUrl::fromLocalFile(QString::fromStdString(map + "/../secret.txt")).toString(), RT::ResourceTypeSubResource, false},
      {QUrl::fromLocalFile(QString::fromStdString(map + "/link.txt")).toString(), RT::ResourceTypeSubResource, false},
      {QUrl::fromLocalFile(QString::fromStdString(dir.path() + "/map2/x.js")).toString(), RT::ResourceTypeScript, false},
      {"qrc:///qtwebchannel/qwebchannel.js", RT::ResourceTypeScript, true},
      {"https://tiles.example.org/osm/3/4/5.png", RT::ResourceTypeImage, true},
      {"https://tiles.example.org/osm/3/4/5.png", RT::ResourceTypeScript, false},
      {"https://tiles.example.org/other/3.png", RT::ResourceTypeImage, false},
      {"https://tiles.example.org.evil.net/osm/1.png", RT::ResourceTypeImage, false},
      {"https://u:p@tiles.example.org/osm/1.png", RT::ResourceTypeImage, false},
      {"http://tiles.example.org/osm/1.png", RT::ResourceTypeImage, false},
      {"https://example.com/", RT::ResourceTypeMainFrame, false},
      {"data:text/html,x", RT::ResourceTypeSubFrame, false},
  };
  for (const Case& c : cases) EXPECT_EQ(filter.Allows(QUrl(c.url), c.type), c.allowed) << c.url.toStdString();
  EXPECT_TRUE(filter.AllowsNavigation(QUrl::fromLocalFile(QString::fromStdString(map + "/Import.htm"))));
  EXPECT_FALSE(filter.AllowsNavigation(QUrl("https://tiles.example.org/osm/")));
  EXPECT_FALSE(filter.AllowsNavigation(QUrl::fromLocalFile(QString::fromStdString(dir.File("secret.txt")))));
}

}  // namespace
