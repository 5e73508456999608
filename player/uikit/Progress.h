// The kit's progress bar ("Progress" in layouts; attributes min, max, value). A value set
// outside the range is held at its nearer end.
#pragma once
#include <QProgressBar>

#include "player/uikit/Controls.h"

namespace uikit {

class CProgressUI : public QProgressBar, public IAttributeSink {
 public:
  explicit CProgressUI(QWidget* parent = nullptr);
  void SetAttribute(const QString& name, const QString& value) override;
  void SetValue(int value);
  int GetValue() const { return value(); }
  void SetMinValue(int value);
  void SetMaxValue(int value);
};

}  // namespace uikit
