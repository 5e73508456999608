// The reader of ASF recordings: the system's own (one channel with video, audio and a
// binary stream whose type-specific data holds the recording's user data) and any other
// ASF file with H.264 or HEVC video, read through the engine's ASF library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media_engine/RFile/RecFile.h"
#include "media_engine/asf/asf_lib.h"

// The password check a recorder puts into the user data: the first N bytes of every key
// frame were scrambled with the password. 68 bytes.
struct AsfPwdCheck_t {
  uint32_t count;  // N; above 32 counts as 32
  uint8_t check[32];
  uint8_t scrambled[32];
};
static_assert(sizeof(AsfPwdCheck_t) == 68, "AsfPwdCheck_t is 68 bytes");

// Where a user-data block (AsfUserData_t) of kAsfUserDataBlocks bytes or more keeps its flags
// byte and where its flagged blocks begin.
constexpr size_t kAsfUserDataFlags = 108;
constexpr size_t kAsfUserDataBlocks = 116;

class CFileAsf : public CRecFile {
 public:
  static constexpr int32_t kPacketExtra = 128;
  static constexpr uint32_t kMaxScrambled = 32;

  CFileAsf() = default;
  ~CFileAsf() override;

  int32_t FreeFrame(FramePacket_t* packet) override;
  // 0 ready; 1 the file cannot be read or holds no frame; 3 it carries a password check,
  // no entry matches and need_password is non-zero (the reader stays open).
  int32_t Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t need_password) override;
  int32_t Close() override;
  int32_t SeekFirst() override;
  int32_t ReadFrame(FramePacket_t** out) override;
  // To the video key frame at or before pts; 0 in every case.
  int32_t SeekTime(int64_t pts, int32_t flag) override;
  // The next video key frame.
  int32_t ReadNextIFrame(FramePacket_t** out) override;
  int32_t ReadPrevIFrame(FramePacket_t** out) override;

  // The entry whose text unscrambles the check, or null. With N = 0 every list is accepted
  // (null is returned and nothing needs restoring).
  static const PwdItem_t* MatchPassword(const AsfPwdCheck_t& check, const PwdItem_t* passwords, int32_t count);

  bool password_block() const { return password_block_ != 0; }

 private:
  void ReadUserData(const uint8_t* data, size_t length, const PwdItem_t* passwords, int32_t count,
                    int32_t need_password, int32_t* result);
  // A pool packet of that kind for the frame (the password's scrambling undone on key
  // frames); kRecReadFailed when the pool has none.
  int32_t MakePacket(AsfFrame_t* frame, int32_t kind, FramePacket_t** out);
  // Reads on to a frame of the three streams; its kind, or -1 with the result to return.
  int32_t NextFrame(AsfFrame_t* frame, int32_t* kind, int32_t* result);

  AsfReader* reader_ = nullptr;
  AsfFileInfo_t file_info_{};
  AsfPwdCheck_t password_check_{};
  PwdItem_t matched_{};
  int32_t password_block_ = 0;
  int32_t matched_length_ = 0;  // 0: no password matched
};
