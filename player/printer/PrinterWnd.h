// The print window: a two-page report of the recording that plays. Page 1: title, driver
// and speed lines, the captured pictures in a grid and a picture of the map with the
// vehicle's marker; page 2: title, one large picture and the notes typed here. The main
// window makes one per print request, hands it the pictures and the last GPS fix's texts,
// and runs it modally. Printing goes through Qt's print dialog; a temporary BMP of the map
// is made for the page and removed after it.
#pragma once
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <memory>

#include "player/uikit/XmlWindow.h"

class CPicLayoutUI;
class QPainter;

// The text that DrawCentredText draws, centred between `left` and `right` at *y (its top);
// *y then grows by the text's height.
void DrawCentredText(QPainter* painter, const QString& text, int left, int right, int* y);

class CPrinterWnd : public uikit::CXMLWnd {
  Q_OBJECT

 public:
  static constexpr uint32_t kTimerMapInit = 1001;
  static constexpr uint32_t kTimerMarker = 1002;
  static constexpr uint32_t kTimerMaximise = 1003;
  // The page scale: printer pixels per layout unit (5 at the PDF printer's 600 dpi).
  static constexpr double kScale = 5.0;
  static constexpr int kPdfResolution = 600;
  static constexpr int kNoteChars = 255;

  CPrinterWnd();
  ~CPrinterWnd() override;
  QString GetWindowClassName() const { return QStringLiteral("PrinterWnd"); }

  // The captured pictures (BMP files), in channel order; nothing for an empty list.
  void SetPictures(const QStringList& paths);
  // The texts of the recording and its last GPS fix; heading in hundredths of a degree.
  void SetReportTexts(const QString& driver, const QString& longitude, const QString& latitude, const QString& marker,
                      const QString& speed, uint16_t heading);
  // Before the window shows: timers, the map page, the driver and speed lines.
  void Prepare();
  // Places the vehicle's marker on the map; nothing without a fix.
  void UpdateCarMarker();
  // The notes, the print dialog, the two pages.
  void Print();

  // The printer the dialog sets up (a test presets a PDF file on it).
  QPrinter* Printer() { return printer_.get(); }
  const QStringList& Pictures() const { return pictures_; }
  const QStringList& Notes() const { return notes_; }

  // Rows and columns of page 1's picture grid for n pictures (0 x 0 for none).
  static void GetGridShape(int n, int* rows, int* columns);
  // Draws page 1 or 2 into the rectangle of a painter's device, at a scale per axis.
  void DrawPage(int page, QPainter* painter, const QRect& rect, double sx, double sy);
  // The pictures in cells of a grid (a, b)-(c, d); cells past the pictures are black.
  void DrawPictureGrid(int a, int b, int c, int d, int rows, int columns, double spacing, QPainter* painter);

 protected:
  void InitWindow() override;
  void Notify(uikit::TNotifyUI& msg) override;
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  QWidget* CreateControl(const QString& class_name) override;

 private:
  void CollectNotes();
  bool PrintPages();
  void ShowSelectedPicture();

  std::unique_ptr<QPrinter> printer_;
  CPicLayoutUI* layout_ = nullptr;
  QStringList pictures_;
  QString map_picture_;
  QString driver_, longitude_, latitude_, marker_, speed_;
  uint16_t heading_ = 0;
  int resolution_x_ = 0, resolution_y_ = 0;  // of the last printer used
  QStringList notes_;
};
