/*
 * Decodes G.726 ADPCM one code word per call. Each call predicts the sample in two parts. Two pole
 * coefficients apply to the last two reconstructed samples, and six zero coefficients apply to the
 * last six quantised differences. The call then rebuilds the difference from the code's table
 * entry and the adaptive step size. Update then adapts the scale factors, coefficients, histories
 * and speed control in G726State. Histories stay in the 11-bit floating form that ToFloat builds
 * and FloatMult reads. The state's bits, 2..5, picks both the table set and the code mask.
 */
#include "media_engine/audio/G726.h"

#include <cstdlib>

namespace {

// The standard computes in 16-bit two's complement: sums wrap.
inline int32_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// Per rate: log magnitude of the inverse quantiser, scale factor multiplier and the
// transition-detector weight, indexed by code word.
struct RateTables {
  const int16_t* dqln;
  const int16_t* w;
  const int16_t* f;
};

// Each table is mirrored: codes with the sign bit set reuse the entry of their positive partner.
const int16_t kDqln16[4] = {116, 365, 365, 116};
const int16_t kW16[4] = {-22, 439, 439, -22};
const int16_t kF16[4] = {0, 7, 7, 0};

// With y at most 5120, -2048 keeps dql negative, so these codes rebuild a zero difference.
const int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
const int16_t kW24[8] = {-4, 30, 137, 582, 582, 137, 30, -4};
const int16_t kF24[8] = {0, 1, 2, 7, 7, 2, 1, 0};

const int16_t kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
const int16_t kW32[16] = {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12};
const int16_t kF32[16] = {0, 0, 0, 1, 1, 1, 3, 7, 7, 3, 1, 1, 1, 0, 0, 0};

const int16_t kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395, 429,
                             459,   488, 514, 539, 566, 566, 539, 514, 488, 459, 429,
                             395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
const int16_t kW40[32] = {14,  14,  24,  39,  40,  41,  58,  100, 141, 179, 219, 280, 358, 440, 529, 696,
                          696, 529, 440, 358, 280, 219, 179, 141, 100, 58,  41,  40,  39,  24,  14,  14};
const int16_t kF40[32] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6,
                          6, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

// bits must be 2..5, picking the 16, 24, 32 and 40 kbit/s sets in that order.
const RateTables& TablesFor(int bits) {
  static const RateTables tables[4] = {
      {kDqln16, kW16, kF16}, {kDqln24, kW24, kF24}, {kDqln32, kW32, kF32}, {kDqln40, kW40, kF40}};
  return tables[bits - 2];
}

// Position of the highest set bit plus one (0 for 0), capped at 15.
int Magnitude(int32_t value) {
  int i = 0;
  while (i < 15 && value >= (1 << i)) ++i;
  return i;
}

// Product of a predictor coefficient and a value in floating-point form.
int32_t FloatMult(int32_t an, int32_t srn) {
  // Negative coefficients become a 13-bit magnitude; the mantissa is normalised to six bits,
  // 32..63, and zero gets 32.
  const int32_t anmag = an > 0 ? an : ((-an) & 0x1FFF);
  const int32_t anexp = Magnitude(anmag) - 6;
  const int32_t anmant = anmag == 0 ? 32 : anexp >= 0 ? anmag >> anexp : anmag << -anexp;
  const int32_t wanexp = anexp + ((srn >> 6) & 0xF) - 13;
  // Two six-bit mantissas multiply; 0x30 rounds before four bits go, and the sign is the XOR of
  // both inputs' signs.
  const int32_t wanmant = (anmant * (srn & 077) + 0x30) >> 4;
  const int32_t product = wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
  return (an ^ srn) < 0 ? -product : product;
}

int32_t ToFloat(int32_t magnitude, bool negative) {
  // Exponent in bits 6..9, six-bit mantissa below; a negative value subtracts 0x400, leaving the
  // low ten bits intact. Example: 5 gives exponent 3, mantissa 40, so 232.
  if (magnitude == 0) return negative ? 0x20 - 0x400 : 0x20;
  const int32_t exp = Magnitude(magnitude);
  const int32_t value = (exp << 6) + ((magnitude << 6) >> exp);
  return negative ? value - 0x400 : value;
}

int32_t StepSize(const G726State& s) {
  // ap of 256 or more uses yu alone; otherwise y moves from yl>>6 toward yu by ap>>2
  // sixty-fourths, e.g. yu 1000, yl>>6 600, ap 128 gives 800.
  if (s.ap >= 256) return s.yu;
  int32_t y = s.yl >> 6;
  const int32_t dif = s.yu - y;
  const int32_t al = s.ap >> 2;
  if (dif > 0)
    y += (dif * al) >> 6;
  else if (dif < 0)
    y += (dif * al + 0x3F) >> 6;
  return y;
}

// Quantised difference in sign-magnitude form (sign as a negative offset of 0x8000).
int32_t Reconstruct(bool negative, int32_t dqln, int32_t y) {
  // The log magnitude plus a quarter of y goes back to linear with exponent dex and mantissa
  // 128..255. Example: dql 300 gives dex 2, dqt 172, dq 5.
  const int32_t dql = dqln + (y >> 2);
  if (dql < 0) return negative ? -0x8000 : 0;
  const int32_t dex = (dql >> 7) & 15;
  const int32_t dqt = 128 + (dql & 127);
  const int32_t dq = (dqt << 7) >> (14 - dex);
  return negative ? dq - 0x8000 : dq;
}

void Update(G726State& s, int32_t y, int32_t wi, int32_t fi, int32_t dq, int32_t sr, int32_t dqsez) {
  const int32_t mag = dq & 0x7FFF;
  const int32_t ylint = s.yl >> 15;
  const int32_t ylfrac = (s.yl >> 10) & 0x1F;
  const int32_t thr1 = (32 + ylfrac) << ylint;
  const int32_t thr2 = ylint > 9 ? 31 << 10 : thr1;
  const int32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
  // A transition needs a tone flagged on the last sample and a difference above three quarters of
  // the threshold taken from yl.
  const int32_t tr = (s.td != 0 && mag > dqthr) ? 1 : 0;
  const int32_t pk0 = dqsez < 0 ? 1 : 0;

  // yu moves a 32nd of the way to the code's weight within 544..5120; yl slowly follows 64 times
  // yu.
  s.yu = y + ((wi - y) >> 5);
  if (s.yu < 544) s.yu = 544;
  if (s.yu > 5120) s.yu = 5120;
  s.yl += s.yu + ((-s.yl) >> 6);

  int32_t a2p = 0;
  if (tr == 1) {
    s.a[0] = s.a[1] = 0;
    for (int32_t& b : s.b) b = 0;
  } else {
    const int32_t pks1 = pk0 ^ s.pk[0];
    a2p = s.a[1] - (s.a[1] >> 7);
    if (dqsez != 0) {
      const int32_t fa1 = pks1 ? s.a[0] : -s.a[0];
      if (fa1 < -8191)
        a2p -= 0x100;
      else if (fa1 > 8191)
        a2p += 0xFF;
      else
        a2p += fa1 >> 5;
      // a2 drops by 0x80 when the sign differs from two samples back and rises when it matches,
      // held within 12288 either way.
      if (pk0 ^ s.pk[1]) {
        if (a2p <= -12160)
          a2p = -12288;
        else if (a2p >= 12416)
          a2p = 12288;
        else
          a2p -= 0x80;
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p += 0x80;
      }
    }
    s.a[1] = a2p;
    s.a[0] -= s.a[0] >> 8;
    if (dqsez != 0) s.a[0] += pks1 == 0 ? 192 : -192;
    const int32_t a1ul = 15360 - a2p;
    if (s.a[0] < -a1ul) s.a[0] = -a1ul;
    if (s.a[0] > a1ul) s.a[0] = a1ul;

    for (int i = 0; i < 6; ++i) {
      // Zero coefficients leak by 1/512 at five bits and 1/256 otherwise, then step 128 toward
      // sign agreement with each past difference.
      s.b[i] -= s.b[i] >> (s.bits == 5 ? 9 : 8);
      if (mag != 0) s.b[i] = Wrap16(s.b[i] + ((dq ^ s.dq[i]) >= 0 ? 128 : -128));
    }
  }

  for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  s.dq[0] = ToFloat(mag, dq < 0);

  s.sr[1] = s.sr[0];
  // Magnitude 32768 would give 960 + 64 = 0x400 and spill into the sign, so -32768 is stored as a
  // negative zero.
  if (sr > -32768)
    s.sr[0] = ToFloat(sr < 0 ? -sr : sr, sr < 0);
  else
    s.sr[0] = 0x20 - 0x400;

  s.pk[1] = s.pk[0];
  s.pk[0] = pk0;

  s.td = (tr == 0 && a2p < -11776) ? 1 : 0;

  s.dms += (fi - s.dms) >> 5;
  s.dml += ((fi << 2) - s.dml) >> 7;

  // Speed control jumps to 256 on a transition and moves toward 512 for small steps, tones or
  // diverging averages. Otherwise it decays toward 0.
  if (tr == 1)
    s.ap = 256;
  else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
    s.ap += (0x200 - s.ap) >> 4;
  else
    s.ap += (-s.ap) >> 4;
}

}  // namespace

void G726Reset(G726State* state, int bits) {
  *state = G726State();
  state->bits = bits < 2 ? 2 : bits > 5 ? 5 : bits;
}

int16_t G726DecodeCode(G726State* state, int code) {
  G726State& s = *state;
  const RateTables& t = TablesFor(s.bits);
  code &= (1 << s.bits) - 1;

  int32_t sezi = 0;
  for (int i = 0; i < 6; ++i) sezi += FloatMult(s.b[i] >> 2, s.dq[i]);
  sezi = Wrap16(sezi);
  const int32_t sez = sezi >> 1;
  const int32_t sei = Wrap16(sezi + FloatMult(s.a[1] >> 2, s.sr[1]) + FloatMult(s.a[0] >> 2, s.sr[0]));
  const int32_t se = sei >> 1;

  const int32_t y = StepSize(s);
  const bool negative = (code & (1 << (s.bits - 1))) != 0;
  const int32_t dq = Reconstruct(negative, t.dqln[code], y);
  // A negative dq carries its sign as -0x8000, so its low 14 bits are the magnitude.
  const int32_t sr = Wrap16(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  // Equals dq plus the zero-only prediction; its sign drives the pole adaptation.
  const int32_t dqsez = Wrap16(sr - se + sez);

  // Scale factor weights and transition weights are kept in the standard's fixed point.
  Update(s, y, t.w[code] * 32, t.f[code] * 512, dq, sr, dqsez);

  const int32_t out = sr * 4;
  return static_cast<int16_t>(out < -32768 ? -32768 : out > 32767 ? 32767 : out);
}
