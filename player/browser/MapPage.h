// The page of a program browser: its main frame goes nowhere but the map folders that the
// program's request filter allows, and it opens no window by itself.
#pragma once
#include <QWebEnginePage>

namespace browser {

class CMapPage : public QWebEnginePage {
 public:
  explicit CMapPage(QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

}  // namespace browser
