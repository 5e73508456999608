#include "player/mainframe/CustomControls.h"

#include <QPainter>

CPlayerLayoutUI::CPlayerLayoutUI(QWidget* parent) : uikit::CContainerUI(parent) {}

void CPlayerLayoutUI::SetAttribute(const QString& name, const QString& value) {
  if (name.compare(QLatin1String("pl"), Qt::CaseInsensitive) == 0) SetTileCount(value.toInt());
}

void CPlayerLayoutUI::SetTileCount(int count) {
  if (count == tile_count_) return;
  tile_count_ = count;
  update();
}

void CPlayerLayoutUI::Maximise(bool on, int index) {
  if (index > 15) return;
  if (index < 0) index = GetSelectedIndex();
  maximised_ = on ? index : -1;
  update();
}

void CPlayerLayoutUI::paintEvent(QPaintEvent* event) {
  uikit::CContainerUI::paintEvent(event);
  // The tile frames, so the chosen grid shows before anything plays.
  QPainter p(this);
  const int columns = tile_count_ == 4 ? 2 : tile_count_ == 9 ? 3 : tile_count_ == 16 ? 4 : 1;
  const int cells = maximised_ >= 0 ? 1 : columns;
  const int w = width() / cells;
  const int h = height() / cells;
  for (int j = 0; j < cells * cells; ++j) {
    const QRect r((j % cells) * w, (j / cells) * h, w - 1, h - 1);
    p.setPen(QColor::fromRgba(j == selected_ && cells > 1 ? 0xFFFF0000u : 0xFF005088u));
    p.drawRect(r);
  }
}

CChartViewUI::CChartViewUI(QWidget* parent) : uikit::CContainerUI(parent) {}

void CChartViewUI::ClearSeries(int) { update(); }

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : uikit::CContainerUI(parent) {}

void CCircleProgressUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("min")) {
    min_ = value.toInt();
  } else if (name == QLatin1String("max")) {
    max_ = value.toInt();
  } else if (name == QLatin1String("value")) {
    value_ = value.toInt();
  }
}

CCefBrowserUI::CCefBrowserUI(QWidget* parent) : uikit::CContainerUI(parent) {}

bool CCefBrowserUI::CreateBrowser() { return false; }

void CCefBrowserUI::CloseBrowser(bool) {}

void CCefBrowserUI::Navigate(const QString&) {}
