/*
 * Binds the conversion interface to the engine's ASF_ exports: each override forwards its
 * arguments unchanged and returns the engine's result code. VorpexConvertEngine hands out one
 * function-local static instance, created on its first call, so every caller that takes the
 * default shares the same forwarder.
 */
#include "player/converter/ConvertEngine.h"

namespace {

class CVorpexConvertEngine : public IConvertEngine {
 public:
  int32_t OpenConvert(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode, int32_t audio_channel,
                      const PwdItem_t* passwords, int32_t password_count, int32_t* widths, int32_t* heights,
                      ASF_HANDLE* convert, uint32_t channel_mask) override {
    return ASF_OpenConvert(paths, count, reencode, audio_channel, passwords, password_count, widths, heights, convert,
                           channel_mask);
  }
  int32_t SetConvertCallBack(ASF_HANDLE convert, void* user, ConvertCallBack callback) override {
    return ASF_SetConvertCallBack(convert, user, callback);
  }
  int32_t StartConvert(ASF_HANDLE convert, int32_t start_ms, int32_t end_ms, const char* out_path,
                       int32_t max_gap_ms) override {
    return ASF_StartConvert(convert, start_ms, end_ms, out_path, max_gap_ms);
  }
  int32_t StopConvert(ASF_HANDLE convert) override { return ASF_StopConvert(convert); }
  int32_t CloseConvert(ASF_HANDLE convert) override { return ASF_CloseConvert(convert); }
};

}  // namespace

IConvertEngine& VorpexConvertEngine() {
  static CVorpexConvertEngine engine;
  return engine;
}
