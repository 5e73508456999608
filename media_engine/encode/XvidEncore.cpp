/*
 * Wraps the Xvid encoder: a once-only global init, then Create, an Encode for each picture and
 * Destroy, all on one handle, with fixed settings and one quality preset. MaxFrameBytes sizes the
 * output buffer, which Encode fills without a length limit.
 */
#include "media_engine/encode/XvidEncore.h"

#include <mutex>
#include <xvid.h>

namespace {

// The interface version the encoder is written against.
constexpr int kXvidVersion = 0x010202;

// Quality presets (VOP flags, motion flags); the encoder uses row 4.
struct Preset {
  int vop_flags;
  int motion_flags;
};
// Each row adds search and coding options to the row before it; row 4 adds chroma motion
// estimation for P and B VOPs to row 3.
constexpr Preset kPresets[7] = {
    {0, 0},
    {0, XVID_ME_ADVANCEDDIAMOND16},
    {XVID_VOP_HALFPEL, XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16},
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V,
     XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE8},
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V,
     XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE8 |
         XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP},
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_TRELLISQUANT,
     XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE8 |
         XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP},
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_TRELLISQUANT | XVID_VOP_HQACPRED,
     XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_EXTSEARCH16 | XVID_ME_ADVANCEDDIAMOND8 |
         XVID_ME_HALFPELREFINE8 | XVID_ME_EXTSEARCH8 | XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP},
};
// Pins the combined flag values of rows 4 and 6, so an edit to those rows fails the build.
static_assert(kPresets[4].vop_flags == 6 && kPresets[4].motion_flags == 12371, "preset 4");
static_assert(kPresets[6].vop_flags == 142 && kPresets[6].motion_flags == 15443, "preset 6");
constexpr int kPreset = 4;

std::once_flag g_init_once;
int32_t g_init_result = 0;

}  // namespace

int32_t XvidGlobalInit() {
  // Runs once per process; later calls return the first result, even a failure, without trying
  // again.
  std::call_once(g_init_once, [] {
    xvid_gbl_init_t init{};
    init.version = kXvidVersion;
    init.cpu_flags = 0;  // detect
    init.debug = 0;
    g_init_result = xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
  return g_init_result;
}

int32_t CXvidEncore::Create(int32_t width, int32_t height) {
  // A second Create while a handle is held returns 0 and keeps that handle. handle_ is set only
  // when creation succeeds, and Encode returns 0 without it.
  if (handle_) return 0;
  XvidGlobalInit();
  xvid_enc_create_t create{};
  create.version = kXvidVersion;
  create.profile = XVID_PROFILE_S_L3;
  create.width = width;
  create.height = height;
  create.num_threads = 0;
  create.max_bframes = 0;
  create.global = 0;
  // The time base is fbase / fincr: 25 frames per second.
  create.fincr = 1;
  create.fbase = 25;
  create.max_key_interval = kMaxKeyInterval;
  create.frame_drop_ratio = 0;
  create.bquant_ratio = 150;
  create.bquant_offset = 100;
  if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) >= 0) handle_ = create.handle;
  return 1;
}

int32_t CXvidEncore::Encode(const uint8_t* picture, int32_t stride, uint8_t* out, int32_t* keyframe,
                            int32_t* length) {
  if (!handle_) return 0;
  xvid_enc_frame_t frame{};
  frame.version = kXvidVersion;
  frame.vop_flags = kPresets[kPreset].vop_flags;
  frame.motion = kPresets[kPreset].motion_flags;
  if (picture) {
    frame.input.csp = XVID_CSP_I420;
    frame.input.plane[0] = const_cast<uint8_t*>(picture);
    frame.input.stride[0] = stride;
  } else {
    // With no picture, XVID_CSP_NULL is passed, so no input plane reaches the encoder.
    frame.input.csp = XVID_CSP_NULL;
  }
  frame.type = XVID_TYPE_AUTO;
  frame.quant = kQuantiser;
  frame.bitstream = out;
  // -1 lets the encoder write without a size limit, so out must hold at least MaxFrameBytes(width,
  // height) bytes.
  frame.length = -1;
  xvid_enc_stats_t stats{};
  stats.version = kXvidVersion;
  const int r = xvid_encore(handle_, XVID_ENC_ENCODE, &frame, &stats);
  // The call's result, bytes written or a negative error, goes to *length; the return value is 1
  // whenever a handle exists.
  if (length) *length = r;
  if (keyframe) *keyframe = frame.out_flags & XVID_KEYFRAME;
  return 1;
}

int32_t CXvidEncore::Destroy() {
  if (!handle_) return 0;
  const int r = xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
  handle_ = nullptr;
  return r == 0 ? 1 : 0;
}

int64_t CXvidEncore::MaxFrameBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Example: 352×288 gives 22 × 18 = 396 macroblocks, so 396 × 1536 + 65536 = 673,792 bytes.
  const int64_t macroblocks = ((static_cast<int64_t>(width) + 15) / 16) * ((static_cast<int64_t>(height) + 15) / 16);
  // Six blocks of 64 coefficients at 30 bits (the longest escape) and a 25-bit DC, four
  // motion vectors and the macroblock header stay below 1,536 bytes; the stream and
  // picture headers below 64 KiB.
  return macroblocks * 1536 + 65536;
}
