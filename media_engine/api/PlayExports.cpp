// The play exports: each checks its handle and forwards to the play handle.
//
// Callbacks run on engine threads with engine locks held, and the stop and close exports
// wait for those threads: an export called from inside a callback would wait for itself.
// Every export here refuses such a call with 1 instead.
#include <new>

#include "media_engine/api/VorpexExport.h"
#include "media_engine/api/Vorpex.h"
#include "media_engine/play/EngineThread.h"
#include "media_engine/play/MulPlay.h"
#include "media_engine/play/PlaySwitches.h"
#include "media_engine/render/Renderer.h"

namespace {

// Returns null on an engine thread, so each export returns 1 instead of waiting for itself.
CMulPlay* PlayOf(ASF_HANDLE handle) {
  if (!handle || OnEngineThread()) return nullptr;
  return static_cast<CMulPlay*>(handle);
}

}  // namespace

VORPEX_API int32_t ASF_AdjustedWndRect(ASF_HANDLE handle) {
  CMulPlay* play = PlayOf(handle);
  // Each forwarding export returns the play object's own result.
  return play ? play->AdjustWndRects() : 1;
}

VORPEX_API int32_t ASF_CaptureBMP(ASF_HANDLE handle, int32_t player, const char* path) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->CaptureBMP(player, path) : 1;
}

// Does nothing with its arguments; it only refuses engine threads and otherwise returns 0.
VORPEX_API int32_t ASF_CaptureJPEG(ASF_HANDLE, int32_t, const char*) { return OnEngineThread() ? 1 : 0; }

// Close runs before delete, and the handle must not be used afterwards.
VORPEX_API int32_t ASF_CloseFile(ASF_HANDLE handle) {
  CMulPlay* play = PlayOf(handle);
  if (!play) return 1;
  play->Close();
  delete play;
  return 0;
}

VORPEX_API int32_t ASF_GetExamine(ASF_HANDLE handle, ExamineInfo_t* out) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->GetExamine(out) : 1;
}

VORPEX_API int32_t ASF_GetFileInfo(ASF_HANDLE handle, MediaFileInfo_t* out) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->GetFileInfo(out) : 1;
}

VORPEX_API int32_t ASF_GetIOName(ASF_HANDLE handle, IoNames_t* out) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->GetIOName(out) : 1;
}

VORPEX_API int32_t ASF_GetPlayTime(ASF_HANDLE handle, int32_t* ms) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->GetPlayTime(ms) : 1;
}

VORPEX_API int32_t ASF_GetTerminalInfo(ASF_HANDLE handle, TerminalInfo_t* out) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->GetTerminalInfo(out) : 1;
}

VORPEX_API int32_t ASF_GetVideoSize(ASF_HANDLE handle, int32_t player, int32_t* width, int32_t* height) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->GetVideoSize(player, width, height) : 1;
}

VORPEX_API int32_t ASF_OpenFile(const char (*paths)[MAX_PATH], const HWND* windows, int32_t count,
                                const PwdItem_t* pwds, int32_t pwd_count, int32_t pwd_required,
                                ASF_HANDLE* out, int32_t audio_type, int32_t hevc) {
  // paths, windows and passwords are not checked here; they are passed straight to Open.
  if (OnEngineThread() || !out) return 1;
  if (count <= 0) return 1;
  CMulPlay* play = new (std::nothrow) CMulPlay();
  if (!play) return 1;
  // On failure the object is deleted and Open's code is returned; out stays as it was.
  const int code = play->Open(paths, windows, count, pwds, pwd_count, pwd_required, audio_type, hevc);
  if (code != 0) {
    delete play;
    return code;
  }
  *out = play;
  return 0;
}

VORPEX_API int32_t ASF_Pause(ASF_HANDLE handle, int32_t pause) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->Pause(pause) : 1;
}

VORPEX_API int32_t ASF_Play(ASF_HANDLE handle) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->Play() : 1;
}

VORPEX_API int32_t ASF_PlayFirstFrame(ASF_HANDLE handle) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->PlayFirstFrame() : 1;
}

// Takes no handle: a zero flag returns 1 and any other value returns 0, with nothing else changed.
VORPEX_API int32_t ASF_PlayOneByOne(int32_t flag) {
  if (OnEngineThread()) return 1;
  return flag == 0 ? 1 : 0;
}

VORPEX_API int32_t ASF_PlaySound(ASF_HANDLE handle, int32_t player) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->PlaySound(player) : 1;
}

VORPEX_API int32_t ASF_ReadFirstGPSInfo(ASF_HANDLE handle, int32_t player, int32_t packets, GpsInfo_t* out) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->ReadFirstGPSInfo(player, packets, out) : 1;
}

VORPEX_API int32_t ASF_SetBFrameCallBack(ASF_HANDLE handle, void* user, BFrameCallBack cb) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetBFrameCallBack(user, cb) : 1;
}

// A process-wide setting on the renderer class, not tied to any open handle.
VORPEX_API int32_t ASF_SetDDrawParam(int32_t force_rgb565) {
  if (OnEngineThread()) return 1;
  CDirectDraw::SetForceRgb565(force_rgb565 != 0);
  return 0;
}

// Ignores its handle and callback, returning 0 off the engine threads.
VORPEX_API int32_t ASF_SetDecCallBack(ASF_HANDLE, void*, void*) { return OnEngineThread() ? 1 : 0; }

VORPEX_API int32_t ASF_SetDisplayCallBack(ASF_HANDLE handle, void* user, DisplayCallBack cb) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetDisplayCallBack(user, cb) : 1;
}

VORPEX_API int32_t ASF_SetEndCallBack(ASF_HANDLE handle, void* user, EndCallBack cb) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetEndCallBack(user, cb) : 1;
}

VORPEX_API int32_t ASF_SetMsgInitDraw(ASF_HANDLE handle, HWND window, uint32_t message) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetMsgInitDraw(window, message) : 1;
}

VORPEX_API int32_t ASF_SetPlayRate(ASF_HANDLE handle, int32_t rate) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetPlayRate(rate) : 1;
}

VORPEX_API int32_t ASF_SetPlayRect(ASF_HANDLE handle, int32_t player, const QorRect* rect) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetPlayRect(player, rect) : 1;
}

VORPEX_API int32_t ASF_SetPlayTime(ASF_HANDLE handle, int32_t ms) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetPlayTime(ms) : 1;
}

// Sets a process-wide watermark switch that is not tied to any handle.
VORPEX_API int32_t ASF_SetVideoParam(int32_t watermark) {
  if (OnEngineThread()) return 1;
  SetWaterMarkSwitch(watermark);
  return 0;
}

VORPEX_API int32_t ASF_SetVolume(ASF_HANDLE handle, int32_t volume) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->SetVolume(volume) : 1;
}

VORPEX_API int32_t ASF_ShowOSDText(ASF_HANDLE handle, int32_t player, int32_t line, const char* text, int32_t x,
                                   int32_t y, int32_t from_bottom, COLORREF colour) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->ShowOSDText(player, line, text, x, y, from_bottom, colour) : 1;
}

// Stop is checked against engine threads before it can wait on them.
VORPEX_API int32_t ASF_Stop(ASF_HANDLE handle) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->Stop() : 1;
}

VORPEX_API int32_t ASF_StopSound(ASF_HANDLE handle) {
  CMulPlay* play = PlayOf(handle);
  return play ? play->StopSound() : 1;
}
