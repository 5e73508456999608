// The BSD container: the repair of files that were never closed and the head update. Both
// work in place on the path given; nothing in the engine or the player calls them.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "media_engine/RFile/BSD/jy_wqk_internal.h"

using namespace wqk_detail;

namespace {

// Closes the handle's descriptor itself so that a failing close counts.
bool CloseChecked(jy_wqk_hand_t* h) {
  const int fd = h->fd;
  h->fd = -1;
  return ::close(fd) == 0;
}

// A handle on the file opened read-write, its magic checked; null after the report and
// the message of the step that failed. `step` prints the routine's progress line; the
// head update names the handle's size when memory runs out.
jy_wqk_hand_t* OpenForUpdate(const char* path, bool name_size, const std::function<void(int)>& step) {
  jy_wqk_hand_t* h = NewReadHandle(path);
  if (!h) {
    WQK_WARN();
    if (name_size) {
      std::printf("%s, err while malloc(%d)\n", path, 5243376);
    } else {
      std::printf("%s, err while malloc\n", path);
    }
    return nullptr;
  }
  if (!OpenReadFile(h, path, O_RDWR)) {
    WQK_WARN();
    std::printf("%s, err while open file\n", h->path);
    FreeReadHandle(h);
    return nullptr;
  }
  step(1);
  if (!MagicAccepted(h)) {
    WQK_WARN();
    std::printf("%s, err while get version\n", h->path);
    FreeReadHandle(h);
    return nullptr;
  }
  return h;
}

}  // namespace

int32_t jy_wqk_read_fix(const char* path) {
  WQK_REQUIRE(path && *path);
  auto step = [](int n) { std::printf("jy_wqk_read_fix--%d--\n", n); };
  step(0);
  jy_wqk_hand_t* h = OpenForUpdate(path, false, step);
  if (!h) return -1;
  step(2);
  // The read side's section check decides: only a file that needs the repair is written.
  jy_wqk_hand_t* probe = nullptr;
  const jy_wqk_file_info_t* head = nullptr;
  const int32_t r = jy_wqk_read_open(&probe, path, &head);
  if (r == 0) jy_wqk_close(probe);
  if (r != -2) {
    WQK_WARN();
    FreeReadHandle(h);
    return r == 0 ? 1 : -1;
  }
  step(3);
  // The head section itself is sound whenever the sections ask for the repair.
  uint32_t tag = 0;
  int32_t len = 0;
  if (jy_wqk_read_tag(h->fd, kWqkHeadTagOffset, &tag, &len) != 0 || ReadHeadSection(h, kWqkHeadTagOffset, len) != 0) {
    WQK_WARN();
    FreeReadHandle(h);
    return -1;
  }
  ScanResult scan;
  if (!ScanForRepair(h->fd, h->file_info, h->file_size, &scan) || scan.packets == 0) {
    WQK_WARN();
    std::printf("%s, no intact packet to repair from\n", h->path);
    FreeScan(&scan);
    FreeReadHandle(h);
    return -1;
  }
  step(4);
  ApplyScan(&h->file_info, scan);
  step(5);
  bool ok = WriteSections(h->fd, h->file_info, scan.entries, scan.count, scan.bytes);
  ok = CloseChecked(h) && ok;
  FreeScan(&scan);
  if (!ok) {
    WQK_WARN();
    std::printf("%s, err while write file\n", h->path);
    FreeReadHandle(h);
    return -1;
  }
  std::printf("%s, close write file ok\n", h->path);
  step(6);
  FreeReadHandle(h);
  return 0;
}

int32_t jy_wqk_upd_head(const char* path, int32_t record_type, const uint8_t* user_data, int32_t len) {
  WQK_REQUIRE(path && *path);
  WQK_REQUIRE(len == 0 || user_data);
  std::printf("jy_wqk_upd_head--0--%s\n", path);
  jy_wqk_hand_t* h =
      OpenForUpdate(path, true, [](int n) { std::printf("jy_wqk_upd_head--%d--\n", n); });
  if (!h) return -1;
  uint32_t tag = 0;
  int32_t tag_len = 0;
  if (jy_wqk_read_tag(h->fd, kWqkHeadTagOffset, &tag, &tag_len) != 0) {
    WQK_WARN();
    std::printf("%s, err while read tag\n", h->path);
    FreeReadHandle(h);
    return -1;
  }
  if (tag != kTagHead) {
    WQK_WARN();
    std::printf("%s, err while get header, tag len=%d, except=%d\n", h->path, tag_len, kWqkInfoSize);
    FreeReadHandle(h);
    return -1;
  }
  if (ReadHeadSection(h, kWqkHeadTagOffset, tag_len) != 0) {
    WQK_WARN();
    FreeReadHandle(h);
    return -1;
  }
  std::printf("jy_wqk_upd_head--2--\n");
  h->file_info.record_type = record_type;
  if (record_type < 0) h->file_info.first_pts = 0;
  if (len != 0) {
    const uint32_t n = static_cast<uint32_t>(len) < kWqkUserDataSize ? static_cast<uint32_t>(len) : kWqkUserDataSize;
    std::memcpy(h->file_info.user_data, user_data, n);
  }
  uint8_t bytes[kWqkInfoSize];
  jy_wqk_encode_info(&h->file_info, bytes);
  bool ok = WriteExact(h->fd, bytes, sizeof bytes, kWqkHeadTagOffset + 8) && ::fdatasync(h->fd) == 0;
  ok = CloseChecked(h) && ok;
  FreeReadHandle(h);
  if (!ok) {
    WQK_WARN();
    std::printf("%s, err while write file\n", path);
    return -1;
  }
  std::printf("jy_wqk_upd_head--3--\n");
  std::printf("%s, close write file ok\n", path);
  return 0;
}
