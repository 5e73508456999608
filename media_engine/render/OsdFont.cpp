/*
 * Draws UTF-8 text onto RGB565, BGR24 and BGRX32 canvases with one process-wide FreeType face,
 * found by asking fontconfig for each of a short list of CJK families in turn. All state lives in
 * one heap Font object behind a single mutex; the first call that needs the face runs EnsureFont,
 * which records the attempt so a missing font is searched for only once. DrawText decodes code
 * points with NextCodePoint, takes each rendered bitmap from a bounded glyph cache and
 * alpha-blends its coverage into the canvas at the pen position. A warm-up hook registered during
 * static initialisation loads the font before the first picture needs it.
 */
#include "media_engine/render/OsdFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/utility.h"
#include "media_engine/base/WarmUp.h"
#include "media_engine/render/ColorConvert.h"

namespace osd {
namespace {

struct Glyph {
  // Empty when the glyph has no drawable bitmap; cols and rows are then 0 and only advance is
  // used.
  std::vector<uint8_t> coverage;  // rows x cols, 0..255
  int cols = 0;
  int rows = 0;
  int left = 0;     // from the pen position to the first column
  int top = 0;      // from the baseline up to the first row
  int advance = 0;  // pen movement in pixels
};

struct Font {
  std::mutex lock;
  // Set on the first attempt whether it succeeds or not, so a failed lookup is never retried.
  bool tried = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string file;
  int ascent = 0;
  // Ascent plus descent in whole pixels; DrawOsd steps text lines by this.
  int row_height = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;
};

Font& TheFont() {
  static Font* font = new Font;  // lives for the process; channel threads may still draw at exit
  return *font;
}

// The Chinese serif face of the recorder software is not on Linux; these installed faces
// cover Chinese text, serif first.
const char* const kFamilies[] = {"Noto Serif CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei",
                                 "WenQuanYi Micro Hei"};
constexpr FcChar32 kProbeChar = 0x5B8B;  // a common CJK ideograph

bool FindFontFile(std::string* file, int* index) {
  if (!FcInit()) return false;
  for (const char* family : kFamilies) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // fontconfig returns its best match even when the family is not installed, so the match is
    // checked below for the probe character.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) continue;
    FcCharSet* chars = nullptr;
    FcChar8* path = nullptr;
    int idx = 0;
    const bool usable = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch &&
                        FcCharSetHasChar(chars, kProbeChar) &&
                        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (usable) {
      // path points into match, so it is copied into *file before match is destroyed.
      FcPatternGetInteger(match, FC_INDEX, 0, &idx);
      *file = reinterpret_cast<const char*>(path);
      *index = idx;
    }
    FcPatternDestroy(match);
    if (usable) return true;
  }
  return false;
}

// Under the font's lock.
bool EnsureFont(Font& f) {
  // Every later call returns what the first call found.
  if (f.tried) return f.face != nullptr;
  f.tried = true;
  std::string file;
  int index = 0;
  if (!FindFontFile(&file, &index)) {
    DebugPrint(0, "OSD: no installed font covers Chinese text; on-screen text is off");
    return false;
  }
  if (FT_Init_FreeType(&f.library) != 0) return false;
  if (FT_New_Face(f.library, file.c_str(), index, &f.face) != 0 ||
      FT_Set_Pixel_Sizes(f.face, 0, kFontPixels) != 0) {
    if (f.face) FT_Done_Face(f.face);
    f.face = nullptr;
    DebugPrint(0, "OSD: cannot load font %s", file.c_str());
    return false;
  }
  f.file = file;
  // Size metrics are 26.6 fixed point; adding 63 before the shift rounds up, e.g. 1100 gives 1163
  // >> 6 = 18 pixels.
  f.ascent = static_cast<int>((f.face->size->metrics.ascender + 63) >> 6);
  // FreeType's descender is negative, so it is negated before rounding up.
  const int descent = static_cast<int>((-f.face->size->metrics.descender + 63) >> 6);
  f.row_height = f.ascent + descent;
  return true;
}

const Glyph& GlyphOf(Font& f, uint32_t cp) {
  auto it = f.glyphs.find(cp);
  if (it != f.glyphs.end()) return it->second;
  // Clearing invalidates references handed out earlier; DrawText uses each reference only until
  // its next GlyphOf call, all under the font's lock.
  if (f.glyphs.size() > 4096) f.glyphs.clear();  // texts change rarely; keep the cache bounded
  Glyph g;
  // A glyph that fails to load is still cached, with zero size and advance, so FreeType is not
  // asked for it again.
  if (FT_Load_Char(f.face, cp, FT_LOAD_RENDER) == 0) {
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.cols = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // advance.x is 26.6 fixed point; adding 32 rounds to the nearest pixel, e.g. 1300 gives 1332
    // >> 6 = 20.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && g.cols > 0 && g.rows > 0) {
      g.coverage.resize(static_cast<size_t>(g.cols) * g.rows);
      // Copied row by row because bm.pitch, the byte step between rows, can differ from the width.
      for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c)
          g.coverage[static_cast<size_t>(r) * g.cols + c] = bm.buffer[static_cast<int64_t>(r) * bm.pitch + c];
    } else {
      // Bitmaps in other pixel modes are not drawn, but their advance still moves the pen.
      g.cols = g.rows = 0;
    }
  }
  return f.glyphs.emplace(cp, std::move(g)).first->second;
}

// Next code point of UTF-8 text; malformed bytes are skipped one at a time.
bool NextCodePoint(const unsigned char*& p, const unsigned char* end, uint32_t* cp) {
  while (p < end) {
    const unsigned char b = *p;
    int extra = 0;
    uint32_t value = 0;
    if (b < 0x80) {
      ++p;
      *cp = b;
      return true;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      value = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      value = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      value = b & 0x07;
    } else {
      ++p;
      continue;
    }
    // A sequence needs extra + 1 bytes from p; a three-byte lead with two bytes left (2 <= 2) ends
    // decoding and drops the rest of the text.
    if (end - p <= extra) {
      p = end;
      return false;
    }
    bool ok = true;
    for (int i = 1; i <= extra; ++i) {
      // A bad continuation byte skips only the lead; the following bytes are retried as leads, so
      // an ASCII byte after a broken sequence is still decoded.
      if ((p[i] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Example: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
      value = (value << 6) | (p[i] & 0x3F);
    }
    if (!ok) {
      ++p;
      continue;
    }
    p += extra + 1;
    *cp = value;
    return true;
  }
  return false;
}

// Linear mix over 0..255 coverage: dst 0, src 255, alpha 128 gives 255 * 128 / 255 = 128; alpha
// 255 gives src exactly.
inline uint8_t Blend(int dst, int src, int alpha) { return static_cast<uint8_t>(dst + (src - dst) * alpha / 255); }

void BlendGlyph(const QorCanvas& c, const Glyph& g, int gx, int gy, int r, int gr, int b) {
  for (int row = 0; row < g.rows; ++row) {
    const int y = gy + row;
    // Off-canvas pixels are skipped one at a time, so a glyph partly past an edge still draws its
    // visible part.
    if (y < 0 || y >= c.height) continue;
    uint8_t* line = c.pixels + static_cast<int64_t>(y) * c.stride;
    for (int col = 0; col < g.cols; ++col) {
      const int x = gx + col;
      if (x < 0 || x >= c.width) continue;
      const int a = g.coverage[static_cast<size_t>(row) * g.cols + col];
      if (a == 0) continue;
      if (c.format == QOR_PIXEL_RGB565) {
        uint16_t* px = reinterpret_cast<uint16_t*>(line) + x;
        // Each 5- or 6-bit field is widened to 0..255 before blending (31 gives 255) and narrowed
        // again by dropping low bits.
        const int pr = ((*px >> 11) & 0x1F) * 255 / 31;
        const int pg = ((*px >> 5) & 0x3F) * 255 / 63;
        const int pb = (*px & 0x1F) * 255 / 31;
        const int nr = Blend(pr, r, a), ng = Blend(pg, gr, a), nb = Blend(pb, b, a);
        *px = static_cast<uint16_t>(((nr >> 3) << 11) | ((ng >> 2) << 5) | (nb >> 3));
      } else {
        // Only the first three bytes are blended; the fourth byte of BGRX32 is left as it was.
        const int bpp = c.format == QOR_PIXEL_BGR24 ? 3 : 4;
        uint8_t* px = line + static_cast<int64_t>(x) * bpp;
        px[0] = Blend(px[0], b, a);
        px[1] = Blend(px[1], gr, a);
        px[2] = Blend(px[2], r, a);
      }
    }
  }
}

// Warm-up: the colour tables and fontconfig's font cache, which the first picture with
// text would otherwise wait for.
void WarmUpFont() {
  InitRenderTables();
  LoadFont();
}

// The warm-up thread loads fontconfig's cache once at start-up.
const bool g_warm_up_registered = (SetWarmUpHook(&WarmUpFont), true);

}  // namespace

bool LoadFont() {
  Font& f = TheFont();
  std::lock_guard<std::mutex> hold(f.lock);
  return EnsureFont(f);
}

int RowHeight() {
  Font& f = TheFont();
  std::lock_guard<std::mutex> hold(f.lock);
  return EnsureFont(f) ? f.row_height : 0;
}

// Loads nothing itself, so the name stays "" until LoadFont, RowHeight or DrawText has loaded a
// face.
const char* FontFile() {
  Font& f = TheFont();
  std::lock_guard<std::mutex> hold(f.lock);
  return f.file.c_str();
}

void DrawText(const QorCanvas& canvas, int x, int top, const char* text, size_t length, COLORREF colour) {
  (void)g_warm_up_registered;
  // Missing pixels or text, empty text or a non-positive size return before the font's lock is
  // taken.
  if (!canvas.pixels || !text || length == 0 || canvas.width <= 0 || canvas.height <= 0) return;
  if (canvas.format != QOR_PIXEL_RGB565 && canvas.format != QOR_PIXEL_BGR24 && canvas.format != QOR_PIXEL_BGRX32)
    return;
  Font& f = TheFont();
  std::lock_guard<std::mutex> hold(f.lock);
  if (!EnsureFont(f)) return;
  // COLORREF keeps red in its low byte, so 0x0000FF is red.
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  // Glyph tops are measured up from the baseline, so the row's top plus the ascent gives the
  // baseline.
  const int baseline = top + f.ascent;
  int pen = x;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  uint32_t cp = 0;
  while (NextCodePoint(p, end, &cp)) {
    // Stops once the pen reaches the right edge of the canvas.
    if (pen >= canvas.width) break;
    const Glyph& glyph = GlyphOf(f, cp);
    if (glyph.cols > 0) BlendGlyph(canvas, glyph, pen + glyph.left, baseline - glyph.top, r, g, b);
    pen += glyph.advance;
  }
}

}  // namespace osd

#if defined(__SANITIZE_ADDRESS__)
#define QOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_LEAK_CHECKED 1
#endif
#endif

#ifdef QOR_LEAK_CHECKED
// fontconfig drops a few blocks it allocates while parsing its configuration files; they
// are not ours to free, and the leak checker of sanitizer builds is told so here.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // The sanitizer runtime reads this string at start-up; each line is one suppression, here for
  // leaks allocated within libfontconfig.so.
  return "leak:libfontconfig.so\n";
}
#endif
