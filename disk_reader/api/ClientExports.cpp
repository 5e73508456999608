// The COMM_ and PAVO_MRL_ exports: thin layers over the search and read handles of the DR_
// family, always on the first recorder partition that discovery finds.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "disk_reader/api/TrevaskClient.h"
#include "disk_reader/api/TrevaskExport.h"
#include "disk_reader/device/DrivePath.h"
#include "disk_reader/discovery/MediaPartDiscovery.h"
#include "disk_reader/read/ReadDisk.h"
#include "disk_reader/search/SearchDisk.h"
#include "platform/time_convert.h"

// What PAVO_MRL_OpenFile hands out: the record as given, then the session and the handle.
struct PlaybackFile {
  RecordItem_t record;
  ReadSession* session;
  CReadDisk* disk;
};
static_assert(offsetof(PlaybackFile, record) == 0 && sizeof(PlaybackFile) == 32 + 2 * sizeof(void*),
              "PlaybackFile begins with the record copy");

namespace {

// Offered by PAVO_MRL_OpenFile when the caller gives no password.
constexpr char kBuiltInDefaultPassword[] = "0";
constexpr char kDefaultPasswordSetting[] = "TREVASK_DEFAULT_PASSWORD";

// Whether a refused password was reported since PAVO_MRL_Init (or since load).
std::atomic<int> g_refusal_reported{0};

const char* DefaultPassword() {
  const char* set = std::getenv(kDefaultPasswordSetting);
  return set ? set : kBuiltInDefaultPassword;
}

struct FirstPart {
  std::string path;  // "\\.\PhysicalDrive<N>"
  MediaPartInfo_t info;
};

bool FindFirstPart(FirstPart* out) {
  MediaPartInfo_t parts[trevask::kMaxCandidates];
  if (trevask::GetMediaPartInfo(parts) <= 0) return false;
  out->info = parts[0];
  out->path = trevask::DriveText(parts[0].DriveNo);
  return true;
}

CSearchDisk* OpenFirstSearch() {
  FirstPart part;
  if (!FindFirstPart(&part)) return nullptr;
  return DR_Search_Init(part.path.c_str(), part.info.PartOffset, part.info.PartLength);
}

trevask::CSearchDisk* Impl(CSearchDisk* handle) { return reinterpret_cast<trevask::CSearchDisk*>(handle); }

// Moves a list into one array of its items; the count, 0 (array not stored) for an empty
// list, or -1 when the array cannot be allocated. The list is emptied in every case.
template <typename T>
int32_t ListToArray(CCommList<T>* list, T** out) {
  const int32_t n = list->count;
  if (n <= 0) {
    list->RemoveAll();
    return 0;
  }
  T* array = static_cast<T*>(std::malloc(sizeof(T) * size_t(n)));
  if (!array) {
    list->RemoveAll();
    return -1;
  }
  int32_t i = 0;
  for (auto* node = list->head; node && i < n; node = node->next) array[i++] = node->item;
  list->RemoveAll();
  *out = array;
  return i;
}

// Copies up to n characters of a field of src_size bytes, padding with NULs to n: the
// result has no terminator when the text is that long.
void CopyCut(char* dst, const char* src, size_t src_size, size_t n) {
  size_t i = 0;
  for (; i < n && i < src_size && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = '\0';
}

bool ResolutionSize(uint32_t code, uint32_t* width, uint32_t* height) {
  static const uint32_t kSizes[][3] = {{0, 704, 576}, {1, 704, 288}, {2, 352, 288}, {4, 1280, 720}, {5, 1920, 1080}};
  for (const auto& s : kSizes) {
    if (s[0] == code) {
      *width = s[1];
      *height = s[2];
      return true;
    }
  }
  return false;
}

void Fill(const FrameInfo_t& info, uint32_t kind, PlaybackFrame* frame) {
  frame->Length = info.Length;
  frame->Timestamp = info.Pts / 1000;
  frame->Kind = kind;
}

using ReadCall = int32_t (*)(CReadDisk*, ReadSession*, FrameInfo_t*, unsigned char**);

// Key-frame steps: frames that are not key frames are passed over.
int32_t StepToKeyFrame(ReadCall read, PlaybackFile* file, unsigned char** payload, PlaybackFrame* frame) {
  if (!file || !payload || !frame || !file->disk) return -1;
  for (;;) {
    FrameInfo_t info;
    const int32_t code = read(file->disk, file->session, &info, payload);
    if (code != 0) return code;
    if (info.FrameType == DR_FRAME_VIDEO_KEY) {
      Fill(info, PAVO_KEY_VIDEO, frame);
      return 0;
    }
    DR_FreeFrame(payload);
    *payload = nullptr;
  }
}

}  // namespace

// --- COMM_ ------------------------------------------------------------------------------

TREVASK_API CSearchDisk* COMM_InitSearch() { return OpenFirstSearch(); }

TREVASK_API int32_t COMM_QuitSearch(CSearchDisk* handle) {
  DR_Search_Quit(handle);
  return 0;
}

TREVASK_API int32_t COMM_GetUnitList(CSearchDisk* handle, UnitItem_t** units) {
  if (!handle || !units) return -1;
  CCommList<UnitItem_t> list;
  Impl(handle)->part().GetUnitList(&list);
  return ListToArray(&list, units);
}

TREVASK_API int32_t COMM_SearchUnitRecList(CSearchDisk* handle, uint32_t block, RecordItem_t** records) {
  if (!handle || !records) return -1;
  CCommList<RecordItem_t> list;
  Impl(handle)->part().SearchUnit(block, Impl(handle)->locked(), &list, nullptr);
  return ListToArray(&list, records);
}

TREVASK_API int32_t COMM_FreeUnitList(void* array) {
  std::free(array);
  return 0;
}
extern "C" __attribute__((alias("COMM_FreeUnitList"), visibility("default"))) int32_t COMM_FreeUnitRecList(
    void* array);

// --- PAVO_MRL_ ----------------------------------------------------------------------------

TREVASK_API int32_t PAVO_MRL_Init() {
  g_refusal_reported.store(0);
  return 0;
}

TREVASK_API int32_t PAVO_MRL_End() { return 0; }
extern "C" __attribute__((alias("PAVO_MRL_End"), visibility("default"))) int32_t PAVO_MRL_SeekEnd();

TREVASK_API int32_t PAVO_MRL_OpenFile(PlaybackFile** out, const RecordItem_t* record, const char* password,
                                      int32_t /*reserved*/, int32_t check) {
  if (!out || !record) return -1;
  FirstPart part;
  if (!FindFirstPart(&part)) return -1;
  PlaybackFile* file = new (std::nothrow) PlaybackFile{};
  if (!file) return -1;
  file->disk = DR_Read_Init(part.path.c_str(), part.info.PartOffset, part.info.PartLength);
  if (!file->disk) {
    delete file;
    return -1;
  }
  if (check == 1 && DR_ReadCheckEncrypt(file->disk, password ? password : DefaultPassword()) != 0) {
    // The first refusal is reported; later ones open with the channel locked. Of opens
    // refused at the same time exactly one reports.
    int expected = 0;
    if (g_refusal_reported.compare_exchange_strong(expected, 1)) {
      DR_Read_Quit(file->disk);
      delete file;
      return 1;
    }
  }
  file->session = DR_StartRead(file->disk, 0, record);
  if (!file->session) {
    DR_Read_Quit(file->disk);
    delete file;
    return -1;
  }
  file->record = *record;
  *out = file;
  return 0;
}

TREVASK_API int32_t PAVO_MRL_CloseFile(PlaybackFile* file) {
  if (!file) return -1;
  if (file->session && file->disk) DR_StopRead(file->disk, file->session);
  if (file->disk) DR_Read_Quit(file->disk);
  delete file;
  return 0;
}

TREVASK_API int32_t PAVO_MRL_ReadFileInfo(PlaybackFile* file, PlaybackFileInfo* info, char* names) {
  if (!file || !info || !names || !file->disk) return -1;
  ChannelInfo_t ch;
  RecordItem_t record = file->record;
  if (DR_GetInfo(file->disk, &ch, &record) != 0) return -1;

  // The start is an unsigned 32-bit UNIX time: it runs to 2106.
  SYSTEMTIME st{};
  const FILETIME ft = plat::U64ToFileTime(uint64_t(record.StartTime) * 10000000u + plat::kFileTimeUnixEpoch);
  plat::FileTimeToSystemTime(&ft, &st);
  info->Second = st.wSecond;
  info->Minute = st.wMinute;
  info->Hour = st.wHour;
  info->Day = st.wDay;
  info->Month = st.wMonth;
  info->Year = st.wYear;
  const uint32_t span = record.EndTime >= record.StartTime ? record.EndTime - record.StartTime : 0;
  info->DurationHours = span / 3600;
  info->DurationMinutes = span % 3600 / 60;
  info->DurationSeconds = span % 60;
  info->Video = (ch.VType == 1 || ch.VType == 3) ? 1 : 0;
  uint32_t width = 0, height = 0;
  if (ResolutionSize(ch.Resolution, &width, &height)) {
    info->Width = width;
    info->Height = height;
    info->Reserved = 0;
  }
  info->FrameRate = ch.FrameRate;
  info->AudioType = ch.AType;
  info->SampleRate = 8000;
  info->BitsPerSample = ch.BitWidth != 0 ? 16 : 8;
  CopyCut(names, ch.VehicleID, sizeof ch.VehicleID, 11);
  CopyCut(names + 16, ch.VehicleNum, sizeof ch.VehicleNum, 15);
  return 0;
}

TREVASK_API int32_t PAVO_MRL_SeekBegin(PlaybackFile* file) {
  if (!file || !file->disk || !file->session) return -1;
  const uint32_t first = 0;
  DR_SeekPos(file->disk, file->session, &first);
  return 0;
}

TREVASK_API int32_t PAVO_MRL_SeekIFrame(PlaybackFile* file, int64_t pts) {
  if (!file || !file->disk || !file->session) return -1;
  return DR_SeekTime(file->disk, file->session, &pts) == 0 ? 0 : -1;
}

TREVASK_API int32_t PAVO_MRL_GetNextFrame(PlaybackFile* file, unsigned char** payload, PlaybackFrame* frame) {
  if (!file || !payload || !frame || !file->disk) return -1;
  for (;;) {
    FrameInfo_t info;
    const int32_t code = DR_ReadFrame(file->disk, file->session, &info, payload);
    if (code != 0) return code;
    uint32_t kind = PAVO_SIDE_DATA;  // info frames and types above them
    switch (info.FrameType) {
      case DR_FRAME_VIDEO_KEY:
        kind = PAVO_KEY_VIDEO;
        break;
      case DR_FRAME_VIDEO:
      case DR_FRAME_VIDEO_OTHER:
        kind = PAVO_VIDEO;
        break;
      case DR_FRAME_AUDIO:
        kind = PAVO_AUDIO;
        break;
      case DR_FRAME_EVENT:
        continue;  // read the next frame into the same slot
      case DR_FRAME_INFO:
        if (file->record.Channel != 0) continue;
        break;
      default:
        break;
    }
    Fill(info, kind, frame);
    return 0;
  }
}

TREVASK_API int32_t PAVO_MRL_GetNextIFrame(PlaybackFile* file, unsigned char** payload, PlaybackFrame* frame) {
  return StepToKeyFrame(DR_ReadNextIFrame, file, payload, frame);
}

TREVASK_API int32_t PAVO_MRL_GetPrevIFrame(PlaybackFile* file, unsigned char** payload, PlaybackFrame* frame) {
  return StepToKeyFrame(DR_ReadPrevIFrame, file, payload, frame);
}

TREVASK_API int32_t PAVO_MRL_FreeFrame(unsigned char** payload) { return DR_FreeFrame(payload); }

TREVASK_API int32_t PAVO_MRL_GetDateInfo(DR_DateList* days) {
  if (!days) return -1;
  CSearchDisk* handle = OpenFirstSearch();
  if (!handle) return -1;
  const int32_t n = DR_GetDateInfo(handle, days);
  DR_Search_Quit(handle);
  return n;
}

TREVASK_API int32_t PAVO_MRL_Search(const SearchCond* cond, DR_RecordList* records, int32_t check,
                                    const char* password) {
  if (!cond || !records) return -1;
  CSearchDisk* handle = OpenFirstSearch();
  if (!handle) return -1;
  // A refused (or missing) password locks the partition's locked channels for this search.
  if (check == 1) DR_SearchCheckEncrypt(handle, password);
  const int32_t n = DR_Search(handle, cond, records);
  DR_Search_Quit(handle);
  return n;
}
