// Shared by the tests of the map browser: a map folder made from the build's bin/map with
// tile addresses of the test's choosing, a local tile server, a script runner and a spy on
// the browser's delegate. The tests run offline: their tiles come from 127.0.0.1.
#pragma once
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebEnginePage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/browser/Browser.h"
#include "player/browser/CefBrowserUI.h"
#include "player/browser/ICefBrowserHandler.h"
#include "player/mainframe/MainFrame.h"
#include "tests/player/qt_test_env.h"

namespace maptest {

// The map page as the build copies it beside the programs.
inline QString BuiltMapFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/map"); }

// Copies the built map folder to <program_folder>/map; with a tile template, tiles.js then
// names it for both kinds. The map page's path; empty on failure.
inline QString MakeMapFolder(const std::string& program_folder, const QString& tile_template = QString()) {
  const QString from = BuiltMapFolder();
  const QString to = QString::fromStdString(program_folder) + QStringLiteral("/map");
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + file.mid(from.size());
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::copy(file, target)) return QString();
  }
  if (!tile_template.isEmpty()) {
    QFile tiles(to + QStringLiteral("/tiles.js"));
    if (!tiles.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    const QString source = QStringLiteral("{\"url\": \"%1\", \"attribution\": \"test tiles\", \"maxZoom\": 19}")
                               .arg(tile_template);
    tiles.write(QStringLiteral("var TILE_SOURCES = {\"GMap\": %1, \"BMap\": %1};\n").arg(source).toUtf8());
  }
  const QString page = to + QStringLiteral("/Import.htm");
  return QFile::exists(page) ? page : QString();
}

// A picture as PNG bytes, as a tile server sends it.
inline QByteArray PngOf(const QImage& picture) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png;
}

// A 256 x 256 PNG of one colour.
inline QByteArray SolidTile(QColor colour) {
  QImage tile(256, 256, QImage::Format_RGB32);
  tile.fill(colour);
  return PngOf(tile);
}

// Serves a PNG tile for every GET of "/{z}/{x}/{y}.png", or keeps every request waiting. It
// answers from a thread of its own, as a server elsewhere would: its answers do not wait for
// the GUI thread, which the program under test and the test's own looks share.
class TileServer {
 public:
  // The PNG answer to a request's path ("/z/x/y.png"); called on the server's thread.
  using TileMaker = std::function<QByteArray(const QByteArray& path)>;

  explicit TileServer(QColor colour = QColor(255, 0, 255), bool hang = false)
      : TileServer(
            [png = SolidTile(colour)](const QByteArray&) { return png; }, hang) {}
  explicit TileServer(TileMaker maker, bool hang = false) : maker_(std::move(maker)), hang_(hang) {
    home_.moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(&home_, [this] { Listen(); }, Qt::BlockingQueuedConnection);
  }
  ~TileServer() {
    QMetaObject::invokeMethod(&home_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  TileServer(const TileServer&) = delete;
  TileServer& operator=(const TileServer&) = delete;

  QString Template() const { return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port_); }
  int Requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(paths_.size());
  }
  // The paths asked for, in order ("/z/x/y.png").
  std::vector<QByteArray> Paths() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return paths_;
  }
  // The Accept-Language header of the last request; empty before one came.
  QByteArray AcceptLanguage() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return accept_language_;
  }

 private:
  // On the server's thread; the server and its sockets (its children) live there.
  void Listen() {
    server_ = new QTcpServer();
    server_->listen(QHostAddress::LocalHost, 0);
    port_ = server_->serverPort();
    QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection())
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
    });
  }

  void Answer(QTcpSocket* socket) {
    const QByteArray request = socket->readAll();
    if (!request.startsWith("GET ")) return;
    const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      paths_.push_back(path);
      for (const QByteArray& line : request.split('\n')) {
        if (line.toLower().startsWith("accept-language:")) accept_language_ = line.mid(16).trimmed();
      }
    }
    if (hang_) return;
    const QByteArray png = maker_(path);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(png.size()) + "\r\n\r\n" + png);
    socket->disconnectFromHost();
  }

  const TileMaker maker_;
  const bool hang_;
  QThread thread_;
  QObject home_;                   // the server thread's context for calls into it
  QTcpServer* server_ = nullptr;   // on the server's thread
  quint16 port_ = 0;               // set before the constructor returns
  mutable std::mutex mutex_;
  std::vector<QByteArray> paths_;
  QByteArray accept_language_;
};

// Runs a test's script in the page and waits for its value (null when it never came).
inline QVariant RunScript(QWebEnginePage* page, const QString& script, qortest::Seconds limit = qortest::kWaitLimit) {
  auto result = std::make_shared<QVariant>();
  auto done = std::make_shared<bool>(false);
  page->runJavaScript(script, [result, done](const QVariant& v) {
    *result = v;
    *done = true;
  });
  qttest::WaitFor([&] { return *done; }, limit);
  return *result;
}

// The page's MarkerState() as JSON, read directly (not through the bridge); an empty object
// when the page did not answer within `limit`.
inline QJsonObject MarkerStateOf(QWebEnginePage* page, qortest::Seconds limit = qortest::kWaitLimit) {
  return QJsonDocument::fromJson(RunScript(page, QStringLiteral("MarkerState()"), limit).toString().toUtf8()).object();
}

// What a map control shows: on an X server the screen there (the page draws through the
// X server's OpenGL, which a widget's own picture may not hold), else the widget's picture.
// `origin` is where the control's top-left corner lies in the picture.
inline QImage MapPicture(QWidget* view, QPoint* origin) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    *origin = view->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  }
  *origin = QPoint(0, 0);
  return view->grab().toImage();
}

// The main window brought down from maximised to 1366 x 768, and its map control once the
// control's browser exists; nullptr when the window never maximised or the control or its
// browser never came.
inline CCefBrowserUI* ShowMainMap(CMainFrame* frame) {
  if (!qttest::WaitFor([&] { return frame->isMaximized(); })) return nullptr;
  frame->showNormal();
  frame->resize(1366, 768);
  auto* map = frame->FindControl<CCefBrowserUI>(QStringLiteral("web_map"));
  if (!map || !qttest::WaitFor([&] { return map->HasBrowser(); })) return nullptr;
  return map;
}

// Whether every tile of the page's map has come in and faded in fully, as the page tells.
// A test asks this before it looks for the tiles on the screen: a screen picture holds the
// GUI thread, which the browser needs to bring the tiles in, and looked for in a loop
// under load it kept them out for good.
inline bool TilesDrawn(QWebEnginePage* page) {
  return RunScript(page, QStringLiteral("(function () {"
                                        "  var tiles = document.querySelectorAll('img.leaflet-tile');"
                                        "  if (!tiles.length) return false;"
                                        "  for (var i = 0; i < tiles.length; i++) {"
                                        "    var o = tiles[i].style.opacity;"
                                        "    if (!tiles[i].classList.contains('leaflet-tile-loaded') ||"
                                        "        (o !== '' && o !== '1')) return false;"
                                        "  }"
                                        "  return true;"
                                        "})()"))
      .toBool();
}

// Records what a browser tells its window.
class SpyDelegate : public ICefBrowserHandler {
 public:
  void OnAfterCreated(const BrowserRef& b) override { created.push_back(b); }
  bool OnBeforePopup(const BrowserRef&, QWebEnginePage*, const QUrl& url, QWebEngineNewWindowRequest::DestinationType,
                     bool) override {
    popups.push_back(url);
    return cancel_popups;
  }
  void OnAddressChange(const BrowserRef&, QWebEnginePage*, const QUrl& url) override { addresses.push_back(url); }
  void OnTitleChange(const BrowserRef&, const QString& title) override { titles.push_back(title); }
  void OnLoadStart(const BrowserRef&, QWebEnginePage*) override { ++load_starts; }
  void OnLoadEnd(const BrowserRef&, QWebEnginePage*, int status) override { load_ends.push_back(status); }
  bool OnProcessMessageReceived(const BrowserRef&, QWebEnginePage*, browser::ProcessId source,
                                const browser::CProcessMessage& m) override {
    if (source == browser::ProcessId::kRenderer) messages.push_back(m);
    return false;
  }
  // The arguments of the last renderMsg whose first argument is `first`.
  QStringList LastMessage(const QString& first) const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (!it->arguments.isEmpty() && it->arguments[0] == first) return it->arguments;
    return {};
  }

  std::vector<BrowserRef> created;
  std::vector<QUrl> popups;
  std::vector<QUrl> addresses;
  std::vector<QString> titles;
  int load_starts = 0;
  std::vector<int> load_ends;
  std::vector<browser::CProcessMessage> messages;
  bool cancel_popups = true;
};

}  // namespace maptest
