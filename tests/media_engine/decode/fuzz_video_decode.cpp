// Fuzz target: frames of any content through the H.264 or HEVC decoder and on through the
// renderer (primary path with text, or the software path), so odd picture sizes and
// damaged streams reach the colour conversions; at the end the decoder gives up what it
// holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media_engine/decode/FFmpegVideoDecoder.h"
#include "media_engine/render/Renderer.h"

namespace {

int32_t Present(QorWindow*, const QorCanvas* c, const QorRect* source) {
  // Touch the corners the target would read.
  volatile uint8_t sink = c->pixels[0];
  (void)sink;
  if (source->left < 0 || source->right > c->width || source->top < 0 || source->bottom > c->height)
    __builtin_trap();
  return 0;
}

int32_t Size(QorWindow*, int32_t* w, int32_t* h) {
  *w = 97;
  *h = 61;
  return 0;
}

}  // namespace

// Input: one control byte, then frames as a 16-bit little-endian length and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  QorWindow window{};
  window.present = &Present;
  window.get_size = &Size;
  window.formats = (control & 2) ? QOR_PIXEL_BIT(QOR_PIXEL_YV12) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32) : 0;
  CDirectDraw renderer;
  renderer.SetWindow(&window);
  if (control & 4) renderer.SetOsdText(0, "\xE4\xB8\xAD 0123", 3, 5, control & 8 ? 1 : 0, 0x00FF00);
  const QorRect crop{1, 1, 9, 7};
  renderer.SetCropRect(&crop);
  std::unique_ptr<CVDEC> dec((control & 1) ? static_cast<CVDEC*>(new CVDECHis265) : static_cast<CVDEC*>(new CVDECHis));
  dec->Init();
  dec->SetRenderer(&renderer);

  size_t at = 1;
  uint32_t pts = 0;
  std::vector<uint8_t> buffer;
  while (at + 2 <= size) {
    size_t len = data[at] | (data[at + 1] << 8);
    at += 2;
    if (len > size - at) len = size - at;
    buffer.assign(len + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(buffer.data(), data + at, len);
    at += len;
    const uint32_t tag = (pts % 3 == 0) ? 0x63643000u : 0x63643100u;
    dec->Decode(tag, buffer.data(), static_cast<int32_t>(len), static_cast<int32_t>(buffer.size()), ++pts, 0);
    renderer.SetCropRect(&crop);
  }
  // The end of the stream: whatever the decoder still holds comes out and is shown.
  while (dec->DrainAhead(0x63643100u, ++pts, 0)) dec->ShowDecoded();
  dec->Redraw();
  return 0;
}
