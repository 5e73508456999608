// A string table read from section "STRING" of an INI file, cached by identifier.
#pragma once
#include <map>
#include <string>

#include "media_engine/base/MutexLock.h"

class CLanguage {
 public:
  static CLanguage* Instance();
  static void ReleaseInstance();

  bool GetString(int id, std::string* out);
  // True when the table switched to a readable file other than the current one.
  bool SetFile(const std::string& path);
  bool WriteString(const std::string& key, const std::string& value);

 private:
  CMutexLock lock_;
  std::string path_;
  std::map<int, std::string> cache_;
};
