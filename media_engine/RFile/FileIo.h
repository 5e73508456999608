// Positional transfers for the container code: every read and write names its file
// offset, so a failed transfer leaves no later one misaligned.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Transfers at an absolute offset, looping over partial transfers; the descriptor's own
// position is left alone. The byte count (short only at the end of the file), 0 for
// length 0, or -1 with errno EBADF for a negative descriptor, EFAULT for a missing buffer,
// EINVAL for a negative offset, or the system's error.
ssize_t PreadAll(int fd, void* buf, size_t len, int64_t off);
ssize_t PwriteAll(int fd, const void* buf, size_t len, int64_t off);
