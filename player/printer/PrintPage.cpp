// Drawing the print window's two pages.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "player/printer/PrinterWnd.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/ResourceManager.h"

namespace {

// A text with its top-left corner at (x, y), as the pages place their lines.
void DrawTextAt(QPainter* painter, int x, int y, const QString& text) {
  // The box is one line height wider than the text so a single line is not clipped; the metrics
  // use the painter's device so sizes follow the printer's resolution.
  const QFontMetrics metrics(painter->font(), painter->device());
  painter->drawText(QRect(x, y, metrics.horizontalAdvance(text) + metrics.height(), metrics.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// A picture file stretched into a rectangle; nothing when it cannot be read.
void DrawPictureFile(QPainter* painter, const QString& path, const QRect& into) {
  QImage picture;
  // An empty path or an unreadable file leaves that area blank.
  if (path.isEmpty() || !picture.load(path)) return;
  painter->drawImage(into, picture);
}

}  // namespace

void DrawCentredText(QPainter* painter, const QString& text, int left, int right, int* y) {
  const QFontMetrics metrics(painter->font(), painter->device());
  // The left edge is the midpoint less half the text's advance: between 0 and 1000, a 200-wide
  // text starts at 400.
  DrawTextAt(painter, left + (right - left) / 2 - metrics.horizontalAdvance(text) / 2, *y, text);
  *y += metrics.height();
}

void CPrinterWnd::GetGridShape(int n, int* rows, int* columns) {
  // More than nine pictures still give 3 x 3, so DrawPictureGrid draws only the first nine.
  if (n <= 0) {
    *rows = *columns = 0;
  } else if (n <= 2) {
    *rows = 1;
    *columns = n;
  } else if (n <= 4) {
    *rows = *columns = 2;
  } else if (n <= 6) {
    *rows = 2;
    *columns = 3;
  } else {
    *rows = *columns = 3;
  }
}

void CPrinterWnd::DrawPage(int page, QPainter* painter, const QRect& rect, double sx, double sy) {
  const int left = rect.left(), top = rect.top(), right = rect.left() + rect.width();
  // Layout units times the scale: at scale 5 the margin is 390 printer pixels and the gap 50.
  const int margin = static_cast<int>(sx * 78);
  const int gap = static_cast<int>(sy * 10);
  uikit::CResourceManager& res = uikit::CResourceManager::Instance();
  int y = top + static_cast<int>(sy * 60);
  if (page == 1) {
    DrawCentredText(painter, res.Text(QStringLiteral("11105")), left, right, &y);
    y += 2 * gap;
    QWidget* driver = FindControl(QStringLiteral("lblDriver"));
    DrawTextAt(painter, margin, y, uikit::ControlText(driver));
    DrawTextAt(painter, (right - left) / 2, y, uikit::ControlText(FindControl(QStringLiteral("lblSpeed"))));
    // Advances by the on-screen driver label's height scaled to the page, plus a gap; without that
    // label only the gap is added.
    y = static_cast<int>((driver ? driver->height() : 0) * sy + y) + gap;

    int rows = 0, columns = 0;
    GetGridShape(static_cast<int>(pictures_.size()), &rows, &columns);
    if (rows > 0 && columns > 0) {
      // Cells keep the pictures' 352 : 240 aspect.
      const int grid_width = (right - margin) - (left + margin);
      // Each row is the column width times 240 / 352: a 3000-pixel grid in 2 columns gives cells
      // 1500 wide and 1022 high.
      const int bottom = y + rows * static_cast<int>((grid_width / columns) * 240.0 / 352.0);
      DrawPictureGrid(left + margin, y, right - margin, bottom, rows, columns, sx, painter);
      y = bottom + gap;
    }
    // Without pictures, the map follows the driver line.
    QWidget* map = FindControl(QStringLiteral("web_map"));
    // As tall as the on-screen map control, scaled; map_picture_ holds a path only during Print,
    // so at other times nothing is drawn here.
    const int map_bottom = static_cast<int>((map ? map->height() : 0) * sy + y);
    DrawPictureFile(painter, map_picture_, QRect(QPoint(left + margin, y), QPoint(right - margin - 1, map_bottom - 1)));
  } else {
    DrawCentredText(painter, res.Text(QStringLiteral("11106")), left, right, &y);
    y += 2 * gap;
    // The large picture is a square as wide as the space between the margins.
    const int side = (right - margin) - (left + margin);
    // The first picture, whichever the window shows now.
    DrawPictureFile(painter, uikit::UserData(FindControl(QStringLiteral("picShow"))),
                    QRect(left + margin, y, side, side));
    y += side + gap;
    // Each note line advances 24 layout units, whatever the font's height.
    const int line = static_cast<int>(sy * 24);
    for (const QString& note : notes_) {
      DrawTextAt(painter, margin, y, note);
      y += line;
    }
  }
}

void CPrinterWnd::DrawPictureGrid(int a, int b, int c, int d, int rows, int columns, double spacing,
                                  QPainter* painter) {
  // A grid with no rows or columns draws nothing, as does one whose cells round down to zero
  // pixels.
  if (rows <= 0 || columns <= 0) return;
  const int w = (c - a) / columns;
  const int h = (d - b) / rows;
  if (w == 0 || h == 0) return;
  // Twice the spacing; DrawPage passes its horizontal scale, so at scale 5 the inner edges give
  // way by 10 pixels.
  const int g = static_cast<int>(spacing * 2);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < columns; ++k) {
      const int j = r * columns + k;
      // Only inner edges make room for the gap: outer edges keep the grid's bounds, the first
      // column's right edge is pulled in by g, and later columns start g past their line.
      const int cell_left = a + k * w + (k > 0 ? g : 0);
      const int cell_right = k == columns - 1 ? c : k == 0 ? a + w - g : a + (k + 1) * w;
      const int cell_top = r == 0 ? b : b + r * h + g;
      const int cell_bottom = r == rows - 1 ? d : r == 0 ? b + h - g : b + (r + 1) * h;
      const QRect cell(QPoint(cell_left, cell_top), QPoint(cell_right - 1, cell_bottom - 1));
      // Cells past the last picture are filled black so the grid keeps its shape.
      if (j < pictures_.size()) {
        DrawPictureFile(painter, pictures_[j], cell);
      } else {
        painter->fillRect(cell, Qt::black);
      }
    }
  }
}
