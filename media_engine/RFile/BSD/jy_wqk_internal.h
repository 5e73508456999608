// Pieces shared by the BSD container's source files; not for other callers.
#pragma once
#include <cstdint>
#include <functional>

#include "media_engine/RFile/BSD/jy_wqk_file.h"

// Checks an argument: a failure is reported at the ERROR level and answered with -1.
#define WQK_REQUIRE(cond)                           \
  do {                                              \
    if (!(cond)) return jy_wqk_assert_report("ERROR", __LINE__); \
  } while (0)
// Reports a failure at the WARNING level before the routine returns its error.
#define WQK_WARN() jy_wqk_assert_report("WARNING", __LINE__)

namespace wqk_detail {

constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

constexpr uint32_t kTagHead = Tag("head");
constexpr uint32_t kTagIndex = Tag("idx1");
constexpr uint32_t kTagZero = Tag("zero");
constexpr uint32_t kTagData = Tag("data");
extern const char kMagic[kWqkMagicSize + 1];

// Reads / writes exactly len bytes at off; false on a short transfer or an error.
bool ReadExact(int fd, void* buf, size_t len, int64_t off);
bool WriteExact(int fd, const void* buf, size_t len, int64_t off);

// The tag and the stored length of the section whose tag sits at `at`: 0, or -1 on a short
// read. The length comes out beside the result, since a stored length may be any 32-bit
// value, -1 as well.
int32_t jy_wqk_read_tag(int fd, int64_t at, uint32_t* tag, int32_t* len);

// The checks of jy_wqk_check_packet_header against a head section, without printing.
// 0, or the number (1-4) of the check that failed.
int32_t HeaderFault(const jy_wqk_file_info_t& info, const jy_wqk_packet_header_t& h);

// Copies at most 511 characters of the path.
void CopyPath(char (&dst)[kWqkPathSize], const char* path);

// Read handles: allocated zeroed with no descriptor and the path copied; freed with their
// descriptor and index.
jy_wqk_hand_t* NewReadHandle(const char* path);
void FreeReadHandle(jy_wqk_hand_t* h);
// Opens the file into h->fd with flags (O_CLOEXEC added) and notes its size.
bool OpenReadFile(jy_wqk_hand_t* h, const char* path, int flags);
// Reads the magic; true when it begins "wqk_".
bool MagicAccepted(jy_wqk_hand_t* h);
// The head section whose tag sits at `at` with length len (2048 or it fails, printing).
int32_t ReadHeadSection(jy_wqk_hand_t* h, int64_t at, int32_t len);
// Non-zero channel mask, chn_arr length and fix_file_flag.
bool HeadFieldsSound(const jy_wqk_file_info_t& info);

// What the repair's scan finds from 0x500000 on.
struct ScanResult {
  uint8_t* entries = nullptr;  // room for every entry the file can hold, the first `count` in use
  int32_t count = 0;
  int64_t packets = 0;
  int64_t bytes = 0;       // 28 + payload of every whole packet
  int64_t end = 0;         // just past the last whole packet
  int64_t first_pts = 0;   // of the first packet
  int64_t last_pts = 0;    // the largest
};
// Walks the packets from `from`: each header passes its check and its payload lies
// inside the file; ends at the first that does not. `visit` sees each header with its
// offset and may end the walk by answering false (the packet is then not taken). The
// number of packets taken.
int64_t WalkPackets(int fd, const jy_wqk_file_info_t& info, int64_t file_size, int64_t from,
                    const std::function<bool(const jy_wqk_packet_header_t&)>& visit, int64_t* end);
// The repair's scan: whole packets only, ending at the key-frame or alarm packet that
// would need entry 187,171 (the writer writes no packet past a full index). False when
// memory ran out.
bool ScanForRepair(int fd, const jy_wqk_file_info_t& info, int64_t file_size, ScanResult* out);
void FreeScan(ScanResult* r);
// The head as the writer's close leaves it: data end, close time (when non-zero), masks
// and record type recomputed from the index entries.
void FinishInfo(jy_wqk_file_info_t* info, const uint8_t* entries, int32_t count, int64_t data_end,
                uint32_t close_time);
// The head a repair writes after its scan: first pts (when the head has none), last pts,
// close time (the last pts in whole seconds, at least 1 so that the head reads as
// closed), data end, masks and record type.
void ApplyScan(jy_wqk_file_info_t* info, const ScanResult& scan);
// Writes "idx1", "zero" and the "data" tag, flushes, then the "head" section: a file
// interrupted before the head is rewritten keeps its old head. False on any failure.
bool WriteSections(int fd, const jy_wqk_file_info_t& info, const uint8_t* entries, int32_t count,
                   int64_t data_bytes);

}  // namespace wqk_detail
