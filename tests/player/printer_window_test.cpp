// The print window: its cells on screen, the map page's calls (numbers with a '.' under a
// German locale), and the two pages printed to a PDF file through the print dialog, read
// back by poppler's tools.
#include "player/printer/PrinterWnd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QPrintDialog>
#include <QWebEnginePage>
#include <clocale>
#include <cstdio>
#include <sys/stat.h>
#include <memory>

#include "player/browser/BrowserProfile.h"
#include "player/browser/MapPage.h"
#include "player/printer/BmpWriter.h"
#include "player/printer/PicLayout.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Edit.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/WebBrowser.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/file_util.h"

namespace {

// A map page that records the calls the window makes.
const char kMapFixture[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#2b6f4a"><div style="width:50%;height:50%;background:#d0a020"></div>
<script>
window.calls = [];
function Initialize() { calls.push(['Initialize'].concat(Array.from(arguments))); }
function CreateOrUpdate() { calls.push(['CreateOrUpdate'].concat(Array.from(arguments))); }
</script></body></html>)";

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

class PrinterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("printwnd");
    // The map's temporary picture is looked for in a temporary folder no other test shares.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_->File("tmp"))));
    temp_ = std::make_unique<playertest::ScopedTempFolder>(dir_->File("tmp"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_->File("map"))));
    ASSERT_TRUE(playertest::WriteFile(dir_->File("map/Import.htm"), kMapFixture));
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n[MAP]\nTYPE=google\n"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
    ASSERT_TRUE(uikit::CResourceManager::Instance().LoadLanguage("lan_en.xml"));
  }
  void TearDown() override {
    window_.reset();
    temp_.reset();
  }

  // n pictures of different colours, as BMP files.
  QStringList Pictures(int n) {
    QStringList paths;
    for (int i = 0; i < n; ++i) {
      QImage image(352, 240, QImage::Format_RGB32);
      image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
      const std::string path = dir_->File("pic" + std::to_string(i) + ".bmp");
      EXPECT_TRUE(SaveImageAsBmp(path, image));
      paths << QString::fromStdString(path);
    }
    return paths;
  }
  void Open(int pictures, const QString& latitude) {
    window_ = std::make_unique<CPrinterWnd>();
    ASSERT_TRUE(window_->Create(nullptr, "PrinterWnd"));
    window_->SetPictures(Pictures(pictures));
    window_->SetReportTexts("Ann Driver", "113.9342805", latitude, "A-123 \"x\"", "88 km/h", 27000);
    window_->Prepare();
    window_->show();
  }
  uikit::CWebBrowserUI* Map() { return window_->FindControl<uikit::CWebBrowserUI>("web_map"); }
  QString PageCalls() {
    QString result;
    bool done = false;
    Map()->page()->runJavaScript("JSON.stringify(window.calls)", [&](const QVariant& v) {
      result = v.toString();
      done = true;
    });
    EXPECT_TRUE(qttest::WaitFor([&] { return done; }));
    return result;
  }
  // Prints to a PDF file through the dialog, answered by `accept`.
  void PrintTo(const std::string& pdf, bool accept) {
    window_->Printer()->setOutputFormat(QPrinter::PdfFormat);
    window_->Printer()->setOutputFileName(QString::fromStdString(pdf));
    bool seen = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      answer.stop();
      seen = true;
      accept ? dialog->accept() : dialog->reject();
    });
    answer.start();
    dialogtest::ClickControl(window_.get(), "btnPrint");
    EXPECT_TRUE(seen);
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::unique_ptr<playertest::ScopedTempFolder> temp_;
  std::unique_ptr<CPrinterWnd> window_;
};

TEST(PrintGrid, ShapesOnScreenAndOnPaper) {
  struct Case {
    int n, screen_columns, screen_rows, paper_rows, paper_columns;
  };
  const Case cases[] = {{0, 1, 1, 0, 0}, {1, 1, 1, 1, 1}, {2, 2, 1, 1, 2},  {3, 3, 2, 2, 2},  {4, 2, 2, 2, 2},
                        {5, 3, 2, 2, 3}, {6, 3, 2, 2, 3}, {7, 3, 3, 3, 3},  {9, 3, 3, 3, 3},  {10, 4, 3, 3, 3},
                        {12, 4, 3, 3, 3}, {13, 4, 4, 3, 3}, {16, 4, 4, 3, 3}, {-1, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    int columns = 0, rows = 0;
    CPicLayoutUI::ScreenGrid(c.n, &columns, &rows);
    EXPECT_EQ(columns, c.screen_columns) << c.n;
    EXPECT_EQ(rows, c.screen_rows) << c.n;
    CPrinterWnd::GetGridShape(c.n, &rows, &columns);
    EXPECT_EQ(rows, c.paper_rows) << c.n;
    EXPECT_EQ(columns, c.paper_columns) << c.n;
  }
}

TEST(BmpFiles, RowsArePaddedAndStoredBottomUp) {
  qortest::ScratchDir dir("bmp");
  QImage image(5, 2, QImage::Format_RGB32);  // 15 bytes a row: one padding byte
  image.fill(Qt::black);
  image.setPixelColor(0, 0, QColor(255, 0, 0));  // top-left red
  image.setPixelColor(4, 1, QColor(0, 0, 255));  // bottom-right blue
  const std::string path = dir.File("a.bmp");
  ASSERT_TRUE(SaveImageAsBmp(path, image));
  const std::vector<uint8_t> b = qortest::ReadFileBytes(path);
  ASSERT_EQ(b.size(), 54u + 16u * 2u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[2] | b[3] << 8, 54 + 32);
  EXPECT_EQ(b[18], 5);
  EXPECT_EQ(b[22], 2);
  EXPECT_EQ(b[28], 24);
  // Bottom row first: its last pixel blue (B, G, R), then a padding byte.
  EXPECT_EQ(b[54 + 12], 255);
  EXPECT_EQ(b[54 + 15], 0);
  // Top row second: its first pixel red.
  EXPECT_EQ(b[54 + 16 + 2], 255);
  QImage back;
  ASSERT_TRUE(back.load(QString::fromStdString(path)));
  EXPECT_EQ(back.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(back.pixelColor(4, 1), QColor(0, 0, 255));
  // Made readable by the owner only.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(WriteBmpFile(dir.File("none/a.bmp"), b.data(), 1, 1, 3));

  // A window's picture: its width rounded down to a multiple of 4; the screen's.
  QWidget window;
  window.resize(101, 30);
  window.setStyleSheet("background:#204080");
  window.show();
  ASSERT_TRUE(SaveWindowAsBmp(&window, dir.File("w.bmp")));
  ASSERT_TRUE(back.load(QString::fromStdString(dir.File("w.bmp"))));
  EXPECT_EQ(back.size(), QSize(100, 30));
  EXPECT_FALSE(SaveWindowAsBmp(nullptr, dir.File("none.bmp")));
  ASSERT_TRUE(SaveScreenAsBmp(dir.File("s.bmp"), QGuiApplication::primaryScreen()));
  ASSERT_TRUE(back.load(QString::fromStdString(dir.File("s.bmp"))));
  EXPECT_EQ(back.size(), QGuiApplication::primaryScreen()->geometry().size());
}

TEST(PrintText, CentredTextAndItsHeight) {
  QImage page(600, 100, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  int y = 10;
  DrawCentredText(&painter, "Report", 100, 500, &y);
  const int height = QFontMetrics(painter.font(), &page).height();
  painter.end();
  EXPECT_EQ(y, 10 + height);
  int ink_left = page.width(), ink_right = -1;
  for (int x = 0; x < page.width(); ++x) {
    for (int row = 0; row < page.height(); ++row) {
      if (page.pixel(x, row) != qRgb(255, 255, 255)) {
        ink_left = std::min(ink_left, x);
        ink_right = std::max(ink_right, x);
      }
    }
  }
  EXPECT_NEAR((ink_left + ink_right) / 2.0, 300, 4);
}

TEST_F(PrinterWindowTest, TheMapPageGetsItsCallsWithPointDecimalsAndNoMarkerWithoutAFix) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
  Open(4, "22.553338");
  // The page runs on the program's profile, behind its request filter, as in the main window.
  EXPECT_NE(dynamic_cast<browser::CMapPage*>(Map()->page()), nullptr);
  EXPECT_EQ(Map()->page()->profile(), browser::ProgramProfile());
  ASSERT_TRUE(qttest::WaitFor([&] { return PageCalls().contains("CreateOrUpdate"); }));
  EXPECT_EQ(PageCalls(), "[[\"Initialize\",\"GMap\"],[\"CreateOrUpdate\",\"A-123 \\\"x\\\"\",\"car\",\"A-123 "
                         "\\\"x\\\"\",22.553338,113.9342805,270]]");
  EXPECT_TRUE(window_->isMaximized());
  // Placed again by the button.
  dialogtest::ClickControl(window_.get(), "btnCarCenter");
  ASSERT_TRUE(qttest::WaitFor([&] { return PageCalls().count("CreateOrUpdate") == 2; }));

  // Without a fix (no latitude): the page is set up, no marker.
  Open(0, "");
  ASSERT_TRUE(qttest::WaitFor([&] { return !window_->HasTimer(CPrinterWnd::kTimerMarker) &&
                                           !window_->HasTimer(CPrinterWnd::kTimerMapInit); }));
  // The calls wait for the page's load and then run in the order given: before the test's
  // own script that reads them.
  ASSERT_TRUE(qttest::WaitFor([&] { return Map()->IsLoaded(); }));
  EXPECT_EQ(PageCalls(), "[[\"Initialize\",\"GMap\"]]");
  std::setlocale(LC_ALL, saved.c_str());
}

// The report printed to a PDF file: two pages with the texts, the pictures in their grid and
// the map; on screen the cells follow the number of pictures.
TEST_F(PrinterWindowTest, TheReportPrintsToAPdfFileThroughTheDialog) {
  struct Case {
    int pictures;
    int shown_cells;
    int printed_images;  // grid pictures, the map, page 2's picture
  };
  const Case cases[] = {{4, 4, 4 + 1 + 1}, {5, 5, 5 + 1 + 1}, {10, 10, 9 + 1 + 1}, {0, 4, 1}};  // no pictures: four empty cells
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pictures);
    Open(c.pictures, "22.553338");
    auto* layout = window_->FindControl<CPicLayoutUI>("playerLayout");
    int shown = 0;
    for (int i = 0; i < CPicLayoutUI::kCells; ++i) shown += layout->GetCell(i)->isVisible();
    EXPECT_EQ(shown, c.shown_cells);
    EXPECT_EQ(uikit::ControlText(window_->FindControl("lblDriver")), "Driver: Ann Driver");
    EXPECT_EQ(uikit::ControlText(window_->FindControl("lblSpeed")), "Speed:88 km/h");
    ASSERT_TRUE(qttest::WaitFor([&] { return Map()->IsLoaded(); }));
    uikit::SetControlText(window_->FindControl("txtMore"), QString::fromUtf8("one note\nzweite Zeile Kadr Кадр\n"));
    const std::string pdf = dir_->File("report" + std::to_string(c.pictures) + ".pdf");
    PrintTo(pdf, true);
    EXPECT_EQ(window_->Notes(), QStringList({"one note", QString::fromUtf8("zweite Zeile Kadr Кадр"), ""}));
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    const std::string text = Shell("pdftotext '" + pdf + "' -");
    for (const char* expected : {"Report", "Driver: Ann Driver", "Speed:88 km/h", "Notes", "one note",
                                 "zweite Zeile Kadr \xD0\x9A\xD0\xB0\xD0\xB4\xD1\x80"}) {
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    const std::string images = Shell("pdfimages -list '" + pdf + "'");
    const int lines = static_cast<int>(std::count(images.begin(), images.end(), '\n'));
    EXPECT_EQ(lines - 2, c.printed_images) << images;
    // The map's temporary picture is gone.
    EXPECT_TRUE(QDir::temp().entryList({"KelpPlayer*"}).isEmpty());
  }
}

// Page 1 at the PDF printer's 600 dpi (A4, 4960 pixels across): margins of 390 pixels,
// five pictures in two rows of three cells of 1393 x 949 less the 10-pixel spacing, the
// sixth cell black; the title 300 pixels below the top.
TEST_F(PrinterWindowTest, PageOneGeometryAtScaleFive) {
  Open(5, "22.553338");
  QImage page(4960, 7016, QImage::Format_RGB32);
  page.setDotsPerMeterX(23622);
  page.setDotsPerMeterY(23622);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    window_->DrawPage(1, &painter, page.rect(), 5.0, 5.0);
  }
  auto ink_row = [&](int x, int from) {
    for (int y = from; y < page.height(); ++y) {
      if (page.pixel(x, y) != qRgb(255, 255, 255)) return y;
    }
    return -1;
  };
  int first_ink = page.height();
  for (int x = 0; x < page.width(); x += 4) {
    const int y = ink_row(x, 0);
    if (y >= 0) first_ink = std::min(first_ink, y);
  }
  EXPECT_GE(first_ink, 300);  // the title's top stands at 300
  EXPECT_LT(first_ink, 400);
  const int top = ink_row(1000, 600);  // the grid's first row, below the texts
  ASSERT_GT(top, 0);
  const QRgb first = page.pixel(1000, top + 10);
  EXPECT_EQ(page.pixel(389, top + 10), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(390, top + 10), first);
  EXPECT_EQ(page.pixel(1772, top + 10), first);               // a + w - g - 1
  EXPECT_EQ(page.pixel(1773, top + 10), qRgb(255, 255, 255));  // the spacing
  EXPECT_NE(page.pixel(1793, top + 10), qRgb(255, 255, 255));  // a + w + g
  EXPECT_EQ(page.pixel(4569, top + 10), page.pixel(4000, top + 10));  // the last column reaches c
  EXPECT_EQ(page.pixel(4570, top + 10), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(1000, top + 949 - 10 - 1), first);      // row 0 ends at b + h - g
  EXPECT_EQ(page.pixel(1000, top + 949 - 10), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(4000, top + 949 + 200), qRgb(0, 0, 0));  // the sixth cell is black
}

TEST_F(PrinterWindowTest, ACancelledDialogPrintsNothingAndAChosenPictureShowsWithoutChangingPageTwo) {
  Open(5, "22.553338");
  const std::string pdf = dir_->File("cancelled.pdf");
  PrintTo(pdf, false);
  EXPECT_EQ(dialogtest::FileState(pdf), "<missing>");
  EXPECT_TRUE(QDir::temp().entryList({"KelpPlayer*"}).isEmpty());

  // A printer that cannot print: a new row says so.
  {
    qttest::ModalCatcher boxes;
    PrintTo(dir_->File("no such folder/report.pdf"), true);
    EXPECT_EQ(boxes.texts(), QStringList({"Printing failed."}));
  }

  // The third cell chosen: it shows large; page 2 keeps the first picture.
  auto* layout = window_->FindControl<CPicLayoutUI>("playerLayout");
  const QPoint centre = layout->GetCell(2)->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), layout->GetCell(2)->mapToGlobal(QPointF(centre)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(layout->GetCell(2), &press);
  EXPECT_EQ(layout->GetSelectedIndex(), 2);
  auto* show = window_->FindControl<CPicUI>("picShow");
  EXPECT_EQ(show->ForeImage(), window_->Pictures()[2]);
  EXPECT_EQ(uikit::UserData(show), window_->Pictures()[0]);
}

}  // namespace
