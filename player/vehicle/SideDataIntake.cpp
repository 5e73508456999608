#include "player/vehicle/SideDataIntake.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/BFrameInfo.h"
#include "common/BFrameRecord.h"
#include "common/le_bytes.h"
#include "platform/time_convert.h"
#include "player/mainframe/MainMessages.h"

namespace {

constexpr size_t kGSensorHeadSize = kBFrameBlockSize[0];
constexpr size_t kGSensorSize = kBFrameBlockSize[0] + kBFrameBlockSize[1];
constexpr size_t kSpeedSize = kBFrameBlockSize[2];
constexpr size_t kGpsSize = kBFrameBlockSize[3];
constexpr size_t kEventSize = kBFrameBlockSize[4];

struct SuffixKind {
  const char* suffix;  // the last four characters, in small letters
  SideDataKind kind;
};

const SuffixKind kSuffixKinds[] = {
    {".264", SideDataKind::kBsd264},
    {".qor", SideDataKind::kQor},
    {"qorx", SideDataKind::kQor},
    {"3521", SideDataKind::kDisk3521},
};

// The record as the split reads it: every block is taken only when it ends within it.
class Record {
 public:
  Record(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
  bool Holds(uint64_t offset, uint64_t size) const { return offset + size <= length_; }
  const uint8_t* At(size_t offset) const { return bytes_ + offset; }

 private:
  const uint8_t* bytes_;
  size_t length_;
};

void* CopyOf(const uint8_t* from, size_t size) {
  void* block = std::malloc(size);
  if (block) std::memcpy(block, from, size);
  return block;
}

// Posts the message; on failure frees its payload, whose only owner is then the caller.
void Post(SideDataPostFn post, void* user, uint32_t message, void* wparam, LPARAM lparam) {
  const WPARAM w = reinterpret_cast<WPARAM>(wparam);
  if (!post(user, message, w, lparam)) FreeSideDataMessage(message, w, lparam);
}

void PostGSensor(const Record& rec, uint64_t at, bool head_only, SideDataPostFn post, void* user) {
  if (!rec.Holds(at, head_only ? kGSensorHeadSize : kGSensorSize)) return;
  const size_t offset = static_cast<size_t>(at);
  uint8_t reserved[4] = {0, 0, 0, 0};
  if (rec.Holds(at + kGSensorHeadSize, 4)) std::memcpy(reserved, rec.At(offset + kGSensorHeadSize), 4);
  void* sample = CopyOf(rec.At(offset), kGSensorHeadSize);
  void* word = CopyOf(reserved, sizeof reserved);
  if (!sample || !word) {
    std::free(sample);
    std::free(word);
    return;
  }
  Post(post, user, mainmsg::WM_GSENSOR_INFO, sample, reinterpret_cast<LPARAM>(word));
}

void PostBlock(const Record& rec, uint64_t at, size_t size, uint32_t message, LPARAM lparam, SideDataPostFn post,
               void* user) {
  if (!rec.Holds(at, size)) return;
  void* copy = CopyOf(rec.At(static_cast<size_t>(at)), size);
  if (copy) Post(post, user, message, copy, lparam);
}

void PostEvent(const Record& rec, uint64_t at, uint64_t pts_us, SideDataPostFn post, void* user) {
  if (!rec.Holds(at, kEventSize)) return;
  void* copy = CopyOf(rec.At(static_cast<size_t>(at)), kEventSize);
  auto* time = static_cast<SYSTEMTIME*>(std::malloc(sizeof(SYSTEMTIME)));
  if (!copy || !time) {
    std::free(copy);
    std::free(time);
    return;
  }
  *time = SideDataEventTime(pts_us);
  Post(post, user, mainmsg::WM_IO_EVENT, copy, reinterpret_cast<LPARAM>(time));
}

}  // namespace

SideDataKind SideDataKindOfPath(const char* path) {
  if (!path) return SideDataKind::kNone;
  const size_t len = std::strlen(path);
  if (len < 4) return SideDataKind::kNone;
  for (const SuffixKind& k : kSuffixKinds) {
    bool same = true;
    for (size_t i = 0; i < 4 && same; ++i)
      same = std::tolower(static_cast<unsigned char>(path[len - 4 + i])) == k.suffix[i];
    if (same) return k.kind;
  }
  return SideDataKind::kNone;
}

void SplitSideData(SideDataKind kind, const void* record, int32_t length, uint64_t pts_us, uint32_t tick,
                   SideDataPostFn post, void* user) {
  if (kind == SideDataKind::kNone || !record || !post || length < 4) return;
  const auto* bytes = static_cast<const uint8_t*>(record);
  const Record rec(bytes, static_cast<size_t>(length));
  const uint16_t flags = le::U16(bytes);
  const uint64_t h = le::U16(bytes + 2);
  if (h < 4) return;
  const bool bit0 = (flags & kBFrameGSensorHead) != 0;
  const bool bit1 = (flags & kBFrameGSensorTail) != 0;
  const bool bit3 = (flags & kBFrameGps) != 0;
  const bool bit4 = (flags & kBFrameIoEvent) != 0;

  if (kind == SideDataKind::kQor) {
    // The recorder's packed order: each block after the present blocks of lower bits.
    if (bit0 || bit1) PostGSensor(rec, h, bit0 && !bit1, post, user);
    const size_t size = static_cast<size_t>(length);
    size_t at = 0;
    if (BFramePackedBlock(bytes, size, 2, &at)) PostBlock(rec, at, kSpeedSize, mainmsg::WM_SPEED_INFO, 0, post, user);
    if (BFramePackedBlock(bytes, size, 3, &at))
      PostBlock(rec, at, kGpsSize, mainmsg::WM_GPS_INFO, static_cast<LPARAM>(tick), post, user);
    if (BFramePackedBlock(bytes, size, 4, &at)) PostEvent(rec, at, pts_us, post, user);
    return;
  }
  // The engine's own records hold one block, at the header length; the G-sensor sample
  // stands under bit 1 in ".264" records and under bit 0 in disk records.
  const bool gsensor = kind == SideDataKind::kBsd264 ? bit1 : bit0;
  if (gsensor) PostGSensor(rec, h, false, post, user);
  if (bit3) PostBlock(rec, h, kGpsSize, mainmsg::WM_GPS_INFO, static_cast<LPARAM>(tick), post, user);
  if (bit4) PostEvent(rec, h + (bit3 ? kGpsSize : 0), pts_us, post, user);
}

void FreeSideDataMessage(uint32_t message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case mainmsg::WM_GSENSOR_INFO:
    case mainmsg::WM_IO_EVENT:
      std::free(reinterpret_cast<void*>(lparam));
      std::free(reinterpret_cast<void*>(wparam));
      break;
    case mainmsg::WM_SPEED_INFO:
    case mainmsg::WM_GPS_INFO:
      std::free(reinterpret_cast<void*>(wparam));
      break;
    default:
      break;
  }
}

SYSTEMTIME SideDataEventTime(uint64_t pts_us) {
  const uint64_t seconds = pts_us / 1000000u;
  SYSTEMTIME st{};
  // 100-ns ticks since 1601 must stay below 2^63 for the calendar.
  constexpr uint64_t kMaxSeconds = (0x7FFFFFFFFFFFFFFFULL - plat::kFileTimeUnixEpoch) / 10000000u;
  if (seconds <= kMaxSeconds) {
    const FILETIME ft = plat::U64ToFileTime(seconds * 10000000u + plat::kFileTimeUnixEpoch);
    if (plat::FileTimeToSystemTime(&ft, &st)) {
      st.wDayOfWeek = 0;
      st.wMilliseconds = 0;
      return st;
    }
  }
  st = SYSTEMTIME{};
  const uint64_t of_day = seconds % 86400u;
  st.wHour = static_cast<WORD>(of_day / 3600);
  st.wMinute = static_cast<WORD>(of_day / 60 % 60);
  st.wSecond = static_cast<WORD>(of_day % 60);
  return st;
}
