// The main window's conversion and print windows.
#include <cstring>
#include <memory>

#include "player/converter/ConverterWnd.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/Snapshot.h"
#include "player/printer/PrinterWnd.h"
#include "player/settings/AppSettings.h"
#include "player/tiles/PlayerLayout.h"

void CMainFrame::ShowConverter(const VideoItem_t& entry) {
  // One conversion window per run of the program, made on first use; closing it hides it.
  if (!converter_) {
    converter_ = new CConverterWnd();
    converter_->Create(this, QStringLiteral("ConverterWnd"));
  }
  converter_->CenterWindow();
  converter_->show();
  converter_->raise();
  converter_->SetFileInfo(entry);
}

void CMainFrame::PrintPage() {
  // The captures are made for this report alone: every file made for it goes with it,
  // the one of a capture that failed as well.
  snapshot::TempBmpFiles captures;
  QStringList pictures;
  if (play_handle_ && tile_layout_) {
    // One tile shown: that channel's picture, else (or when it fails) every channel's.
    bool captured = false;
    if (tile_layout_->GetTileCount() == 1) {
      QString path;
      captured = CaptureChannelBmp(GetSelectedChannel(), &path);
      captures.Hold({path});
      if (captured) pictures.push_back(path);
    }
    if (!captured) {
      CaptureAllChannels(&pictures);
      captures.Hold(pictures);
    }
  }
  {
    auto window = std::make_unique<CPrinterWnd>();
    window->Create(this, QStringLiteral("PrinterWnd"));
    window->SetPictures(pictures);
    const size_t driver_length = strnlen(reinterpret_cast<const char*>(terminal_info_) + 60, 40);
    window->SetReportTexts(
        QString::fromUtf8(reinterpret_cast<const char*>(terminal_info_) + 60, static_cast<int>(driver_length)),
        longitude_text_, latitude_text_, marker_text_, speed_text_, heading_);
    window->Prepare();
    window->ShowModal();
  }
}

