// The vehicle data beside the pictures: the side-data records the engine hands over while a
// recording plays reach the window as posted heap copies (the intake, on an engine thread),
// and their handlers show the speed, ignition, G-sensor chart, alarm list and indicators,
// and reset the indicators after a seek. Everything but OnSideData runs on the window's
// thread.
#include <QHBoxLayout>
#include <QLabel>
#include <cstdlib>

#include "common/BFrameRecord.h"
#include "common/le_bytes.h"
#include "platform/tick.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Controls.h"
#include "player/uikit/List.h"
#include "player/vehicle/SideDataIntake.h"
#include "player/vehicle/VehicleText.h"

using namespace mainmsg;

namespace {

struct GSensorSeries {
  const char* name;
  uint32_t colour;
  const char* label;
  char axis;
};

// Series key = index; the colours are those of the value labels in the layout.
const GSensorSeries kGSensorSeries[3] = {
    {"X", 0xFFFFFFFFu, "car_x", 'X'},
    {"Y", 0xFFFE3333u, "car_y", 'Y'},
    {"Z", 0xFF33FF33u, "car_z", 'Z'},
};

const char* const kIndicators[] = {"op_left", "op_right", "op_brake", "op_reversing"};

constexpr int kAlarmLineHeight = 30;
constexpr int kAlarmLineMargin = 6;

// Posts from the engine's thread; a message the window never handles frees its copies.
bool PostToWindow(void* user, uint32_t message, WPARAM wparam, LPARAM lparam) {
  return uikit::PostMessage(static_cast<QObject*>(static_cast<CMainFrame*>(user)), message, wparam, lparam,
                            &FreeSideDataMessage);
}

}  // namespace

void CMainFrame::OnSideData(int32_t, const void* record, int32_t length, uint32_t pts_low, uint32_t pts_high) {
  const auto kind = static_cast<SideDataKind>(side_data_kind_.load(std::memory_order_acquire));
  const uint64_t pts = (static_cast<uint64_t>(pts_high) << 32) | pts_low;
  SplitSideData(kind, record, length, pts, plat::TickCount(), &PostToWindow, this);
}

void CMainFrame::PrepareSideData() {
  // The kind of the recordings the search found: the first entry's first path.
  const SideDataKind kind = full_list_.empty() ? SideDataKind::kNone : SideDataKindOfPath(full_list_[0].paths[0]);
  side_data_kind_.store(static_cast<int>(kind), std::memory_order_release);
}

void CMainFrame::DropQueuedSideData() {
  // Everything the closed recording posted is queued before this mark; it is freed unseen.
  ++side_data_fences_;
  uikit::PostMessage(this, WM_SIDE_DATA_FENCE, 0, 0);
}

void CMainFrame::OnSideDataMessage(uint32_t message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIDE_DATA_FENCE) {
    if (side_data_fences_ > 0) --side_data_fences_;
    return;
  }
  if (side_data_fences_ > 0) {
    FreeSideDataMessage(message, wparam, lparam);
    return;
  }
  switch (message) {
    case WM_GPS_INFO:
      OnGpsInfo(wparam);
      break;
    case WM_SPEED_INFO:
      OnSpeedInfo(wparam);
      break;
    case WM_GSENSOR_INFO:
      OnGSensorInfo(wparam, lparam);
      break;
    case WM_IO_EVENT:
      OnIoEvent(wparam, lparam);
      break;
    default:
      break;
  }
}

void CMainFrame::UpdateSpeed(int32_t tenths, int32_t unit) {
  const SpeedDisplay d = MakeSpeedDisplay(tenths, unit, GetAppSettings().GetSpeedUnit());
  if (auto* label = FindControl<QLabel>(QStringLiteral("label_car_speed"))) label->setText(QString::fromStdString(d.value));
  if (auto* gauge = FindControl<CCircleProgressUI>(QStringLiteral("circle_progress"))) gauge->SetValue(d.gauge);
  if (auto* label = FindControl<QLabel>(QStringLiteral("label_car_speedunit"))) label->setText(QString::fromStdString(d.unit));
}

void CMainFrame::OnSpeedInfo(WPARAM wparam) {
  auto* copy = reinterpret_cast<uint8_t*>(wparam);
  if (!copy) return;
  const SpeedInfo_t info = SpeedInfoFromBytes(copy);
  std::free(copy);
  if (auto* speed = FindControl<QLabel>(QStringLiteral("label_car_speed"))) {
    speed->setText(QString::fromStdString(SpeedBlockText(info.speed_x10)));
  }
  if (auto* acc = FindControl<QLabel>(QStringLiteral("acc_value"))) acc->setText(info.acc != 0 ? "1" : "0");
}

void CMainFrame::OnGSensorInfo(WPARAM wparam, LPARAM lparam) {
  auto* sample = reinterpret_cast<uint8_t*>(wparam);
  std::free(reinterpret_cast<void*>(lparam));  // the reserved word: carried, never read
  if (!sample) return;
  const int16_t axes[3] = {le::I16(sample), le::I16(sample + 2), le::I16(sample + 4)};
  const int16_t scale = le::I16(sample + 6);
  std::free(sample);
  auto* chart = FindControl<CChartViewUI>(QStringLiteral("chartview"));
  for (int i = 0; i < 3; ++i) {
    const GSensorSeries& s = kGSensorSeries[i];
    if (chart) chart->AddSeriesPoint(QLatin1String(s.name), GSensorToChartY(axes[i], scale), s.colour, i);
    if (auto* label = FindControl<QLabel>(QLatin1String(s.label))) {
      label->setText(QString::fromStdString(GSensorLabelText(s.axis, axes[i])));
    }
  }
  if (chart) chart->update();
}

void CMainFrame::OnIoEvent(WPARAM wparam, LPARAM lparam) {
  auto* block = reinterpret_cast<uint8_t*>(wparam);
  auto* time = reinterpret_cast<SYSTEMTIME*>(lparam);
  if (block && time) {
    const IoEventInfo_t event = IoEventInfoFromBytes(block);
    const EventView view = MakeEventView(event.code, event.type, event.state);
    if (view.refresh_rate_text) ShowRateText();
    if (view.indicator && view.select >= 0) {
      if (auto* option = FindControl<uikit::COptionUI>(QLatin1String(view.indicator))) option->Selected(view.select == 1);
    }
    if (view.text_id) AddAlarmLine(*time, LangText(view.text_id));
  }
  std::free(block);
  std::free(time);
}

void CMainFrame::AddAlarmLine(const SYSTEMTIME& time, const QString& text) {
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("warmList"));
  if (!list) return;
  // One row of a fixed height holding the line as plain text, appended at the end.
  auto* row = new uikit::CListContainerElementUI(list->Body());
  row->setObjectName(QStringLiteral("alarm_line"));
  row->setFixedHeight(kAlarmLineHeight);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(kAlarmLineMargin, 0, kAlarmLineMargin, 0);
  auto* label = new uikit::CLabelUI(row);
  label->setText(QString::fromStdString(AlarmLineText(text.toStdString(), time)));
  layout->addWidget(label);
  list->Add(row);
}

void CMainFrame::ResetIndicators() {
  if (play_handle_) ASF_ShowOSDText(play_handle_, -1, 0, "", 10, 30, 0, 255);
  for (const char* name : kIndicators) {
    ShowRateText();
    if (auto* option = FindControl<uikit::COptionUI>(QLatin1String(name))) option->Selected(false);
  }
}
