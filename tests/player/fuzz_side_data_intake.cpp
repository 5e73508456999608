// The side-data intake over arbitrary records: any kind, record and length through the
// split, and every GPS block it posts through GpsToMapText and the speed and date texts.
// Input: byte 0 the kind (low two bits; the other bits are not read), bytes 1-8 the
// presentation time, byte 9 how many bytes of the record the length leaves out, then the
// record. Every copy must lie inside the record, and each is freed once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/BFrameRecord.h"
#include "common/le_bytes.h"
#include "player/mainframe/MainMessages.h"
#include "player/vehicle/GpsConvert.h"
#include "player/vehicle/MapCall.h"
#include "player/vehicle/SideDataIntake.h"
#include "player/vehicle/VehicleText.h"

namespace {

bool Take(void*, uint32_t message, WPARAM w, LPARAM l) {
  if (message == mainmsg::WM_GPS_INFO) {
    const GpsInfo_t fix = GpsInfoFromBytes(reinterpret_cast<const uint8_t*>(w));
    std::string lon, lat;
    if (GpsToMapText(fix, &lon, &lat)) {
      // Seven decimals of a finite number, as the page parses them back.
      if (!IsJsonDecimal(lon) || !IsJsonDecimal(lat)) std::abort();
      const std::string args = CreateOrUpdateArgs(MarkerSpeedText(fix.speed / 10, fix.unit, "KM/H"), lat, lon,
                                                  fix.heading / 100);
      if (args.find("null") != std::string::npos) std::abort();
    }
    MakeSpeedDisplay(fix.speed / 10, fix.unit, "MP/H");
  } else if (message == mainmsg::WM_GSENSOR_INFO) {
    const auto* p = reinterpret_cast<const uint8_t*>(w);
    const double y = GSensorToChartY(le::I16(p), le::I16(p + 6));
    if (!(y >= 0 && y <= 255)) std::abort();
  } else if (message == mainmsg::WM_IO_EVENT) {
    const IoEventInfo_t ev = IoEventInfoFromBytes(reinterpret_cast<const uint8_t*>(w));
    MakeEventView(ev.code, ev.type, ev.state);
    const auto* t = reinterpret_cast<const SYSTEMTIME*>(l);
    if (t->wHour > 23 || t->wMinute > 59 || t->wSecond > 59) std::abort();
  }
  FreeSideDataMessage(message, w, l);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  const auto kind = static_cast<SideDataKind>(data[0] & 3);
  const uint64_t pts = le::U64(data + 1);
  const size_t record_size = size - 10;
  const size_t cut = data[9];
  // A copy of exactly the record's bytes, so a read past the length the split was given
  // (within the cut) or past the record shows.
  const size_t length = record_size > cut ? record_size - cut : 0;
  auto* record = static_cast<uint8_t*>(std::malloc(length ? length : 1));
  if (!record) return 0;
  if (length) std::memcpy(record, data + 10, length);
  SplitSideData(kind, record, static_cast<int32_t>(length), pts, 0, &Take, nullptr);
  std::free(record);
  return 0;
}
