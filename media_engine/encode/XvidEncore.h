// The MPEG-4 Part 2 encoder of the clip conversion, on xvidcore: one instance per
// conversion, fed one I420 picture per output frame at a fixed quantiser, no B-frames, a
// key frame at least every 250 frames.
#pragma once
#include <cstdint>

// Initialises xvidcore for the process. Runs once; later calls return the first result
// (0 on success, xvidcore's negative code otherwise). The library's start-up calls it, and
// CXvidEncore::Create makes sure it ran before any instance is made.
int32_t XvidGlobalInit();

class CXvidEncore {
 public:
  // The largest MPEG-4 picture dimension (13-bit width and height fields).
  static constexpr int32_t kMaxDimension = 8191;
  static constexpr int32_t kQuantiser = 3;
  static constexpr int32_t kMaxKeyInterval = 250;

  CXvidEncore() = default;
  CXvidEncore(const CXvidEncore&) = delete;
  CXvidEncore& operator=(const CXvidEncore&) = delete;
  // Does not destroy an instance: the owner calls Destroy first.
  virtual ~CXvidEncore() = default;

  // 0 when an instance exists already (it stays, with its size); otherwise 1, also when
  // xvidcore refused: HasInstance tells.
  int32_t Create(int32_t width, int32_t height);
  // Encodes one I420 picture (Y, then U, then V in one block; `stride` the luma stride; a
  // null picture encodes nothing new) into `out`, which must hold MaxFrameBytes. 0 without
  // an instance (the outs untouched); else 1 with *length the frame's bytes or xvidcore's
  // negative error and *keyframe 2 for a key frame, else 0.
  int32_t Encode(const uint8_t* picture, int32_t stride, uint8_t* out, int32_t* keyframe, int32_t* length);
  // 0 without an instance; else 1 when xvidcore destroyed it, 0 when it refused (the
  // handle is dropped either way).
  int32_t Destroy();
  bool HasInstance() const { return handle_ != nullptr; }

  // The most bytes one frame of a width x height picture can take: every coefficient of
  // every block escape-coded, motion vectors and headers, per 16 x 16 macroblock.
  static int64_t MaxFrameBytes(int32_t width, int32_t height);

 private:
  void* handle_ = nullptr;
};
