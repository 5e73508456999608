// "CircleProgress": a round gauge (the main window shows the speed in it). A disc in the
// back colour, a pie in the fore colour from 126 degrees sweeping clockwise in proportion
// to the value, and a white disc 10 pixels inside, which leaves a ring.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

#include "player/uikit/Controls.h"

class CCircleProgressUI : public uikit::CContainerUI, public uikit::IAttributeSink {
 public:
  // Where the pie starts, in degrees clockwise from the positive x axis.
  static constexpr int kStartDegrees = 126;
  static constexpr int kRingWidth = 10;
  static constexpr uint32_t kDefaultForeColour = 0xFF1E90FFu;
  static constexpr uint32_t kCentreColour = 0xFFFFFFFFu;

  explicit CCircleProgressUI(QWidget* parent = nullptr);

  QString GetClass() const { return QStringLiteral("CircleProgress"); }
  // "min", "max", "value", "forecolor".
  void SetAttribute(const QString& name, const QString& value) override;

  void SetMinValue(int value);
  void SetMaxValue(int value);
  void SetValue(int value);
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  int GetValue() const { return value_; }
  void SetBkColor(uint32_t argb);
  void SetForeColor(uint32_t argb);
  uint32_t GetBkColor() const;
  uint32_t GetForeColor() const { return fore_colour_; }

  // The pie's sweep in degrees (clockwise) for the current value: value / (max - min) of
  // a full turn, truncated; 0 for an empty range.
  int SweepDegrees() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void PaintBkColor(QPainter& painter);
  void PaintForeColor(QPainter& painter);
  void PaintForeImage(QPainter& painter);
  void UpdateAccessibleName();

  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  uint32_t fore_colour_ = kDefaultForeColour;
};
