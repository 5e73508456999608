// The main window's own controls, made by its control factory for layout classes the kit
// does not know. Here they hold their place in the layout and the state the window shell
// sets; tile windows, timeline and chart drawing, the gauge and the map browser come with
// the playback, timeline and browser code.
#pragma once
#include <QString>
#include <QWidget>

#include "player/controls/ChannelView.h"
#include "player/uikit/Controls.h"

// "PlayerLayout": the channel tiles.
class CPlayerLayoutUI : public uikit::CContainerUI, public uikit::IAttributeSink {
 public:
  explicit CPlayerLayoutUI(QWidget* parent = nullptr);
  void SetAttribute(const QString& name, const QString& value) override;
  // 1, 4, 9 or 16 tiles; the same count again does nothing.
  void SetTileCount(int count);
  int GetTileCount() const { return tile_count_; }
  // index -1: the selected tile; above 15: nothing.
  void Maximise(bool on, int index);
  int MaximisedTile() const { return maximised_; }
  int GetSelectedIndex() const { return selected_; }
  void SetChannelCount(int count) { channel_count_ = count; }
  int GetChannelCount() const { return channel_count_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int tile_count_ = 4;
  int channel_count_ = 0;
  int maximised_ = -1;
  int selected_ = 0;
};

// "ChartView": the G-sensor chart.
class CChartViewUI : public uikit::CContainerUI {
 public:
  explicit CChartViewUI(QWidget* parent = nullptr);
  void ClearSeries(int key);
};

// "CircleProgress": the round speed gauge.
class CCircleProgressUI : public uikit::CContainerUI, public uikit::IAttributeSink {
 public:
  explicit CCircleProgressUI(QWidget* parent = nullptr);
  void SetAttribute(const QString& name, const QString& value) override;
  void SetValue(int value) { value_ = value; update(); }
  int GetValue() const { return value_; }

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
};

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
