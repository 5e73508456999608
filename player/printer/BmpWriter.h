// BMP files of pictures on screen: 24 bits per pixel, rows stored bottom-up, each row
// padded to a multiple of 4 bytes as the format requires (a width that is not a multiple of
// 4 stays readable).
#pragma once
#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>

class QScreen;
class QWidget;

// The file from pixels: `rows` holds height rows of width x 3 bytes (blue, green, red),
// top row first, `stride` bytes apart. Created or replaced (an existing file keeps its
// permissions, a new one is readable by the owner only). False when it could not be
// written.
bool WriteBmpFile(const std::string& path, const uint8_t* rows, int width, int height, int stride);
// The file of a picture (any format Qt holds).
bool SaveImageAsBmp(const std::string& path, const QImage& image);
// The file of an area of what a widget shows (its device context, as drawn), in the
// widget's own coordinates.
bool SaveDcAsBmp(const std::string& path, QWidget* widget, const QRect& area);
// The whole widget, its width rounded down to a multiple of 4.
bool SaveWindowAsBmp(QWidget* widget, const std::string& path);
// The whole screen.
bool SaveScreenAsBmp(const std::string& path, QScreen* screen);
