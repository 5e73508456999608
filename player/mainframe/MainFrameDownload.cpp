// The main window's download window: made once, on the first request, owned by the main
// window, and given the chosen recording on every request.
#include "player/download/DownloadWnd.h"
#include "player/mainframe/MainFrame.h"

CDownloadWnd* CMainFrame::DownloadWindow() const { return download_wnd_.data(); }

void CMainFrame::ShowDownloadWindow(const VideoItem_t& entry) {
  if (!download_wnd_) {
    download_wnd_ = new CDownloadWnd();
    download_wnd_->Create(this, QStringLiteral("DownloadWnd"));
    // The program closes: a running export stops and its worker ends before the engine
    // shuts down.
    QPointer<CDownloadWnd> window = download_wnd_;
    connect(this, &uikit::CXMLWnd::Closed, download_wnd_, [window] {
      if (window) window->Exporter().StopAndWait();
    });
    download_wnd_->CenterWindow();
  }
  download_wnd_->show();
  download_wnd_->raise();
  download_wnd_->SetFileInfo(entry);
}
