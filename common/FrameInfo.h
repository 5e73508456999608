/* The frame record both libraries hand out: the disk reader fills it on every frame read
 * (Trevask.h) and the engine's ASF writer takes it as the disk reader filled it (Vorpex.h).
 * Defined here once; both public headers include it. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/LayoutCheck.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frame types. */
enum {
  DR_FRAME_VIDEO = 0,
  DR_FRAME_VIDEO_KEY = 1,
  DR_FRAME_VIDEO_OTHER = 2,
  DR_FRAME_AUDIO = 3,
  DR_FRAME_EVENT = 4,
  DR_FRAME_INFO = 5
};

/* Frame description (20 bytes, 4-byte packing as on the recorder side). */
#pragma pack(push, 4)
typedef struct FrameInfo_t {
  int64_t Pts; /* presentation time, microseconds since the UNIX epoch */
  uint32_t FrameType;
  uint32_t Channel;
  uint32_t Length; /* payload bytes */
} FrameInfo_t;
#pragma pack(pop)

QOR_LAYOUT_CHECK(sizeof(FrameInfo_t) == 20 && offsetof(FrameInfo_t, FrameType) == 8 &&
                     offsetof(FrameInfo_t, Channel) == 12 && offsetof(FrameInfo_t, Length) == 16,
                 "FrameInfo_t layout");

#ifdef __cplusplus
}  /* extern "C" */
#endif
