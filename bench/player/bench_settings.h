// The player benchmarks' settings: English texts, kept in a folder of the benchmark's own,
// and the skin from the program's resources.
#pragma once
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string>

#include "player/settings/AppSettings.h"
#include "player/uikit/ResourceManager.h"

namespace bench {

inline void UseBenchSettings(const std::string& settings_dir) {
  std::error_code error;
  std::filesystem::create_directories(settings_dir, error);
  if (FILE* ini = std::fopen((settings_dir + "/ZARIVavade.ini").c_str(), "w")) {
    std::fputs("[LANGUAGE]\nLANG=lan_en\n", ini);
    std::fclose(ini);
  }
  GetAppSettings().SetPaths(settings_dir + "/", settings_dir + "/QORPlayer");
  GetAppSettings().Load();
  uikit::CResourceManager::Instance().SetSkinRoot(QStringLiteral(":/skin/"));
}

}  // namespace bench
