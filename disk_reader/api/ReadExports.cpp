// The read side of the DR_ exports: read handles, sessions and frame reads.
#include <cstdlib>
#include <new>

#include "disk_reader/api/Trevask.h"
#include "disk_reader/api/TrevaskExport.h"
#include "disk_reader/read/ReadDisk.h"

using trevask::PartOpenParam;

// Builds a media-kind open parameter from the path, offset and length, then allocates and
// initializes the handle. Any failure gives null, so a returned handle is always initialized. The
// caller owns it and releases it with DR_Read_Quit.
TREVASK_API CReadDisk* DR_Read_Init(const char* path, uint64_t offset, uint64_t length) {
  PartOpenParam param;
  // A path that does not fit is refused rather than cut into a different path.
  if (!trevask::MakePartOpenParam(trevask::kPartKindMedia, path, offset, length, &param)) return nullptr;
  CReadDisk* handle = new (std::nothrow) CReadDisk;
  if (!handle) return nullptr;
  // A handle whose Init failed is deleted without Quit.
  if (handle->Init(param) != 0) {
    delete handle;
    return nullptr;
  }
  return handle;
}

// Quit runs before delete, and the handle is gone afterwards. A null handle gives -1.
TREVASK_API int32_t DR_Read_Quit(CReadDisk* handle) {
  if (!handle) return -1;
  handle->Quit();
  delete handle;
  return 0;
}

// The record pointer is not const. PAVO_MRL_ReadFileInfo therefore passes a copy, keeping its
// stored record unchanged.
TREVASK_API int32_t DR_GetInfo(CReadDisk* handle, ChannelInfo_t* info, RecordItem_t* record) {
  if (!handle) return -1;
  return handle->GetInfo(info, record);
}

// The result is passed through unchanged. PAVO_MRL_OpenFile treats any non-zero value as a refused
// password.
TREVASK_API int32_t DR_ReadCheckEncrypt(CReadDisk* handle, const char* password) {
  if (!handle) return -1;
  return handle->CheckPassword(password);
}

// The record is copied by value into StartRead. A null handle or record gives a null session.
// PAVO_MRL_OpenFile passes 0 for all_channels.
TREVASK_API ReadSession* DR_StartRead(CReadDisk* handle, int32_t all_channels, const RecordItem_t* record) {
  if (!handle || !record) return nullptr;
  return handle->StartRead(all_channels, *record);
}

TREVASK_API ReadSession* DR_StartUnitRead(CReadDisk* handle, uint32_t block) {
  if (!handle) return nullptr;
  return handle->StartUnitRead(block);
}

// Only the handle is checked; the session goes to StopRead as given. DR_StopUnitRead below runs
// this same code.
TREVASK_API int32_t DR_StopRead(CReadDisk* handle, ReadSession* session) {
  if (!handle) return -1;
  return handle->StopRead(session);
}

// One function under two names.
extern "C" __attribute__((alias("DR_StopRead"), visibility("default"))) int32_t DR_StopUnitRead(CReadDisk* handle,
                                                                                                  ReadSession* session);

// The pts pointer is dereferenced here, so a null pts gives -1 before the handle is reached.
TREVASK_API int32_t DR_SeekTime(CReadDisk* handle, ReadSession* session, const int64_t* pts) {
  if (!handle || !pts) return -1;
  return handle->SeekTime(session, *pts);
}

// PAVO_MRL_SeekBegin passes a position of 0 to return to the start.
TREVASK_API int32_t DR_SeekPos(CReadDisk* handle, ReadSession* session, const uint32_t* bytes) {
  if (!handle || !bytes) return -1;
  return handle->SeekPos(session, *bytes);
}

// The four frame reads differ only in the operation passed to Read. Their return codes are the
// ones Read gives.
TREVASK_API int32_t DR_ReadFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info, unsigned char** payload) {
  if (!handle) return -1;
  return handle->Read(CReadDisk::Op::kFrame, session, info, payload);
}

TREVASK_API int32_t DR_ReadNextIFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info,
                                      unsigned char** payload) {
  if (!handle) return -1;
  return handle->Read(CReadDisk::Op::kNextIFrame, session, info, payload);
}

TREVASK_API int32_t DR_ReadPrevIFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info,
                                      unsigned char** payload) {
  if (!handle) return -1;
  return handle->Read(CReadDisk::Op::kPrevIFrame, session, info, payload);
}

TREVASK_API int32_t DR_ReadUnitFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info,
                                     unsigned char** payload) {
  if (!handle) return -1;
  return handle->Read(CReadDisk::Op::kUnitFrame, session, info, payload);
}

// A null slot returns 0. Freeing a slot already set back to null is harmless, because std::free
// ignores null.
TREVASK_API int32_t DR_FreeFrame(unsigned char** payload) {
  // The slot is not cleared: callers set their pointer back to null themselves.
  if (payload) std::free(*payload);
  return 0;
}
