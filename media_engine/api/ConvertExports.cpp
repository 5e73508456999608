// The conversion exports: each checks its handle and arguments and forwards to the convert
// handle. The conversion thread calls ConvertCallBack; an export called from inside it
// would wait for that thread (stop) or free the running handle (close), so every export
// here refuses such a call with 1.
#include <new>
#include <type_traits>

#include "media_engine/api/VorpexExport.h"
#include "media_engine/convert/AVConvert.h"
#include "media_engine/api/Vorpex.h"
#include "media_engine/play/EngineThread.h"

static_assert(std::is_same<ConvertCallBack, ConvertReport>::value, "the callback the handle calls");

namespace {

CAVConvert* ConvertOf(ASF_HANDLE handle) {
  if (!handle || OnEngineThread()) return nullptr;
  return static_cast<CAVConvert*>(handle);
}

}  // namespace

VORPEX_API int32_t ASF_OpenConvert(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode,
                                   int32_t audio_channel, const PwdItem_t* pwds, int32_t pwd_count, int32_t* widths,
                                   int32_t* heights, ASF_HANDLE* convert, uint32_t channel_mask) {
  if (OnEngineThread() || !paths || count < 1 || !widths || !heights || !convert) return 1;
  if (pwd_count > 0 && !pwds) return 1;
  CAVConvert* c = new (std::nothrow) CAVConvert();
  if (!c) return 1;
  const int32_t r = c->Open(paths, count, reencode, audio_channel, pwd_count > 0 ? pwds : nullptr,
                            pwd_count > 0 ? pwd_count : 0, widths, heights, channel_mask);
  if (r != 0) {
    delete c;
    return r;
  }
  *convert = c;
  return 0;
}

VORPEX_API int32_t ASF_SetConvertCallBack(ASF_HANDLE handle, void* user, ConvertCallBack cb) {
  CAVConvert* c = ConvertOf(handle);
  if (!c) return 1;
  c->SetCallBack(cb, user);
  return 0;
}

VORPEX_API int32_t ASF_StartConvert(ASF_HANDLE handle, int32_t start_ms, int32_t end_ms, const char* out_path,
                                    int32_t max_gap_ms) {
  CAVConvert* c = ConvertOf(handle);
  if (!c || !out_path) return 1;
  c->SetMaxGap(max_gap_ms);
  return c->Start(start_ms, end_ms, out_path);
}

VORPEX_API int32_t ASF_StopConvert(ASF_HANDLE handle) {
  CAVConvert* c = ConvertOf(handle);
  if (!c) return 1;
  return c->Stop();
}

VORPEX_API int32_t ASF_CloseConvert(ASF_HANDLE handle) {
  CAVConvert* c = ConvertOf(handle);
  if (!c) return 1;
  c->Close();
  delete c;
  return 0;
}
