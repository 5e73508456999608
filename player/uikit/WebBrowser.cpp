/*
 * Builds script calls from checked parts and runs them in a QWebEngineView, holding calls in a
 * queue until the current load finishes and then running them in the order made.
 */
#include "player/uikit/WebBrowser.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "common/number_text.h"
#include "player/uikit/GuiThread.h"

namespace uikit {

ScriptArg ScriptArg::Text(const QString& text) {
  // A one-element JSON array, less its brackets: the text as a quoted, escaped string.
  QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  // For the text a"b the array is ["a\"b"], and this keeps only the quoted string "a\"b".
  json = json.mid(1, json.size() - 2);
  QString script = QString::fromUtf8(json);
  // JSON lets these two through; older script engines end a line at them.
  script.replace(QChar(0x2028), QStringLiteral("\\u2028"));
  script.replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return ScriptArg{script};
}

ScriptArg ScriptArg::Number(double value, int decimals) {
  return ScriptArg{QString::fromStdString(numtext::Fixed(value, decimals))};
}

ScriptArg ScriptArg::Integer(long long value) { return ScriptArg{QString::fromStdString(numtext::Integer(value))}; }

QString ScriptCall(const QString& function, const std::vector<ScriptArg>& args) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
  // The anchored pattern refuses dots, calls and spaces: "setZoom" passes, while "map.setZoom" or
  // "f();x" gives an empty script.
  if (!identifier.match(function).hasMatch()) return QString();
  QStringList parts;
  for (const ScriptArg& a : args) parts << a.script;
  // Arguments are joined by bare commas: setZoom with Integer(3) and Text("a") gives
  // setZoom(3,"a").
  return function + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

CWebBrowserUI::CWebBrowserUI(QWidget* parent) : QWebEngineView(parent) {
  setContextMenuPolicy(Qt::NoContextMenu);
  // The map page is a local file whose tiles come from the map provider.
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  // A load started from the page itself also makes later calls queue until it finishes.
  connect(this, &QWebEngineView::loadStarted, this, [this]() { loaded_ = false; });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) { OnLoadFinished(ok); });
}

void CWebBrowserUI::Navigate(const QString& url_or_path) {
  CheckGuiThread("CWebBrowserUI::Navigate");
  loaded_ = false;
  load_ok_ = false;
  // Only an absolute path becomes a file URL; anything else is parsed as an address.
  const QUrl url = QFileInfo(url_or_path).isAbsolute() ? QUrl::fromLocalFile(url_or_path) : QUrl(url_or_path);
  load(url);
}

void CWebBrowserUI::OnLoadFinished(bool ok) {
  loaded_ = true;
  load_ok_ = ok;
  std::vector<QString> calls;
  // The queue is emptied before the calls run, and they run whether or not the load succeeded.
  calls.swap(pending_);
  for (const QString& script : calls) page()->runJavaScript(script);
}

bool CWebBrowserUI::CallFunction(const QString& function, const std::vector<ScriptArg>& args) {
  CheckGuiThread("CWebBrowserUI::CallFunction");
  const QString script = ScriptCall(function, args);
  if (script.isEmpty()) return false;
  // A queued call still answers true; only a refused name gives false.
  if (loaded_) {
    page()->runJavaScript(script);
  } else {
    pending_.push_back(script);
  }
  return true;
}

QImage CWebBrowserUI::GrabPicture() {
  CheckGuiThread("CWebBrowserUI::GrabPicture");
  return grab().toImage();
}

}  // namespace uikit
