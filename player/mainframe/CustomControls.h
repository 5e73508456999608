// The main window's own controls, made by its control factory for layout classes the kit
// does not know: the tiles (player/tiles/), the timeline, the chart and the gauge
// (player/controls/), and here the map browser's place, which holds its place in the
// layout until the browser code comes.
#pragma once
#include <QString>
#include <QWidget>

#include "player/controls/ChannelView.h"
#include "player/controls/ChartView.h"
#include "player/controls/CircleProgress.h"
#include "player/tiles/PlayerLayout.h"
#include "player/uikit/Controls.h"

// "CefBrowser": the map browser's place. Until the browser exists it has none, so every
// step that needs the browser does nothing and the window closes at once.
class CCefBrowserUI : public uikit::CContainerUI {
 public:
  explicit CCefBrowserUI(QWidget* parent = nullptr);
  void SetUrl(const QString& url) { url_ = url; }
  QString Url() const { return url_; }
  // SEAM(map browser): creates the embedded browser; false while there is no browser.
  bool CreateBrowser();
  bool HasBrowser() const { return false; }
  // SEAM(map browser): closes the browser; its close handler then posts the final WM_CLOSE.
  void CloseBrowser(bool force);
  // SEAM(map browser): loads an address into the browser.
  void Navigate(const QString& url);

 private:
  QString url_;
};
