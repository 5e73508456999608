// The media engine's clip conversion as the conversion window uses it: the five exports
// behind an interface, so tests can put an engine of their own in.
#pragma once
#include <cstdint>

#include "media_engine/api/Vorpex.h"

class IConvertEngine {
 public:
  virtual ~IConvertEngine() = default;
  virtual int32_t OpenConvert(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode, int32_t audio_channel,
                              const PwdItem_t* passwords, int32_t password_count, int32_t* widths, int32_t* heights,
                              ASF_HANDLE* convert, uint32_t channel_mask) = 0;
  virtual int32_t SetConvertCallBack(ASF_HANDLE convert, void* user, ConvertCallBack callback) = 0;
  virtual int32_t StartConvert(ASF_HANDLE convert, int32_t start_ms, int32_t end_ms, const char* out_path,
                               int32_t max_gap_ms) = 0;
  virtual int32_t StopConvert(ASF_HANDLE convert) = 0;
  virtual int32_t CloseConvert(ASF_HANDLE convert) = 0;
};

// The engine's exports.
IConvertEngine& VorpexConvertEngine();
