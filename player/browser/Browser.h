// One browser: a page shown in a view, known to the program by a process-wide identifier.
// Windows and the browser table hold it by counted reference (std::shared_ptr); a closed
// browser keeps its identifier, and its view and page read as null.
#pragma once
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace browser {

class CBrowser {
 public:
  explicit CBrowser(QWebEngineView* view);
  CBrowser(const CBrowser&) = delete;
  CBrowser& operator=(const CBrowser&) = delete;

  int GetIdentifier() const { return identifier_; }
  // The view that shows the page (the browser's window); null once it is gone.
  QWebEngineView* View() const { return view_; }
  // The page of the view: the browser's main frame. Null once the view is gone.
  QWebEnginePage* GetMainFrame() const;
  bool IsClosed() const { return view_.isNull(); }

  bool CanGoBack() const;
  bool CanGoForward() const;
  void GoBack();
  void GoForward();
  void Reload();
  void ReloadIgnoreCache();
  void LoadUrl(const QUrl& url);

 private:
  const int identifier_;
  QPointer<QWebEngineView> view_;
};

}  // namespace browser
