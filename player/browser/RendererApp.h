// The page side of the map browser's bridge. Qt WebEngine runs the page in its own renderer
// process; this object installs the bridge script (Qt's qwebchannel.js and bridge.js) in
// every document of its page, offers the web channel's objects "qorRenderer" (itself) and
// "qorV8" (the Js2Cpp handler), and delivers the program's "clientMsg" messages.
//
// A message sent before the page's channel is up waits, the newest per command, and goes
// out when the page says it is ready; a reload starts a new wait but replays nothing that
// was delivered.
#pragma once
#include <QObject>
#include <QString>
#include <QWebChannel>
#include <QWebEnginePage>
#include <map>

#include "player/browser/BrowserV8Handler.h"

namespace browser {

class CRendererApp : public QObject {
  Q_OBJECT

 public:
  // Installs the bridge in `page` (which owns this object); Js2Cpp calls go to `sink`.
  CRendererApp(QWebEnginePage* page, CBrowserV8Handler::Sink sink);

  // Sends "clientMsg": a command ("initMap", "createOrUpdate", "setMapCenter") and its
  // arguments as a JSON array text.
  void SendClientMessage(const QString& command, const QString& args_json);
  bool PageConnected() const { return connected_; }

  // The script installed in every document.
  static QString BridgeScript();

 public slots:
  // The page's bridge is up and its own functions exist.
  void PageReady();

 signals:
  void clientMsg(const QString& command, const QString& args_json);

 private:
  struct Pending {
    quint64 order;
    QString args;
  };
  QWebChannel* channel_;
  CBrowserV8Handler* v8_;
  bool connected_ = false;
  quint64 sent_ = 0;
  std::map<QString, Pending> pending_;  // by command
};

// The bridge installed in a page; null for a page without one.
CRendererApp* RendererOf(QWebEnginePage* page);
// Sends "clientMsg" to the page through its bridge; false when the page has none.
bool SendClientMessage(QWebEnginePage* page, const QString& command, const QString& args_json);

}  // namespace browser
