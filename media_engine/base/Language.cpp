/*
 * A process-wide string table that Instance creates on first use under its own mutex. GetString
 * answers from the cache first and reads the INI file only on a miss. SetFile switches to another
 * readable file and empties the cache.
 */
#include "media_engine/base/Language.h"

#include <cstdio>
#include <mutex>

#include "platform/ini_file.h"

namespace {
CLanguage* g_language = nullptr;
std::mutex g_language_lock;
}  // namespace

CLanguage* CLanguage::Instance() {
  std::lock_guard<std::mutex> g(g_language_lock);
  if (!g_language) g_language = new CLanguage();
  return g_language;
}

void CLanguage::ReleaseInstance() {
  std::lock_guard<std::mutex> g(g_language_lock);
  delete g_language;
  g_language = nullptr;
}

bool CLanguage::GetString(int id, std::string* out) {
  CAutoLock hold(&lock_);
  auto it = cache_.find(id);
  if (it != cache_.end()) {
    *out = it->second;
    return true;
  }
  char key[16];
  std::snprintf(key, sizeof key, "%d", id);
  char value[260];
  plat::GetProfileString("STRING", key, "", value, sizeof value, path_.c_str());
  // An empty value counts as missing. A string that really is empty is therefore never cached and
  // is read from the file again on every call.
  if (!value[0]) return false;
  cache_[id] = value;
  *out = value;
  return true;
}

bool CLanguage::SetFile(const std::string& path) {
  CAutoLock hold(&lock_);
  if (path == path_) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  path_ = path;
  // Cached strings came from the old file.
  cache_.clear();
  return true;
}

bool CLanguage::WriteString(const std::string& key, const std::string& value) {
  CAutoLock hold(&lock_);
  return plat::WriteProfileString("STRING", key.c_str(), value.c_str(), path_.c_str());
}
