/*
 * Lays out the channel tiles. DoInit builds the tiles once, each with a hidden display window
 * whose target goes into the engine's window array at the tile's index. Tile count changes,
 * Maximise and resizes all end in SetPos, which places either one maximised tile or a square grid.
 * Tiles are shown or hidden only while visibility_pending_ is set.
 */
#include "player/tiles/PlayerLayout.h"

#include <QLayout>
#include <algorithm>
#include <QResizeEvent>

#include "media_engine/api/Vorpex.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/GuiThread.h"

CPlayerLayoutUI::CPlayerLayoutUI(QWidget* parent) : uikit::CContainerUI(parent) {}

void CPlayerLayoutUI::DoInit() {
  // A second call leaves the existing tiles and the window array as they are.
  if (!tiles_.empty()) return;
  for (int j = 0; j < kMaxTiles; ++j) {
    auto* tile = new CPlayerUI(this);
    tile->setAccessibleName(QStringLiteral("Channel %1").arg(j + 1));
    auto* display = new CDisplayWindow(tile);
    display->hide();
    tile->SetDisplayWindow(display);
    tiles_.push_back(tile);
    windows_[j] = display->Target();
  }
  visibility_pending_ = true;
  Relayout();
}

void CPlayerLayoutUI::SetAttribute(const QString& name, const QString& value) {
  if (name.compare(QLatin1String("pl"), Qt::CaseInsensitive) == 0) SetTileCount(value.toInt());
}

void CPlayerLayoutUI::SetTileCount(int count) {
  uikit::CheckGuiThread("CPlayerLayoutUI::SetTileCount");
  if (count == tile_count_) return;
  tile_count_ = count;
  visibility_pending_ = true;
  Relayout();
}

void CPlayerLayoutUI::Maximise(bool on, int index) {
  uikit::CheckGuiThread("CPlayerLayoutUI::Maximise");
  // Any negative index, not just -1, stands for the selected tile, which is tile 0 when no tile is
  // selected.
  if (index > kMaxTiles - 1) return;
  if (index < 0) index = GetSelectedIndex();
  maximised_ = on ? index : -1;
  visibility_pending_ = true;
  Relayout();
  if (CPlayerUI* tile = GetPlayer(index)) tile->SetMaximised(on);
}

int CPlayerLayoutUI::GetSelectedIndex() const {
  for (size_t i = 0; i < tiles_.size(); ++i) {
    if (tiles_[i]->IsSelected()) return static_cast<int>(i);
  }
  return 0;
}

CPlayerUI* CPlayerLayoutUI::GetPlayer(int index) const {
  if (index == -1) index = GetSelectedIndex();
  // An index of -1 resolves through GetSelectedIndex; other negatives, and indexes past the built
  // tiles (every index before DoInit), give null.
  if (index < 0 || index > kMaxTiles - 1 || index >= static_cast<int>(tiles_.size())) return nullptr;
  return tiles_[static_cast<size_t>(index)];
}

CPlayerUI* CPlayerLayoutUI::FindByWindow(HWND window) const {
  if (!window) return nullptr;
  for (CPlayerUI* tile : tiles_) {
    if (tile->Window() == window) return tile;
  }
  return nullptr;
}

void CPlayerLayoutUI::SelectByWindow(HWND window) { SelectOnly(FindByWindow(window)); }

void CPlayerLayoutUI::SelectOnly(CPlayerUI* chosen) {
  uikit::CheckGuiThread("CPlayerLayoutUI::SelectOnly");
  for (CPlayerUI* tile : tiles_) tile->SetSelected(tile == chosen);
}

void CPlayerLayoutUI::PlayTileSound(ASF_HANDLE handle, int channel) {
  if (sound_request_) {
    sound_request_(handle, channel);
  } else {
    ASF_PlaySound(handle, channel);
  }
}

void CPlayerLayoutUI::resizeEvent(QResizeEvent* event) {
  uikit::CContainerUI::resizeEvent(event);
  SetPos(rect());
}

void CPlayerLayoutUI::Relayout() { SetPos(rect()); }

void CPlayerLayoutUI::SetPos(const QRect& rect) {
  uikit::CheckGuiThread("CPlayerLayoutUI::SetPos");
  int columns = 1;
  // Only the square counts get a grid; any other count, including 0 or a negative one, keeps one
  // column.
  switch (tile_count_) {
    case 4:
      columns = 2;
      break;
    case 9:
      columns = 3;
      break;
    case 16:
      columns = 4;
      break;
    default:
      columns = 1;
      break;
  }
  const int count = static_cast<int>(tiles_.size());
  // A maximised index at or past the built tiles falls through to the grid. This branch sets
  // visibility on every call, and hiding a tile clears its selection in CPlayerUI::setVisible.
  if (maximised_ >= 0 && maximised_ < count) {
    for (int j = 0; j < count; ++j) {
      if (j == maximised_) tiles_[static_cast<size_t>(j)]->SetPos(rect);
      tiles_[static_cast<size_t>(j)]->setVisible(j == maximised_);
    }
    return;
  }
  const QMargins inset = layout() ? layout()->contentsMargins() : contentsMargins();
  // Rows equal columns, and the margins shrink the cells. Example: a 0..799 by 0..599 rectangle
  // with no margins and 4 tiles gives 2 columns and cells of 400 by 300, so tile 3 sits at (400,
  // 300).
  const int cell_width = (rect.right() + 1 - inset.right() - (rect.left() + inset.left())) / columns;
  const int cell_height = (rect.bottom() + 1 - inset.bottom() - (rect.top() + inset.top())) / columns;
  for (int j = 0; j < tile_count_ && j < count; ++j) {
    const QRect cell(rect.left() + cell_width * (j % columns), rect.top() + cell_height * (j / columns), cell_width,
                     cell_height);
    CPlayerUI* tile = tiles_[static_cast<size_t>(j)];
    tile->SetPos(cell);
    if (visibility_pending_) tile->setVisible(true);
  }
  if (visibility_pending_) {
    // Tiles past the count are hidden; the max with 0 makes a zero or negative count hide every
    // tile. The flag survives maximised layouts, so returning to the grid refreshes visibility.
    for (int j = std::max(tile_count_, 0); j < count; ++j) tiles_[static_cast<size_t>(j)]->setVisible(false);
    visibility_pending_ = false;
  }
}
