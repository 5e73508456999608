// The kit's web-browser control ("WebBrowser" in layouts), on Qt WebEngine: it loads a page,
// calls the page's script functions and hands out a picture of what it shows.
//
// Script calls are composed here, never pasted together by callers: the function name must
// be a plain identifier, texts go in as JSON strings and numbers through the locale-free
// number helper, so a German locale's "22,5" or a quote inside a marker text cannot change
// what the page runs. Calls made before the page has loaded wait for the load and then run
// in order.
#pragma once
#include <QImage>
#include <QString>
#include <QWebEngineView>
#include <vector>

namespace uikit {

// One argument of a page function call, as the script text holds it.
struct ScriptArg {
  static ScriptArg Text(const QString& text);
  // A decimal number with that many digits after the point ('.' always).
  static ScriptArg Number(double value, int decimals);
  static ScriptArg Integer(long long value);
  QString script;
};

// "name(arg,arg,...)"; empty when the name is not a plain script identifier.
QString ScriptCall(const QString& function, const std::vector<ScriptArg>& args);

class CWebBrowserUI : public QWebEngineView {
 public:
  explicit CWebBrowserUI(QWidget* parent = nullptr);

  // Loads an address, or a local file given by its path.
  void Navigate(const QString& url_or_path);
  // True once the last page asked for has finished loading (successfully or not).
  bool IsLoaded() const { return loaded_; }
  bool LoadSucceeded() const { return load_ok_; }
  // Calls a function of the page; false when the name is refused. Before the page has
  // loaded the call waits for the load.
  bool CallFunction(const QString& function, const std::vector<ScriptArg>& args);
  // What the control shows now.
  QImage GrabPicture();

 private:
  void OnLoadFinished(bool ok);

  bool loaded_ = false;
  bool load_ok_ = false;
  std::vector<QString> pending_;
};

}  // namespace uikit
