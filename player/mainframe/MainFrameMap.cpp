// The map beside the pictures: the map page in the browser control "web_map", told its kind
// once the browser exists, and the vehicle's position as a car marker, in WGS-84 as the
// recorder logged it (the page's tiles are WGS-84 with either kind). Fixes come from the
// first fix of a recording when it opens, from WM_GPS_INFO while it plays (at most one
// marker move per 6 s, at once when the speed changed) and from the re-display after the
// settings window; each also sets the speed and the texts the print page uses. Everything
// runs on the window's thread.
#include <cstdlib>

#include "common/BFrameRecord.h"
#include "platform/tick.h"
#include "player/browser/BrowserHandler.h"
#include "player/browser/RendererApp.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/settings/AppSettings.h"
#include "player/vehicle/GpsConvert.h"
#include "player/vehicle/MapCall.h"
#include "player/vehicle/VehicleText.h"

using namespace mainmsg;

static_assert(CBrowserHandler::kFinalCloseParam == kFinalCloseParam, "one final-close parameter");

namespace {
constexpr int32_t kFirstFixPackets = 500;
}  // namespace

bool CMainFrame::SendMapMessage(const char* command, const std::string& args_json) {
  auto* map = FindControl<CCefBrowserUI>(QStringLiteral("web_map"));
  if (!map || !map->GetBrowser()) return false;
  return browser::SendClientMessage(map->GetMainFrame(), QString::fromLatin1(command),
                                    QString::fromStdString(args_json));
}

void CMainFrame::OnMapInitTimer() {
  auto* map = FindControl<CCefBrowserUI>(QStringLiteral("web_map"));
  if (!map || !map->HasBrowser()) return;
  KillTimer(kTimerMapInit);
  SendMapMessage(kCmdInitMap, InitializeArgs(GetAppSettings().GetMapType()));
}

void CMainFrame::UpdateMapMarker(const QString& marker, const QString& latitude, const QString& longitude,
                                 uint16_t heading) {
  const std::string text = marker.toStdString();
  SendMapMessage(kCmdCreateOrUpdate,
                 CreateOrUpdateArgs(text, latitude.toStdString(), longitude.toStdString(), heading / 100));
}

void CMainFrame::SetMapCenter(const QString& first, const QString& second) {
  SendMapMessage(kCmdSetMapCenter, SetMapCenterArgs(first.toStdString(), second.toStdString()));
}

void CMainFrame::OnGpsInfo(WPARAM wparam) {
  auto* copy = reinterpret_cast<uint8_t*>(wparam);
  if (!copy) return;
  GpsInfo_t fix = GpsInfoFromBytes(copy);
  std::free(copy);
  if (!MarkerThrottlePass(&last_fix_, &gps_tick_, fix, plat::TickCount())) return;
  // Every fix that passes is shown, a void one too.
  fix.status = 'A';
  std::string longitude, latitude;
  if (!GpsToMapText(fix, &longitude, &latitude)) return;
  fix_shown_ = 1;
  UpdateSpeed(fix.speed / 10, fix.unit);
  ShowFixTexts(fix, QString::fromStdString(latitude), QString::fromStdString(longitude));
}

void CMainFrame::ShowFixTexts(const GpsInfo_t& fix, const QString& latitude, const QString& longitude) {
  const int32_t tenths = fix.speed / 10;
  int32_t position = 0;
  if (!play_handle_ || ASF_GetPlayTime(play_handle_, &position) != 0) position = 0;
  const std::string unit_setting = GetAppSettings().GetSpeedUnit();
  const QString speed = QString::fromStdString(MarkerSpeedText(tenths, fix.unit, unit_setting));
  const QString marker = QString::fromStdString(FixDateTimeText(play_start_, position)) + speed;
  speed_text_ = speed;
  marker_text_ = marker;
  latitude_text_ = latitude;
  longitude_text_ = longitude;
  heading_ = fix.heading;
  UpdateMapMarker(marker, latitude, longitude, fix.heading);
}

void CMainFrame::ShowFirstGpsInfo() {
  if (!play_handle_) return;
  GpsInfo_t fix{};
  if (ASF_ReadFirstGPSInfo(play_handle_, 0, kFirstFixPackets, &fix) != 0) return;
  // As read: a void first fix is not shown.
  std::string longitude, latitude;
  if (!GpsToMapText(fix, &longitude, &latitude)) return;
  UpdateMapMarker(QString(), QString::fromStdString(latitude), QString::fromStdString(longitude), fix.heading);
  UpdateSpeed(fix.speed / 10, fix.unit);
}

void CMainFrame::RefreshGpsInfo() {
  last_fix_.status = 'A';
  std::string longitude, latitude;
  // The zeroed fix before any fix arrived has no hemisphere letters: nothing shows.
  if (!GpsToMapText(last_fix_, &longitude, &latitude)) return;
  if (fix_shown_ == 0) {
    fix_shown_ = 1;
    if (last_fix_.unit == 0) GetAppSettings().UseSpeedUnit(kSpeedUnitKmh);
    if (last_fix_.unit == 1) GetAppSettings().UseSpeedUnit("MP/H");
  }
  UpdateSpeed(last_fix_.speed / 10, last_fix_.unit);
  ShowFixTexts(last_fix_, QString::fromStdString(latitude), QString::fromStdString(longitude));
}
