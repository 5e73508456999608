/*
 * Writes 24-bit BMP files directly and fills them from Qt pictures. WriteBmpFile builds the
 * 54-byte header in little-endian order with Put16 and Put32. It then writes the rows bottom-up,
 * copying each one into a zero-filled buffer so every padding byte is zero. The Save functions all
 * end in it: a widget area or the whole screen is grabbed into a QImage, and SaveImageAsBmp
 * converts that to BGR888 and passes its bits and bytesPerLine as the stride.
 */
#include "player/printer/BmpWriter.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>


namespace {

// Together these make the 54 bytes before the pixels, which is also the pixel data's offset
// written at byte 10.
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;

// Low byte first, the order in which the BMP headers store every field.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Retries when a signal interrupts the write and resumes after a short write; any other error, or
// a write of zero bytes, fails.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteBmpFile(const std::string& path, const uint8_t* rows, int width, int height, int stride) {
  if (!rows || width <= 0 || height <= 0 || stride < width * 3) return false;
  // Rows round up to a multiple of 4 bytes: a width of 5 gives 15 bytes, and (15 + 3) / 4 * 4 =
  // 16, so each row carries one padding byte.
  const uint64_t row_bytes = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
  const uint64_t pixel_bytes = row_bytes * static_cast<uint64_t>(height);
  const uint64_t file_bytes = kFileHeaderBytes + kInfoHeaderBytes + pixel_bytes;
  // The header's size field is 32 bits, so a larger picture is refused before any file is opened.
  if (file_bytes > 0xFFFFFFFFu) return false;

  uint8_t head[kFileHeaderBytes + kInfoHeaderBytes] = {};
  head[0] = 'B';
  head[1] = 'M';
  Put32(head + 2, static_cast<uint32_t>(file_bytes));
  Put32(head + 10, kFileHeaderBytes + kInfoHeaderBytes);
  uint8_t* info = head + kFileHeaderBytes;
  Put32(info + 0, kInfoHeaderBytes);
  Put32(info + 4, static_cast<uint32_t>(width));
  Put32(info + 8, static_cast<uint32_t>(height));  // positive: bottom-up rows
  // One plane and 24 bits per pixel; the compression field at info + 16 stays zero from the
  // array's initializer.
  Put16(info + 12, 1);
  Put16(info + 14, 24);
  Put32(info + 20, static_cast<uint32_t>(pixel_bytes));

  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, head, sizeof(head));
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
  // Walks the source from its last row upward, because the positive height makes the file's first
  // row the bottom of the picture.
  for (int y = height - 1; ok && y >= 0; --y) {
    std::copy(rows + static_cast<ptrdiff_t>(y) * stride, rows + static_cast<ptrdiff_t>(y) * stride + width * 3,
              row.begin());
    ok = WriteAll(fd, row.data(), row.size());
  }
  // The file is closed even after a failed write, and a failing close also counts as failure.
  ok = close(fd) == 0 && ok;
  return ok;
}

bool SaveImageAsBmp(const std::string& path, const QImage& image) {
  if (image.isNull()) return false;
  // Qt's BGR888 holds the bytes in the file's order.
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  return WriteBmpFile(path, bgr.constBits(), bgr.width(), bgr.height(), static_cast<int>(bgr.bytesPerLine()));
}

bool SaveDcAsBmp(const std::string& path, QWidget* widget, const QRect& area) {
  if (!widget || area.isEmpty()) return false;
  return SaveImageAsBmp(path, widget->grab(area).toImage());
}

bool SaveWindowAsBmp(QWidget* widget, const std::string& path) {
  if (!widget) return false;
  const QRect client = widget->rect();
  return SaveDcAsBmp(path, widget, QRect(client.topLeft(), QSize(client.width() / 4 * 4, client.height())));
}

bool SaveScreenAsBmp(const std::string& path, QScreen* screen) {
  if (!screen) return false;
  return SaveImageAsBmp(path, screen->grabWindow(0).toImage());
}
