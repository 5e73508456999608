// The ASF writer exports: each forwards to the process-wide slot table, which the library
// makes when it is loaded and whose files it finishes when it is unloaded (LibraryAttach.cpp).
#include "media_engine/api/VorpexExport.h"
#include "media_engine/play/EngineThread.h"
#include "media_engine/writer/AsfWriter.h"

namespace {

CAsfWriter* Table() { return OnEngineThread() ? nullptr : CAsfWriter::Instance(); }

}  // namespace

VORPEX_API int32_t ASF_WriteCloseFile(int32_t channel) {
  CAsfWriter* table = Table();
  return table ? table->Close(channel) : 1;
}

VORPEX_API int32_t ASF_WriteFrameToFile(const FrameInfo_t* frame, const uint8_t* payload) {
  CAsfWriter* table = Table();
  return table ? table->WriteFrame(frame, payload) : 1;
}

VORPEX_API int32_t ASF_WriteOpenFile(int32_t channel, const char* path, const AsfVideoParam_t* video,
                                     const AsfAudioParam_t* audio, const void* user_data, int32_t user_data_length) {
  CAsfWriter* table = Table();
  return table ? table->Open(channel, path, video, audio, user_data, user_data_length) : 1;
}

VORPEX_API int32_t ASF_WriteReset(void) {
  CAsfWriter* table = Table();
  if (!table) return 1;
  table->CloseAll();
  return 0;
}
