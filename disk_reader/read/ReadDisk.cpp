/*
 * Implements the read handle over one CReadPart. Init takes the partition's encryption code and
 * lock map. Each session is a heap ReadSession tagged with its owner, and every call checks that
 * tag before passing the session's context to the part. Read checks the lock map for
 * single-channel sessions, dispatches the operation, then deciphers AES video payloads and fills
 * the caller's FrameInfo_t.
 */
#include "disk_reader/read/ReadDisk.h"

#include <memory>
#include <new>

using namespace trevask;

int32_t CReadDisk::Init(const PartOpenParam& param) {
  if (part_) return -1;
  std::unique_ptr<CReadPart> part(new (std::nothrow) CReadPart);
  if (!part) return -1;
  param_ = param;
  // A part that cannot be read stays without state: its reads fail.
  part->Init(param);
  EncryptInfo info;
  part->GetEncryptInfo(&info);
  encrypt_ = info.Encrypt;
  // Code 0 locks nothing and code 2 enciphers instead of locking; any other code locks.
  lock_map_ = (encrypt_ == kEncryptNone || encrypt_ == kEncryptAes) ? 0 : info.EncryptMap;
  // If Init fails the cipher keeps no context, and DecryptInPlace then leaves payloads as stored.
  if (encrypt_ == kEncryptAes) cipher_.Init(info.CipherCode);
  // part_ is set last, so a failed allocation leaves the handle uninitialised.
  part_ = std::move(part);
  return 0;
}

int32_t CReadDisk::Quit() {
  if (!part_) return -1;
  part_.reset();
  encrypt_ = 0;
  lock_map_ = 0;
  return 0;
}

int32_t CReadDisk::CheckPassword(const char* text) {
  if (!part_) return -1;
  const int32_t code = part_->CheckPassword(text);
  // A correct password clears the whole lock map, so every channel of this handle reads until
  // Quit.
  if (code == 0) lock_map_ = 0;
  return code;
}

int32_t CReadDisk::GetInfo(ChannelInfo_t* out, RecordItem_t* record) {
  if (!part_) return -1;
  return part_->GetInfo(out, record);
}

ReadSession* CReadDisk::StartRead(int32_t all_channels, const RecordItem_t& record) {
  if (!part_) return nullptr;
  ReadSession* session = new (std::nothrow) ReadSession;
  if (!session) return nullptr;
  // Only 1 selects all channels; any other value reads the record's channel.
  const bool all = all_channels == 1;
  session->owner = this;
  session->ctx = part_->StartRead(all, record);
  // All-channel sessions get -1, and Read's lock check skips -1.
  session->channel = all ? -1 : int32_t(UnitChannel(record.UnitId));
  if (!session->ctx) {
    delete session;
    return nullptr;
  }
  return session;
}

ReadSession* CReadDisk::StartUnitRead(uint32_t block) {
  if (!part_) return nullptr;
  ReadSession* session = new (std::nothrow) ReadSession;
  if (!session) return nullptr;
  session->owner = this;
  session->ctx = part_->StartUnitRead(block);
  // Unit reads carry channel -1, and Read skips the lock check for kUnitFrame anyway.
  session->channel = -1;
  if (!session->ctx) {
    delete session;
    return nullptr;
  }
  return session;
}

int32_t CReadDisk::StopRead(ReadSession* session) {
  // The owner check rejects sessions started on another handle. The session is freed, so the
  // caller must not use it again.
  if (!part_ || !session || session->owner != this) return -1;
  part_->StopRead(session->ctx);
  delete session;
  return 0;
}

int32_t CReadDisk::SeekTime(ReadSession* session, int64_t pts) {
  if (!part_ || !session || session->owner != this) return -1;
  return part_->SeekTime(session->ctx, PtsSeconds(pts));
}

int32_t CReadDisk::SeekPos(ReadSession* session, uint32_t bytes) {
  if (!part_ || !session || session->owner != this) return -1;
  part_->SeekPos(session->ctx, bytes);
  return 0;
}

void CReadDisk::Decipher(const FrameHead& head, uint8_t* payload) {
  if (encrypt_ != kEncryptAes || !IsVideoFrame(head.type) || !payload) return;
  // Whole 16-byte blocks only; a failing cipher leaves the payload as stored.
  cipher_.DecryptInPlace(payload, head.size);
}

int32_t CReadDisk::Read(Op op, ReadSession* session, FrameInfo_t* info, uint8_t** payload) {
  if (!part_ || !session || session->owner != this || !info || !payload) return -1;
  // The lock is checked before any device read, so frames of a locked channel are never fetched.
  if (op != Op::kUnitFrame && session->channel >= 0 && ChannelBit(lock_map_, uint32_t(session->channel)))
    return -1;
  FrameHead head;
  int32_t code = -1;
  switch (op) {
    case Op::kFrame:
      code = part_->ReadFrame(session->ctx, &head, payload);
      break;
    case Op::kNextIFrame:
      code = part_->ReadNextIFrame(session->ctx, &head, payload);
      break;
    case Op::kPrevIFrame:
      code = part_->ReadPrevIFrame(session->ctx, &head, payload);
      break;
    case Op::kUnitFrame:
      code = part_->ReadUnitFrame(session->ctx, &head, payload);
      break;
  }
  if (code == 0) {
    // Deciphered in place before the info is filled, so *payload holds plain data when 0 is
    // returned.
    Decipher(head, *payload);
    info->Pts = head.pts;
    info->FrameType = head.type;
    info->Channel = head.channel;
    info->Length = head.size;
  }
  return code;
}
