/*
 * The base constructor allocates five packets of 20,480 bytes. all_ records ownership and the ring
 * free_ records availability. PoolGet takes from the ring's head under pool_lock_, PoolPut appends
 * at its tail, and the destructor frees everything in all_.
 */
#include "media_engine/RFile/RecFile.h"

#include <cstring>
#include <new>

CRecFile::CRecFile() {
  for (int32_t i = 0; i < kPoolPackets; ++i) {
    FramePacket_t* p = new FramePacket_t{0, new uint8_t[kPacketInitialBytes], kPacketInitialBytes, 0, 0};
    all_[i] = p;
    free_[i] = p;
  }
  free_count_ = kPoolPackets;
}

CRecFile::~CRecFile() {
  for (FramePacket_t*& p : all_) {
    if (!p) continue;
    delete[] p->data;
    delete p;
    p = nullptr;
  }
  free_count_ = 0;
}

FramePacket_t* CRecFile::PoolGet(int64_t needed) {
  if (needed < 0 || needed > kPacketMaxBytes) return nullptr;
  FramePacket_t* p = nullptr;
  {
    CAutoLock hold(&pool_lock_);
    if (free_count_ == 0) return nullptr;
    p = free_[free_head_];
    free_head_ = (free_head_ + 1) % kPoolPackets;
    --free_count_;
  }
  // Growing happens outside the lock because the packet is already taken. On failure it goes back
  // to the tail of the ring.
  if (!PoolGrow(p, needed)) {
    PoolPut(p);
    return nullptr;
  }
  return p;
}

bool CRecFile::PoolGrow(FramePacket_t* p, int64_t needed) {
  if (!p || needed < 0 || needed > kPacketMaxBytes) return false;
  if (p->capacity >= needed) return true;
  const int64_t size = needed + kPacketSlack;
  uint8_t* data = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (!data) return false;
  delete[] p->data;
  p->data = data;
  p->capacity = static_cast<int32_t>(size);
  return true;
}

void CRecFile::PoolPut(FramePacket_t* packet) {
  if (!packet) return;
  CAutoLock hold(&pool_lock_);
  bool ours = false;
  // The all_ check drops foreign pointers. The scan below drops a second put, which would
  // otherwise push free_count_ past five.
  for (FramePacket_t* p : all_) ours = ours || p == packet;
  if (!ours) return;
  for (int32_t i = 0; i < free_count_; ++i)
    if (free_[(free_head_ + i) % kPoolPackets] == packet) return;
  // With head 3 and count 4, the tail slot is (3 + 4) % 5 = 2.
  free_[(free_head_ + free_count_) % kPoolPackets] = packet;
  ++free_count_;
}

void CRecFile::GetInfo(RecFileInfo_t* out) const {
  if (out) *out = info_;
}
