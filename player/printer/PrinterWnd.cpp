/*
 * Runs the print window's data, map and printing. SetPictures and SetReportTexts are meant to come
 * before Prepare, since Prepare writes the driver and speed texts into the labels. Prepare loads
 * the map page and starts a chain of one-shot timers handled in HandleCustomMessage: maximise
 * after 1 ms, the map's Initialize after a second, and the car marker a second after that. A click
 * on btnPrint calls Print, which collects the notes and captures the map control into a temporary
 * BMP held only for that call. After the dialog is accepted, PrintPages draws pages 1 and 2
 * through DrawPage at kScale.
 */
#include "player/printer/PrinterWnd.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>

#include "common/number_text.h"
#include "player/browser/BrowserProfile.h"
#include "player/browser/MapPage.h"
#include "player/controls/ChannelView.h"
#include "player/controls/ChartView.h"
#include "player/mainframe/Snapshot.h"
#include "player/printer/BmpWriter.h"
#include "player/printer/PicLayout.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Edit.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/WebBrowser.h"
#include "player/vehicle/MapCall.h"

namespace {

constexpr char kMapPicturePrefix[] = "KelpPlayer";
constexpr int kCoordinateDecimals = 7;

// Looks up a language text by its numeric id.
QString LangText(const char* id) { return uikit::CResourceManager::Instance().Text(QString::fromLatin1(id)); }

}  // namespace

CPrinterWnd::CPrinterWnd()
    : uikit::CXMLWnd(QStringLiteral("printer.xml")), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // A file printer draws at 600 dpi, so the report's layout units come out at scale 5.
  printer_->setResolution(kPdfResolution);
  printer_->setDocName(QStringLiteral("Data Printing"));
}

CPrinterWnd::~CPrinterWnd() = default;

QWidget* CPrinterWnd::CreateControl(const QString& cls) {
  // Maps the layout file's class names to the player's controls: PlayerLayout matches in any case,
  // the others only exactly, and any other name gets null.
  if (cls.compare(QLatin1String("PlayerLayout"), Qt::CaseInsensitive) == 0) return new CPicLayoutUI();
  if (cls == QLatin1String("PicButton")) return new CPicUI();
  if (cls == QLatin1String("ChartView")) return new CChartViewUI();
  if (cls == QLatin1String("ChannelView")) return new CChannelViewUI();
  return nullptr;
}

void CPrinterWnd::InitWindow() {
  // Starts with four cells until SetPictures gives the real count; a missing layout control leaves
  // layout_ null, which the other methods check.
  layout_ = FindControl<CPicLayoutUI>(QStringLiteral("playerLayout"));
  if (layout_) {
    uikit::SetUserData(layout_, QStringLiteral("playerLayout"));
    uikit::SetTag(layout_, 0);
    layout_->SetCellCount(4);
  }
}

void CPrinterWnd::SetPictures(const QStringList& paths) {
  // An empty list changes nothing, so paths[0] below always exists.
  if (paths.isEmpty()) return;
  if (layout_) layout_->SetCellCount(static_cast<int>(paths.size()));
  for (int i = 0; i < paths.size(); ++i) {
    // Appends to any earlier pictures; past the sixteenth, GetCell gives null and the path is kept
    // only in pictures_.
    pictures_.push_back(paths[i]);
    if (CPicUI* cell = layout_ ? layout_->GetCell(i) : nullptr) {
      cell->SetForeImage(paths[i]);
      uikit::SetUserData(cell, paths[i]);
    }
  }
  // The large view starts on the first picture, and its user data is what page 2 prints.
  if (auto* show = FindControl<CPicUI>(QStringLiteral("picShow"))) {
    show->SetForeImage(paths[0]);
    uikit::SetUserData(show, paths[0]);
  }
}

void CPrinterWnd::SetReportTexts(const QString& driver, const QString& longitude, const QString& latitude,
                                 const QString& marker, const QString& speed, uint16_t heading) {
  driver_ = driver;
  longitude_ = longitude;
  latitude_ = latitude;
  marker_ = marker;
  speed_ = speed;
  heading_ = heading;
}

void CPrinterWnd::Prepare() {
  SetTimer(kTimerMaximise, 1);
  if (auto* map = FindControl<uikit::CWebBrowserUI>(QStringLiteral("web_map"))) {
    // The map page runs on the program's profile, as in the main window: its request filter
    // lets only the map folder's files and tile images through, and it stays on that folder.
    const QString page = QString::fromStdString(GetAppSettings().MapPagePath());
    // The page is replaced only when it is not already a CMapPage, so a second Prepare keeps the
    // existing one.
    if (!dynamic_cast<browser::CMapPage*>(map->page())) map->setPage(new browser::CMapPage(map));
    browser::ProgramRequestFilter()->AllowMapFolder(QFileInfo(page).absolutePath());
    map->Navigate(page);
    SetTimer(kTimerMapInit, 1000);
  }
  uikit::SetResourceText(FindControl(QStringLiteral("lblDriver")), QStringLiteral("11111"), driver_);
  uikit::SetResourceText(FindControl(QStringLiteral("lblSpeed")), QStringLiteral("11112"), speed_);
}

uikit::LRESULT CPrinterWnd::HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM, bool& handled) {
  handled = false;
  // Every message stays unhandled; only timers trigger any work.
  if (message != uikit::WM_TIMER) return 0;
  auto* map = FindControl<uikit::CWebBrowserUI>(QStringLiteral("web_map"));
  switch (wparam) {
    case kTimerMapInit:
      KillTimer(kTimerMapInit);
      // Waits for the page's load when it is still loading.
      if (map) {
        map->CallFunction(QStringLiteral("Initialize"),
                          {uikit::ScriptArg::Text(QString::fromLatin1(MapKindOf(GetAppSettings().GetMapType())))});
      }
      SetTimer(kTimerMarker, 1000);
      break;
    case kTimerMarker:
      KillTimer(kTimerMarker);
      UpdateCarMarker();
      break;
    case kTimerMaximise:
      KillTimer(kTimerMaximise);
      // Maximising goes through the window's own system command handling.
      DispatchMessage(uikit::WM_SYSCOMMAND, uikit::SC_MAXIMIZE, 0);
      break;
    default:
      break;
  }
  return 0;
}

void CPrinterWnd::UpdateCarMarker() {
  auto* map = FindControl<uikit::CWebBrowserUI>(QStringLiteral("web_map"));
  double latitude = 0, longitude = 0;
  // If either coordinate text does not parse as a number, no marker is placed.
  if (!map || !numtext::ParseDecimal(latitude_.toStdString(), &latitude) ||
      !numtext::ParseDecimal(longitude_.toStdString(), &longitude)) {
    return;  // no fix
  }
  using uikit::ScriptArg;
  // marker_ serves as both the id and the label; coordinates go with 7 decimals and the heading in
  // whole degrees, so 27350 hundredths become 273.
  map->CallFunction(QStringLiteral("CreateOrUpdate"),
                    {ScriptArg::Text(marker_), ScriptArg::Text(QStringLiteral("car")), ScriptArg::Text(marker_),
                     ScriptArg::Number(latitude, kCoordinateDecimals), ScriptArg::Number(longitude, kCoordinateDecimals),
                     ScriptArg::Integer(static_cast<uint16_t>(heading_ / 100))});
}

void CPrinterWnd::Notify(uikit::TNotifyUI& msg) {
  if (msg.type != QLatin1String("click")) return;
  // Names compare in lower case, so the case used in the layout file does not matter.
  const QString name = uikit::ControlName(msg.sender).toLower();
  if (name == QLatin1String("closebtn") || name == QLatin1String("btn_cancel")) {
    Close(kModalCancel);
  } else if (name == QLatin1String("btncarcenter")) {
    UpdateCarMarker();
  } else if (name == QLatin1String("btnprint")) {
    Print();
  } else if (name == QLatin1String("btnpic")) {
    ShowSelectedPicture();
  }
}

void CPrinterWnd::ShowSelectedPicture() {
  // With no selection, the first picture is shown.
  const int index = layout_ ? std::max(layout_->GetSelectedIndex(), 0) : 0;
  // An index past the pictures given changes nothing.
  if (index >= pictures_.size()) return;
  // Shown only: page 2 still prints the first picture, which the user data keeps.
  if (auto* show = FindControl<CPicUI>(QStringLiteral("picShow"))) show->SetForeImage(pictures_[index]);
}

void CPrinterWnd::CollectNotes() {
  // Notes are rebuilt on each print, so page 2 gets the current text of txtMore, each line cut at
  // kNoteChars characters.
  notes_.clear();
  auto* notes = FindControl<uikit::CRichEditUI>(QStringLiteral("txtMore"));
  if (!notes) return;
  for (int i = 0; i < notes->GetLineCount(); ++i) notes_.push_back(notes->GetLine(i, kNoteChars));
}

void CPrinterWnd::Print() {
  CollectNotes();
  // The map as the window shows it, for page 1 of this printout alone.
  snapshot::TempBmpFiles map_file;
  // map_file removes the BMP when Print returns, after the pages have read it; map_picture_ is
  // also cleared at the end, so DrawPage outside a print finds no picture.
  map_picture_ = map_file.Make(kMapPicturePrefix);
  auto* map = FindControl<uikit::CWebBrowserUI>(QStringLiteral("web_map"));
  // A failed capture empties the path, so page 1 draws no map instead of reading an empty file.
  if (!map_picture_.isEmpty() && (!map || !SaveWindowAsBmp(map, QFile::encodeName(map_picture_).toStdString()))) {
    map_picture_.clear();
  }

  QPrintDialog dialog(printer_.get(), this);
  // Pages 1 to 65535 are offered, and the copy count goes back to one each time.
  dialog.setMinMax(1, 65535);
  printer_->setCopyCount(1);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Only a failed print after acceptance shows the error; cancelling the dialog is silent.
  if (accepted && !PrintPages()) uikit::MessageBox(this, LangText("18004"), QString());
  map_picture_.clear();
}

bool CPrinterWnd::PrintPages() {
  // Kept for the last printer used; the pages are still drawn at kScale whatever the resolution.
  resolution_x_ = printer_->logicalDpiX();
  resolution_y_ = printer_->logicalDpiY();
  printer_->setDocName(QStringLiteral("Data Printing"));
  QPainter painter;
  if (!painter.begin(printer_.get())) return false;
  const QRect page(0, 0, printer_->width(), printer_->height());
  DrawPage(1, &painter, page, kScale, kScale);
  // A failed page break ends the painter before returning, so the print job is closed.
  if (!printer_->newPage()) {
    painter.end();
    return false;
  }
  DrawPage(2, &painter, page, kScale, kScale);
  // The result of end() tells whether the job finished.
  return painter.end();
}
