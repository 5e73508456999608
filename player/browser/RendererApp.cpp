/*
 * Joins a page to the program through a web channel. The constructor installs the bridge script
 * and registers this object and the Js2Cpp handler. SendClientMessage then either emits clientMsg
 * at once or queues it by command, and PageReady, the slot the page reaches through the channel,
 * flushes the queue in send order. Each load that starts clears the connected flag, so later
 * messages queue again. The free functions find the bridge as a direct child of a page.
 */
#include "player/browser/RendererApp.h"

#include <QFile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <vector>

#include "common/utility.h"

namespace browser {
namespace {

QString ReadResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// Read once and kept for the life of the process; a resource that cannot be opened adds an empty
// string instead of failing.
QString CRendererApp::BridgeScript() {
  static const QString script = ReadResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                                QStringLiteral("\n") + ReadResource(QStringLiteral(":/browser/bridge.js"));
  return script;
}

CRendererApp::CRendererApp(QWebEnginePage* page, CBrowserV8Handler::Sink sink)
    : QObject(page), channel_(new QWebChannel(this)), v8_(new CBrowserV8Handler(std::move(sink), this)) {
  QWebEngineScript bridge;
  bridge.setName(QStringLiteral("qor-bridge"));
  bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
  bridge.setWorldId(QWebEngineScript::MainWorld);
  bridge.setRunsOnSubFrames(false);
  bridge.setSourceCode(BridgeScript());
  page->scripts().insert(bridge);
  channel_->registerObject(QStringLiteral("qorRenderer"), this);
  channel_->registerObject(QStringLiteral("qorV8"), v8_);
  page->setWebChannel(channel_);
  // A new document has no bridge until it says so.
  connect(page, &QWebEnginePage::loadStarted, this, [this] { connected_ = false; });
}

void CRendererApp::SendClientMessage(const QString& command, const QString& args_json) {
  if (connected_) {
    emit clientMsg(command, args_json);
    return;
  }
  // Keeps only the newest arguments per command but gives them a fresh order number, so a command
  // resent while waiting moves behind later ones: A(1), B(2), A(3) replays as B then A.
  pending_[command] = Pending{++sent_, args_json};
}

void CRendererApp::PageReady() {
  DebugPrint(0, "map browser: page ready");
  connected_ = true;
  std::vector<std::pair<quint64, std::pair<QString, QString>>> out;
  for (const auto& p : pending_) out.push_back({p.second.order, {p.first, p.second.args}});
  pending_.clear();
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& m : out) emit clientMsg(m.second.first, m.second.second);
}

CRendererApp* RendererOf(QWebEnginePage* page) {
  // Only direct children are searched, which is where the constructor's QObject(page) places the
  // bridge.
  return page ? page->findChild<CRendererApp*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool SendClientMessage(QWebEnginePage* page, const QString& command, const QString& args_json) {
  CRendererApp* renderer = RendererOf(page);
  if (!renderer) return false;
  renderer->SendClientMessage(command, args_json);
  return true;
}

}  // namespace browser
