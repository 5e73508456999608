#include "disk_reader/read/ReadDisk.h"

#include <new>

using namespace trevask;

CReadDisk* CReadDisk::Create(const PartOpenParam& param) {
  CReadDisk* disk = new (std::nothrow) CReadDisk;
  if (!disk) return nullptr;
  disk->param_ = param;
  disk->part_.Init(param);
  disk->encrypt_ = disk->part_.encrypt();
  // Code 0 locks nothing and code 2 enciphers instead of locking; any other code locks.
  disk->lock_map_ = (disk->encrypt_ == kEncryptNone || disk->encrypt_ == kEncryptAes) ? 0 : disk->part_.encrypt_map();
  if (disk->encrypt_ == kEncryptAes) disk->cipher_.Init(disk->part_.cipher_code());
  return disk;
}

int32_t CReadDisk::CheckPassword(const char* text) {
  const int32_t code = part_.CheckPassword(text);
  if (code == 0) lock_map_ = 0;
  return code;
}

ReadSession* CReadDisk::StartRead(int32_t all_channels, const RecordItem_t& record) {
  ReadSession* session = new (std::nothrow) ReadSession;
  if (!session) return nullptr;
  const bool all = all_channels == 1;
  session->owner = this;
  session->ctx = part_.StartRead(all, record);
  session->channel = all ? -1 : int32_t(UnitChannel(record.UnitId));
  if (!session->ctx) {
    delete session;
    return nullptr;
  }
  return session;
}

ReadSession* CReadDisk::StartUnitRead(uint32_t block) {
  ReadSession* session = new (std::nothrow) ReadSession;
  if (!session) return nullptr;
  session->owner = this;
  session->ctx = part_.StartUnitRead(block);
  session->channel = -1;
  if (!session->ctx) {
    delete session;
    return nullptr;
  }
  return session;
}

int32_t CReadDisk::StopRead(ReadSession* session) {
  if (!session || session->owner != this) return -1;
  part_.StopRead(session->ctx);
  delete session;
  return 0;
}

int32_t CReadDisk::SeekTime(ReadSession* session, int64_t pts) {
  if (!session || session->owner != this) return -1;
  return part_.SeekTime(session->ctx, PtsSeconds(pts));
}

int32_t CReadDisk::SeekPos(ReadSession* session, uint32_t bytes) {
  if (!session || session->owner != this) return -1;
  part_.SeekPos(session->ctx, bytes);
  return 0;
}

void CReadDisk::Decipher(const FrameHead& head, uint8_t* payload) {
  if (encrypt_ != kEncryptAes || !IsVideoFrame(head.type) || !payload) return;
  // Whole 16-byte blocks only; a failing cipher leaves the payload as stored.
  cipher_.DecryptInPlace(payload, head.size);
}

int32_t CReadDisk::Read(Op op, ReadSession* session, FrameInfo_t* info, uint8_t** payload) {
  if (!session || session->owner != this || !info || !payload) return -1;
  if (op != Op::kUnitFrame && session->channel >= 0 && ChannelBit(lock_map_, uint32_t(session->channel)))
    return -1;
  FrameHead head;
  int32_t code = -1;
  switch (op) {
    case Op::kFrame:
      code = part_.ReadFrame(session->ctx, &head, payload);
      break;
    case Op::kNextIFrame:
      code = part_.ReadNextIFrame(session->ctx, &head, payload);
      break;
    case Op::kPrevIFrame:
      code = part_.ReadPrevIFrame(session->ctx, &head, payload);
      break;
    case Op::kUnitFrame:
      code = part_.ReadUnitFrame(session->ctx, &head, payload);
      break;
  }
  if (code == 0) {
    Decipher(head, *payload);
    info->Pts = head.pts;
    info->FrameType = head.type;
    info->Channel = head.channel;
    info->Length = head.size;
  }
  return code;
}
