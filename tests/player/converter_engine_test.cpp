// The conversion window with the real engine: a one-file and a per-channel run of
// four-channel recordings into a folder named with blanks, Cyrillic and CJK; ffprobe reads
// every file it wrote.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "player/converter/ConverterWnd.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Controls.h"
#include "player/uikit/List.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/file_util.h"
#include "tests/player/sample_folder.h"

namespace {

// Runs ffprobe on one file and returns what it printed, standard error included through 2>&1, so
// an error line shows up in the text; the result is empty if the process could not be opened. The
// single quotes keep a path with blanks as one shell argument.
std::string Probe(const std::string& path) {
  const std::string command = "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,sample_rate,"
                              "channels -of compact=p=0 '" + path + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Every channel row points at the same recording file, with the channel id equal to the row, and
// the recording's start and length are copied over as they are.
VideoItem_t EntryOf(const sampletest::SampleRecording& r) {
  VideoItem_t e{};
  for (int h = 0; h < r.channels; ++h) {
    std::snprintf(e.paths[h], sizeof(e.paths[h]), "%s", r.path.c_str());  // one file, every channel
    e.channelIds[h] = h;
  }
  e.channelCount = r.channels;
  e.start = r.start;
  e.durationSec = r.duration_sec;
  return e;
}

TEST(ConverterWithTheEngine, OneFileAndPerChannelRunsWriteFilesFfprobeReads) {
  qortest::ScratchDir dir("convert-engine");
  // A three-second recording that starts on the given hour.
  auto recording = [](int hour) {
    sampletest::SampleRecordingSpec r;
    r.start = qortest::MakeSystemTime(2024, 6, 1, hour, 0, 0);
    r.seconds = 3;
    return r;
  };
  // With one picture size, all four channels can be tiled into one file; the mixed sample keeps
  // sizes that differ from channel to channel.
  sampletest::SampleSpec uniform;
  uniform.one_picture_size = true;
  uniform.recordings.push_back(recording(8));
  sampletest::SampleSpec mixed;
  mixed.recordings.push_back(recording(9));
  const auto one = sampletest::MakeSampleFolder(dir.path(), uniform);
  const auto per = sampletest::MakeSampleFolder(dir.path(), mixed);
  // MakeSampleFolder gives back nothing when the media it copies from is absent, hence this
  // message.
  ASSERT_EQ(one.size(), 1u) << "media fixtures missing";
  ASSERT_EQ(per.size(), 1u);

  const std::string out = dir.path() + "/out dir \xD0\x9A\xD0\xB0\xD0\xB4\xD1\x80\xD1\x8B \xE5\xBD\x95\xE5\x83\x8F";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
  // The setting without its final '/': the window adds it.
  ASSERT_TRUE(playertest::WriteFile(dir.File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n[DOWNLOADFOLDER]\n"
                                                                 "DOWNLOADFOLDERFULLPATH=" + out + "\n"));
  // SetPaths must come before Load so that the ini file written above is the one that gets read.
  GetAppSettings().SetPaths(dir.path() + "/", dir.path() + "/QORPlayer");
  GetAppSettings().Load();
  uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
  ASSERT_TRUE(uikit::CResourceManager::Instance().LoadLanguage("lan_en.xml"));
  // The engine is set up before any window exists and shut down only after the inner block has
  // destroyed the window.
  ASF_Initialize();
  {
    CConverterWnd window;
    ASSERT_TRUE(window.Create(nullptr, "ConverterWnd"));
    window.show();
    EXPECT_EQ(window.OutputFolder().toStdString(), out + "/");
    // Clicks Start, waits up to two minutes while the real engine encodes, and returns the texts
    // of every box the run showed.
    auto run = [&window]() {
      qttest::ModalCatcher boxes;
      dialogtest::ClickControl(&window, "btn_start");
      EXPECT_TRUE(qttest::WaitFor([&] { return !window.IsConverting(); }, std::chrono::seconds(120)));
      // The run's end shows its box as the run goes; messages it posted before have arrived.
      EXPECT_TRUE(qttest::WaitForPostedEvents());
      return boxes.texts();
    };
    // All four channels tiled into one file.
    window.SetFileInfo(EntryOf(one[0]));
    EXPECT_EQ(run(), QStringList({"AVI Conversion Successful!"}));
    // Rows 0 and 2, one file each.
    window.SetFileInfo(EntryOf(per[0]));
    auto* list = window.FindControl<uikit::CListUI>("list_convert");
    // Rows start out checked, so clicking rows 1 and 3 leaves only rows 0 and 2, which produce the
    // _0 and _2 outputs.
    for (int row : {1, 3}) list->GetItemAt(row)->findChild<uikit::COptionUI*>("item_check")->click();
    // The MP4 option starts out selected; this click turns it off, so each row is written as .avi.
    window.FindControl<uikit::COptionUI>("option_encmp4")->click();
    EXPECT_EQ(run(), QStringList({"AVI Conversion Successful!"}));
    // The resolution column of row 2 shows the size that the engine reported when it opened that
    // row.
    EXPECT_EQ(list->GetItemAt(2)->findChild<QLabel*>("item_label_progress")->text(), "384 X 288");
  }
  ASF_UnInitialize();

  struct Expect {
    std::string file;
    std::string video;
  };
  // The tiled file is 704x576, which is two 352x288 pictures across and two down; each per-channel
  // file keeps its own channel's size.
  const Expect files[] = {
      {"R20240601_08000.mp4", "codec_name=mpeg4|codec_type=video|width=704|height=576"},
      {"R20240601_09000_0.avi", "codec_name=h264|codec_type=video|width=352|height=288"},
      {"R20240601_09000_2.avi", "codec_name=h264|codec_type=video|width=384|height=288"},
  };
  for (const Expect& f : files) {
    const std::string probe = Probe(out + "/" + f.file);
    EXPECT_NE(probe.find(f.video), std::string::npos) << f.file << "\n" << probe;
    EXPECT_NE(probe.find("codec_name=pcm_s16le|codec_type=audio|sample_rate=8000|channels=1"), std::string::npos)
        << f.file << "\n" << probe;
    // Nothing but the two stream lines: ffprobe reported no error.
    EXPECT_EQ(std::count(probe.begin(), probe.end(), '\n'), 2) << f.file << "\n" << probe;
  }
}

}  // namespace
