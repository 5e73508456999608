/*
 * Draws a round gauge whose min, max, value and fore colour come from attribute strings or
 * setters, and each setter repaints. A paint draws three layers in order: a full disc in the
 * palette's window colour, then a fore-colour pie whose sweep SweepDegrees derives from the value,
 * then a white disc inset by the ring width that covers the pie's middle, so only a ring shows.
 * The value is also published as the accessible name.
 */
#include "player/controls/CircleProgress.h"

#include <QPainter>

#include "player/uikit/Color.h"
#include "player/uikit/GuiThread.h"

namespace {

// Qt counts angles in sixteenths of a degree, counter-clockwise: a clockwise angle is a
// negative one.
int QtAngle(int clockwise_degrees) { return -clockwise_degrees * 16; }

}  // namespace

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : uikit::CContainerUI(parent) { UpdateAccessibleName(); }

// Unknown attribute names are ignored. A number that does not parse becomes 0 through toInt, and a
// colour ParseColor rejects leaves the fore colour as it was.
void CCircleProgressUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("min")) {
    SetMinValue(value.toInt());
  } else if (name == QLatin1String("max")) {
    SetMaxValue(value.toInt());
  } else if (name == QLatin1String("value")) {
    SetValue(value.toInt());
  } else if (name == QLatin1String("forecolor")) {
    uint32_t argb;
    if (uikit::ParseColor(value.toStdString(), &argb)) SetForeColor(argb);
  }
}

void CCircleProgressUI::SetMinValue(int value) {
  uikit::CheckGuiThread("CCircleProgressUI::SetMinValue");
  min_ = value;
  update();
}

void CCircleProgressUI::SetMaxValue(int value) {
  uikit::CheckGuiThread("CCircleProgressUI::SetMaxValue");
  max_ = value;
  update();
}

void CCircleProgressUI::SetValue(int value) {
  uikit::CheckGuiThread("CCircleProgressUI::SetValue");
  value_ = value;
  // Keeps the accessible name equal to the value, as the constructor did for the initial 0.
  UpdateAccessibleName();
  update();
}

void CCircleProgressUI::SetBkColor(uint32_t argb) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(argb));
  setPalette(pal);
  update();
}

uint32_t CCircleProgressUI::GetBkColor() const { return palette().color(QPalette::Window).rgba(); }

void CCircleProgressUI::SetForeColor(uint32_t argb) {
  fore_colour_ = argb;
  update();
}

void CCircleProgressUI::UpdateAccessibleName() { setAccessibleName(QString::number(value_)); }

int CCircleProgressUI::SweepDegrees() const {
  if (max_ == min_) return 0;
  // With min 0 and max 100, a value of 25 gives 25 / 100 * 360 = 90 degrees, and the float result
  // is truncated toward zero.
  return static_cast<int>(static_cast<float>(value_) / static_cast<float>(max_ - min_) * 360.0f);
}

// The back colour is a disc, not the whole rectangle: the kit's filled background stays off.
void CCircleProgressUI::showEvent(QShowEvent* event) {
  setAutoFillBackground(false);
  uikit::CContainerUI::showEvent(event);
}

void CCircleProgressUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  PaintBkColor(painter);
  PaintForeColor(painter);
  PaintForeImage(painter);
}

void CCircleProgressUI::PaintBkColor(QPainter& painter) {
  painter.setBrush(palette().color(QPalette::Window));
  painter.drawPie(QRectF(rect()), QtAngle(0), QtAngle(360));
}

void CCircleProgressUI::PaintForeColor(QPainter& painter) {
  painter.setBrush(QColor::fromRgba(fore_colour_));
  // QtAngle negates, so the pie starts at 126 degrees and sweeps clockwise. The white disc drawn
  // next covers all of it but the outer kRingWidth pixels.
  painter.drawPie(QRectF(rect()), QtAngle(kStartDegrees), QtAngle(SweepDegrees()));
  painter.setBrush(QColor::fromRgba(kCentreColour));
  painter.drawPie(QRectF(rect().adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth)), QtAngle(0),
                  QtAngle(360));
}

void CCircleProgressUI::PaintForeImage(QPainter&) {}
