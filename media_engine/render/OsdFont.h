// The font of the on-screen text: one process-wide CJK face (FreeType, chosen through
// fontconfig) at a fixed size, with a cache of rendered glyphs. Drawing is clipped to the
// canvas. Safe to use from several channel threads; the font's lock is taken inside the
// renderer's text lock, never the other way round.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media_engine/api/display_target.h"

namespace osd {

// Pixel height of the font's em square: 15 points at 96 dots per inch.
constexpr int kFontPixels = 20;

// Loads the font now (the warm-up thread calls this so the first picture does not pay for
// fontconfig's start-up). True when a face is available.
bool LoadFont();
// Height of one text row (ascent plus descent); 0 without a font.
int RowHeight();
// Draws `length` bytes of UTF-8 text with the top of its row at (x, top) in the colour
// (0x00BBGGRR). Canvases of RGB565, BGR24 and BGRX32 are drawn into; others are left alone.
void DrawText(const QorCanvas& canvas, int x, int top, const char* text, size_t length, COLORREF colour);
// The file of the face in use ("" without a font), for diagnostics.
const char* FontFile();

}  // namespace osd
