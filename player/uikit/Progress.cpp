/*
 * A QProgressBar set from layout attributes that keeps its value inside the range and names itself
 * by that value for assistive tools.
 */
#include "player/uikit/Progress.h"

#include <algorithm>

#include "player/uikit/GuiThread.h"

namespace uikit {

CProgressUI::CProgressUI(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

// Unknown names are ignored, a non-numeric value reads as 0, and text shows only for exactly
// "true".
void CProgressUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("min")) {
    SetMinValue(value.toInt());
  } else if (name == QLatin1String("max")) {
    SetMaxValue(value.toInt());
  } else if (name == QLatin1String("value")) {
    SetValue(value.toInt());
  } else if (name == QLatin1String("showtext")) {
    setTextVisible(value == QLatin1String("true"));
  }
}

void CProgressUI::SetValue(int v) {
  CheckGuiThread("CProgressUI::SetValue");
  // The upper bound is never below the lower, as std::clamp requires: with min 10 and max 5, a
  // value of 20 becomes 10.
  setValue(std::clamp(v, minimum(), std::max(minimum(), maximum())));
  // Assistive tools read the bar as its value.
  setAccessibleName(QString::number(value()));
}

void CProgressUI::SetMinValue(int v) {
  CheckGuiThread("CProgressUI::SetMinValue");
  setMinimum(v);
}

void CProgressUI::SetMaxValue(int v) {
  CheckGuiThread("CProgressUI::SetMaxValue");
  setMaximum(v);
}

}  // namespace uikit
