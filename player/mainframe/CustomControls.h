// The main window's own controls, made by its control factory for layout classes the kit
// does not know: the tiles (player/tiles/), the timeline, the chart and the gauge
// (player/controls/) and the map browser (player/browser/).
#pragma once
#include <QString>
#include <QWidget>

#include "player/browser/CefBrowserUI.h"
#include "player/controls/ChannelView.h"
#include "player/controls/ChartView.h"
#include "player/controls/CircleProgress.h"
#include "player/tiles/PlayerLayout.h"
#include "player/uikit/Controls.h"
