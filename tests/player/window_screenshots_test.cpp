// Pictures of the four windows as a person sees them, in English, and of the settings
// window in Chinese: one PNG each in the test data folder, named after the window, the
// language and the platform (offscreen, or xcb under Xvfb).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <memory>

#include "player/converter/ConverterWnd.h"
#include "player/printer/BmpWriter.h"
#include "player/printer/PrinterWnd.h"
#include "player/pwdinput/PwdInputWnd.h"
#include "player/settings/AppSettings.h"
#include "player/setwnd/SetWnd.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Progress.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/WebBrowser.h"
#include "tests/player/fake_convert_engine.h"
#include "tests/player/file_util.h"
#include "tests/player/qt_test_env.h"
#include "tests/support/system_time.h"
#include "tests/support/test_support.h"

namespace {

class WindowScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("screens");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_->File("map"))));
    // A stand-in map: the real page needs the map provider's tiles.
    ASSERT_TRUE(playertest::WriteFile(
        dir_->File("map/Import.htm"),
        "<html><body style='margin:0;background:#dfe8d8;font:14px sans-serif'>"
        "<div style='position:absolute;left:45%;top:45%;background:#c03030;color:#fff;padding:4px'>A-123</div>"
        "<script>function Initialize(){} function CreateOrUpdate(){}</script></body></html>"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
  }
  void Language(const char* name) {
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"),
                                      std::string("[LANGUAGE]\nLANG=") + name +
                                          "\n[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=/home/ann/Videos/clips/\n"
                                          "[SHOTCUTFILE]\nSHOTCUTFILEFULLPATH=/home/ann/Pictures/\n"));
    GetAppSettings().Load();
    ASSERT_TRUE(uikit::CResourceManager::Instance().LoadLanguage(QString::fromLatin1(name) + ".xml"));
  }
  void Save(QWidget* w, const char* name) {
    ASSERT_TRUE(qttest::WaitForShown(w));
    const QPixmap shot = w->grab();
    ASSERT_FALSE(shot.isNull());
    const char* out = std::getenv("QOR_TEST_DATA_DIR");
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(out ? out : "/tmp") + "/" + name + "_" +
                          QGuiApplication::platformName() + ".png"));
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
};

TEST_F(WindowScreenshots, EachWindowInEnglishAndChinese) {
  for (const char* language : {"lan_en", "lan_cn"}) {
    SCOPED_TRACE(language);
    Language(language);
    const std::string tail = language[4] == 'e' ? "_en" : "_cn";
    CSetWnd settings;
    ASSERT_TRUE(settings.Create(nullptr, "setwnd"));
    settings.show();
    Save(&settings, ("settings_window" + tail).c_str());

    CPwdInputWnd password(nullptr);
    ASSERT_TRUE(password.Create(nullptr, "PwdInputWnd"));
    password.show();
    uikit::SetControlText(password.FindControl("edit_pwd"), "typed");
    Save(&password, ("password_window" + tail).c_str());

    converttest::FakeConvertEngine engine;
    CConverterWnd converter(&engine);
    ASSERT_TRUE(converter.Create(nullptr, "ConverterWnd"));
    VideoItem_t entry{};
    for (int h = 0; h < 4; ++h) {
      std::snprintf(entry.paths[h], sizeof(entry.paths[h]), "/media/card/2024-06-01/R20240601_080000.qor");
      entry.channelIds[h] = h;
    }
    entry.channelCount = 4;
    entry.start = qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0);
    entry.durationSec = 300;
    converter.show();
    converter.SetFileInfo(entry);
    const int32_t widths[kEngineSizes] = {704, 704, 704, 704}, heights[kEngineSizes] = {576, 576, 576, 576};
    converter.ShowResolution(0xF, widths, heights);
    converter.FindControl<uikit::CProgressUI>("progress_convert")->SetValue(40);
    Save(&converter, ("converter_window" + tail).c_str());

    QStringList pictures;
    for (int i = 0; i < 4; ++i) {
      QImage image(352, 240, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 80, 120, 200));
      const std::string path = dir_->File("pic" + std::to_string(i) + ".bmp");
      ASSERT_TRUE(SaveImageAsBmp(path, image));
      pictures << QString::fromStdString(path);
    }
    CPrinterWnd printer;
    ASSERT_TRUE(printer.Create(nullptr, "PrinterWnd"));
    printer.SetPictures(pictures);
    printer.SetReportTexts("Ann Driver", "113.9342805", "22.553338", "A-123", "88 km/h", 27000);
    printer.Prepare();
    printer.show();
    ASSERT_TRUE(qttest::WaitFor([&] { return printer.FindControl<uikit::CWebBrowserUI>("web_map")->IsLoaded(); }));
    printer.showNormal();
    printer.resize(1366, 768);
    uikit::SetControlText(printer.FindControl("txtMore"), "Stopped at the crossing.\nRear camera shows the van.");
    // The page draws on its own: wait for the stand-in map's red label in the control.
    auto* map = printer.FindControl<uikit::CWebBrowserUI>("web_map");
    ASSERT_TRUE(qttest::WaitFor([&] { return qttest::HoldsColour(map->grab().toImage(), qRgb(0xc0, 0x30, 0x30)); }));
    Save(&printer, ("print_window" + tail).c_str());
  }
}

}  // namespace
