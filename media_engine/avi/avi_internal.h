// Helpers shared by the AVI module's sources.
#pragma once
#include <cstdint>
#include <sys/types.h>

#include "media_engine/avi/avi_out.h"

namespace avi {

// Sets avi_out_error (and remembers the system's error for the texts of codes 2 to 6).
void SetError(int32_t code);
// The system error remembered with the last failure.
int SystemError();

// Writes every byte of the pieces at offset `off`; false on a short or failed write.
struct Piece {
  const void* data;
  size_t len;
};
bool WriteAt(int fd, const Piece* pieces, int count, uint64_t off);
// Reads exactly len bytes at off; false otherwise.
bool ReadAt(int fd, void* buf, size_t len, uint64_t off);

// The audio chunk id of track k ("01wb" for track 0).
void AudioId(int32_t track, char id[4]);

}  // namespace avi
