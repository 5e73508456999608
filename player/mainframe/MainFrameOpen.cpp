// Opening a recording with the media engine: the one place that hands the engine a
// recording's paths together with the stored passwords and the sound codec setting. Both
// playback and the search worker (headless, with null windows) open through it.
#include <vector>

#include "player/mainframe/MainFrame.h"
#include "player/settings/AppSettings.h"

int32_t AudioTypeCode(const std::string& setting) {
  if (setting == "1") return 1;
  if (setting == "2") return 2;
  if (setting == "3") return 3;
  if (setting == "4") return 4;
  return 0;
}

int32_t CMainFrame::OpenRecording(const VideoItem_t& entry, const HWND* windows, int32_t count, int32_t flag,
                                  ASF_HANDLE* handle, int32_t hevc) {
  CAppSettings& settings = GetAppSettings();
  // A copy: the settings window may add a password on the GUI thread meanwhile.
  const std::vector<PwdItem_t> passwords = settings.PasswordList();
  return ASF_OpenFile(entry.paths, windows, count, passwords.empty() ? nullptr : passwords.data(),
                      static_cast<int32_t>(passwords.size()), flag, handle, AudioTypeCode(settings.GetAudioType()),
                      hevc);
}
