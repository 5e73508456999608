// The tile area ("PlayerLayout"): sixteen channel tiles in a square grid of 1, 4, 9 or 16
// (or one tile over the whole area), the selected tile, and the tiles' display windows in
// tile order, the window array of the engine's open call, so that channel i is drawn in
// tile i.
#pragma once
#include <QRect>
#include <functional>
#include <vector>

#include "media_engine/api/Vorpex.h"
#include "player/uikit/Controls.h"

class CPlayerUI;

class CPlayerLayoutUI : public uikit::CContainerUI, public uikit::IAttributeSink, public uikit::IControlInit {
 public:
  static constexpr int kMaxTiles = 16;

  explicit CPlayerLayoutUI(QWidget* parent = nullptr);

  // Makes the sixteen tiles and their display windows, once.
  void DoInit() override;
  // "pl": the tile count.
  void SetAttribute(const QString& name, const QString& value) override;

  // 1, 4, 9 or 16 tiles (another count stacks full-size cells in one column); the same
  // count as before does nothing.
  void SetTileCount(int count);
  int GetTileCount() const { return tile_count_; }
  // Shows tile `index` (-1: the selected tile) over the whole area, or the grid again.
  // An index above 15 does nothing.
  void Maximise(bool on, int index);
  int MaximisedTile() const { return maximised_; }

  // The first selected tile's index; 0 when none is selected.
  int GetSelectedIndex() const;
  // The tile at the index (-1: the selected tile); null beyond the tiles.
  CPlayerUI* GetPlayer(int index) const;
  CPlayerUI* FindByWindow(HWND window) const;
  // The tile of that display window becomes the only selected tile; no tile has it: none
  // stays selected.
  void SelectByWindow(HWND window);
  // The tile becomes the only selected tile (null: none).
  void SelectOnly(CPlayerUI* tile);

  // The display windows in tile order (kMaxTiles entries; null where a tile has none).
  const HWND* DisplayWindows() const { return windows_; }
  int PlayerCount() const { return static_cast<int>(tiles_.size()); }

  // Channels of the open recording.
  void SetChannelCount(int count) { channel_count_ = count; }
  int GetChannelCount() const { return channel_count_; }

  // Who plays a pressed tile's sound (the window, which knows whether it is muted); by
  // default the tile asks the engine itself.
  using SoundRequest = std::function<void(ASF_HANDLE handle, int channel)>;
  void SetSoundRequest(SoundRequest request) { sound_request_ = std::move(request); }
  // A bound tile was pressed: its channel's sound plays.
  void PlayTileSound(ASF_HANDLE handle, int channel);

  // Places the tiles in the rectangle (this control's own coordinates).
  void SetPos(const QRect& rect);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();

  std::vector<CPlayerUI*> tiles_;
  HWND windows_[kMaxTiles] = {};
  int tile_count_ = 4;
  int channel_count_ = 0;
  bool visibility_pending_ = true;
  int maximised_ = -1;
  SoundRequest sound_request_;
};
