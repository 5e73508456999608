/*
 * Keeps the program's settings in one process-wide object guarded by mutex_. It holds paths built
 * from the program folder, text and integer values cached from an INI-style file through the plat
 * profile calls, and the stored password record with this run's password list. SetPaths comes
 * first, since every read and write uses settings_path_. Load then fills the cached text fields
 * from the text-key table and loads the password file. Setters write the file and the cache
 * together; Read* functions go to the file each time, while the string Get* functions return the
 * cached copy.
 */
#include "player/settings/AppSettings.h"

#include <cstdio>
#include <strings.h>

#include "common/utility.h"
#include "platform/ini_file.h"
#include "player/settings/SettingsKeys.h"

using namespace settings_keys;

// Each of these three names is appended to the program folder given to SetPaths.
const char* const CAppSettings::kSettingsFileName = "ZARIVavade.ini";
const char* const CAppSettings::kMapPageName = "map/Import.htm";
const char* const CAppSettings::kPasswordFileName = "skin/authz.dat";

namespace {

// Large enough for any value a person puts in the file; the cut to each key's size
// happens in characters afterwards.
constexpr uint32_t kReadBufferSize = 8192;

const char kDefaultTempUnit[] = "\xE2\x84\x83";  // U+2103 DEGREE CELSIUS
// GetMapSettings returns these when the file holds no longitude or latitude.
const char kDefaultLongitude[] = "113.93428055555556";
const char kDefaultLatitude[] = "22.553338888888891";

// Equal sizes are required first, so strncasecmp then covers both strings completely.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The eleven text keys, in the order Load reads them: section, key, default when absent, and
// the room (in characters with the terminator) a value gets.
enum TextKeyId {
  // This order indexes both the table in TextKeyOf and the field array in Load, so the three lists
  // must stay aligned.
  kLogoFileKey,
  kSnapshotFolderKey,
  kDownloadFolderKey,
  kTempUnitKey,
  kSpeedUnitKey,
  kMapTypeKey,
  kLanguageKey,
  kRecordTypeKey,
  kLastFolderKey,
  kPathKey,
  kAudioTypeKey,
  kTextKeyCount
};

struct TextKey {
  const char* section;
  const char* key;
  const char* def;
  // Counts the terminator: 260 leaves room for 259 characters, 2 for a single one.
  uint32_t size;
};

const TextKey& TextKeyOf(TextKeyId id) {
  static const TextKey keys[kTextKeyCount] = {
      {kSecLogoFile, kKeyFileFullPath, "", 260},
      {kSecShotcutFile, kKeyShotcutFileFullPath, "", 260},
      {kSecDownloadFolder, kKeyDownloadFolderFullPath, "", 260},
      {kSecMap, kKeyTempUnit, kDefaultTempUnit, 260},
      {kSecMap, kKeySpeedUnit, "KM/H", 260},
      {kSecMap, kKeyType, "baidu", 260},
      {kSecLanguage, kKeyLang, "lan_cn", 260},
      {kSecRecord, kKeyRecordType, "1", 2},
      {kSecConfig, kKeyLastFolder, "", 260},
      {kSecConfig, kKeyPath, "", 260},
      {kSecAudio, kKeyAudioType, "1", 2},
  };
  // The id must be below kTextKeyCount; the index is not checked here.
  return keys[id];
}

}  // namespace

// Counts UTF-8 characters by their lead byte, not bytes, so a cut never splits a sequence. With
// max_chars 1, a three-byte character followed by "x" keeps all three bytes and drops "x".
std::string CutToChars(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    // A stray continuation byte (0x80 to 0xBF) taken as a lead counts as one character of one
    // byte.
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    // Checked after measuring but before advancing, so exactly max_chars characters are kept;
    // max_chars 0 gives an empty string.
    if (chars == max_chars) break;
    // A sequence cut short by the end of the text still counts as one character and takes the
    // bytes that remain.
    if (i + len > text.size()) len = text.size() - i;
    i += len;
    ++chars;
  }
  return text.substr(0, i);
}

CAppSettings::CAppSettings() = default;

CAppSettings& GetAppSettings() {
  // Never destroyed: threads that outlive main may still read it.
  static CAppSettings* settings = new CAppSettings();
  return *settings;
}

// The paths are plain concatenations, so program_folder is expected to end with its separator.
void CAppSettings::SetPaths(const std::string& program_folder, const std::string& module_path) {
  std::lock_guard<std::mutex> lock(mutex_);
  program_folder_ = program_folder;
  module_path_ = module_path;
  settings_path_ = program_folder + kSettingsFileName;
  map_page_path_ = program_folder + kMapPageName;
  password_path_ = program_folder + kPasswordFileName;
}

std::string CAppSettings::ProgramFolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return program_folder_;
}
std::string CAppSettings::ModulePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return module_path_;
}
std::string CAppSettings::SettingsFilePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_path_;
}
std::string CAppSettings::MapPagePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return map_page_path_;
}
std::string CAppSettings::PasswordFilePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return password_path_;
}

// Every caller in this file holds mutex_, since settings_path_ is read here without locking.
std::string CAppSettings::ReadString(const char* section, const char* key, const char* def, uint32_t size) const {
  std::vector<char> buf(kReadBufferSize, '\0');
  // The buffer starts zero-filled, so the text is terminated even when the call writes nothing.
  plat::GetProfileString(section, key, def, buf.data(), kReadBufferSize, settings_path_.c_str());
  // size counts the terminator, so a size of 260 keeps at most 259 characters.
  return CutToChars(std::string(buf.data()), size - 1);
}

void CAppSettings::WriteString(const char* section, const char* key, const std::string& value) const {
  plat::WriteProfileString(section, key, value.c_str(), settings_path_.c_str());
}

void CAppSettings::WriteInt(const char* section, const char* key, int32_t value) const {
  char text[16];
  // An int32_t needs at most 11 characters with its sign, well within 16 with the terminator.
  std::snprintf(text, sizeof(text), "%d", value);
  plat::WriteProfileString(section, key, text, settings_path_.c_str());
}

void CAppSettings::Load() {
  // Called before mutex_ is taken, because LoadPasswordFile takes it itself and std::mutex is not
  // recursive.
  LoadPasswordFile();
  std::lock_guard<std::mutex> lock(mutex_);
  std::string* const fields[kTextKeyCount] = {&logo_file_,  &snapshot_folder_, &download_folder_, &temp_unit_,
                                              &speed_unit_, &map_type_,        &language_,        &record_type_,
                                              &last_folder_, &path_,           &audio_type_};
  for (int id = 0; id < kTextKeyCount; ++id) {
    const TextKey& key = TextKeyOf(static_cast<TextKeyId>(id));
    const std::string value = ReadString(key.section, key.key, key.def, key.size);
    // An empty result leaves the field unchanged, so a key whose default is empty, such as the
    // logo file, keeps the prior value when it is absent.
    if (!value.empty()) *fields[id] = value;
  }
}

// Reads the file afresh, not the cache. Returns false, leaving *text unchanged, when the value is
// empty or text is null.
bool CAppSettings::ReadTextKey(int id, std::string* text) const {
  const TextKey& key = TextKeyOf(static_cast<TextKeyId>(id));
  std::string value;
  {
    // The lock covers only the file read; the copy into *text happens after it is released.
    std::lock_guard<std::mutex> lock(mutex_);
    value = ReadString(key.section, key.key, key.def, key.size);
  }
  if (value.empty() || !text) return false;
  *text = value;
  return true;
}

bool CAppSettings::ReadLogoFile(std::string* text) const { return ReadTextKey(kLogoFileKey, text); }
bool CAppSettings::ReadSnapshotFolder(std::string* text) const { return ReadTextKey(kSnapshotFolderKey, text); }
bool CAppSettings::ReadDownloadFolder(std::string* text) const { return ReadTextKey(kDownloadFolderKey, text); }
bool CAppSettings::ReadTempUnit(std::string* text) const { return ReadTextKey(kTempUnitKey, text); }
bool CAppSettings::ReadSpeedUnit(std::string* text) const { return ReadTextKey(kSpeedUnitKey, text); }
bool CAppSettings::ReadMapType(std::string* text) const { return ReadTextKey(kMapTypeKey, text); }
bool CAppSettings::ReadLanguage(std::string* text) const { return ReadTextKey(kLanguageKey, text); }
bool CAppSettings::ReadRecordType(std::string* text) const { return ReadTextKey(kRecordTypeKey, text); }
bool CAppSettings::ReadLastFolder(std::string* text) const { return ReadTextKey(kLastFolderKey, text); }
bool CAppSettings::ReadPath(std::string* text) const { return ReadTextKey(kPathKey, text); }
bool CAppSettings::ReadAudioType(std::string* text) const { return ReadTextKey(kAudioTypeKey, text); }

// Each getter copies the field under the lock, so the returned string is unaffected by later
// setters.
#define QOR_GETTER(name, field)                 \
  std::string CAppSettings::name() const {      \
    std::lock_guard<std::mutex> lock(mutex_);   \
    return field;                               \
  }
QOR_GETTER(GetLogoFile, logo_file_)
QOR_GETTER(GetSnapshotFolder, snapshot_folder_)
QOR_GETTER(GetDownloadFolder, download_folder_)
QOR_GETTER(GetLanguage, language_)
QOR_GETTER(GetMapType, map_type_)
QOR_GETTER(GetSpeedUnit, speed_unit_)
QOR_GETTER(GetTempUnit, temp_unit_)
QOR_GETTER(GetPath, path_)
QOR_GETTER(GetLastFolder, last_folder_)
QOR_GETTER(GetRecordType, record_type_)
QOR_GETTER(GetAudioType, audio_type_)
#undef QOR_GETTER

int32_t CAppSettings::GetAutoCheckField() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return auto_check_;
}
int32_t CAppSettings::GetFullMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return full_mode_;
}
int32_t CAppSettings::GetWindowCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_count_;
}

// exact picks a case-sensitive comparison (paths) or an ASCII case-insensitive one (units,
// language, types). An equal value writes nothing.
void CAppSettings::SetIfChanged(const char* section, const char* key, std::string* field, const std::string& value,
                                bool exact) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool same = exact ? *field == value : SameIgnoringCase(*field, value);
  if (same) return;
  // A line break would inject lines into the settings file: such a value is refused.
  if (!plat::IsProfileText(value.c_str())) {
    DebugPrint(0, "settings: a value for %s/%s with a control character is refused", section, key);
    return;
  }
  // The write and the cache update both happen under the lock, the cache only after the write
  // call.
  WriteString(section, key, value);
  *field = value;
}

void CAppSettings::SetLogoFile(const std::string& v) { SetIfChanged(kSecLogoFile, kKeyFileFullPath, &logo_file_, v, true); }
void CAppSettings::SetSnapshotFolder(const std::string& v) {
  SetIfChanged(kSecShotcutFile, kKeyShotcutFileFullPath, &snapshot_folder_, v, true);
}
void CAppSettings::SetDownloadFolder(const std::string& v) {
  SetIfChanged(kSecDownloadFolder, kKeyDownloadFolderFullPath, &download_folder_, v, true);
}
void CAppSettings::SetLanguage(const std::string& v) { SetIfChanged(kSecLanguage, kKeyLang, &language_, v, false); }
void CAppSettings::SetMapType(const std::string& v) { SetIfChanged(kSecMap, kKeyType, &map_type_, v, false); }
void CAppSettings::SetTempUnit(const std::string& v) { SetIfChanged(kSecMap, kKeyTempUnit, &temp_unit_, v, false); }
void CAppSettings::SetSpeedUnit(const std::string& v) { SetIfChanged(kSecMap, kKeySpeedUnit, &speed_unit_, v, false); }
void CAppSettings::SetRecordType(const std::string& v) {
  SetIfChanged(kSecRecord, kKeyRecordType, &record_type_, v, false);
}
void CAppSettings::SetAudioType(const std::string& v) { SetIfChanged(kSecAudio, kKeyAudioType, &audio_type_, v, false); }

// Writes on every call, even when the value has not changed.
void CAppSettings::SetLastFolder(const std::string& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_folder_ = v;
  WriteString(kSecConfig, kKeyLastFolder, v);
}

void CAppSettings::SetPath(const std::string& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = v;
  WriteString(kSecConfig, kKeyPath, v);
}

// Written to the file only. No longitude or latitude is cached; GetMapSettings reads them back
// from the file.
void CAppSettings::SetMapPosition(const std::string& longitude, const std::string& latitude) {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteString(kSecMap, kKeyLongitude, longitude);
  WriteString(kSecMap, kKeyLatitude, latitude);
}

// Not cached: GetPasswordSave reads the file each time, with a default of 1.
void CAppSettings::SetPasswordSave(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteInt(kSecPassword, kKeySave, value);
}

void CAppSettings::SetAutoCheck(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto_check_ = value;
  WriteInt(kSecSystem, kKeyAutoChk, value);
}

void CAppSettings::SetFullMode(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  full_mode_ = value;
  WriteInt(kSecVideo, kKeyFullMode, value);
}

void CAppSettings::SetWindowCount(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_count_ = value;
  WriteInt(kSecVideo, kKeyWndNum, value);
}

// Changes the cached unit only, without writing the file. A difference in letter case alone is
// ignored.
void CAppSettings::UseSpeedUnit(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!SameIgnoringCase(speed_unit_, value)) speed_unit_ = value;
}

int32_t CAppSettings::GetPasswordSave() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plat::GetProfileInt(kSecPassword, kKeySave, 1, settings_path_.c_str());
}

int32_t CAppSettings::GetFrameDiffTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plat::GetProfileInt(kSecConvert, kKeyTowFrameDifTime, 300000, settings_path_.c_str());
}

// Refreshes the cache from the file (default 1) and answers it; GetAutoCheckField answers the
// cache without reading.
int32_t CAppSettings::LoadAutoCheck() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto_check_ = plat::GetProfileInt(kSecSystem, kKeyAutoChk, 1, settings_path_.c_str());
  return auto_check_;
}

void CAppSettings::GetMapSettings(std::string* type, std::string* addr, std::string* longitude,
                                  std::string* latitude) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (type) *type = map_type_;
  if (addr) {
    *addr = ReadString(kSecMap, kKeyAddr, "", 259);
    if (addr->empty()) {
      *addr = program_folder_;
      if (map_type_ == "google") *addr += "Map/google/gmap.html";
    }
  }
  if (longitude) *longitude = ReadString(kSecMap, kKeyLongitude, kDefaultLongitude, 259);
  if (latitude) *latitude = ReadString(kSecMap, kKeyLatitude, kDefaultLatitude, 259);
}

// Kept in memory only; nothing is written to the file.
void CAppSettings::SetRestart(bool restart) {
  std::lock_guard<std::mutex> lock(mutex_);
  restart_ = restart;
}

bool CAppSettings::GetRestart() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return restart_;
}

// --- stored passwords ---

std::string CAppSettings::ScrambleKey() const {
  // Up to kScrambleKeySize + 1 characters are read. A value that fails IsValidScrambleKey falls
  // back to the default key.
  const std::string key = ReadString(kSecPassword, kKeyScrambleKey, kDefaultScrambleKey, kScrambleKeySize + 2);
  return IsValidScrambleKey(key) ? key : std::string(kDefaultScrambleKey);
}

void CAppSettings::LoadPasswordFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared first, so a missing or unreadable file leaves no record. The run's list is then
  // rebuilt to hold at most the loaded record.
  has_record_ = false;
  record_ = PwdItem_t{};
  PwdItem_t loaded{};
  // Read into a local, so record_ changes only when the read succeeds.
  if (ReadPasswordFile(password_path_, ScrambleKey().c_str(), &loaded)) {
    record_ = loaded;
    has_record_ = true;
  }
  RebuildPasswordListLocked();
}

// The caller must hold mutex_. A null record is passed when has_record_ is false.
void CAppSettings::SavePasswordFileLocked() {
  // A file that cannot be written leaves the passwords in memory only.
  WritePasswordFile(password_path_, has_record_ ? &record_ : nullptr, ScrambleKey().c_str());
}

void CAppSettings::SavePasswordFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  SavePasswordFileLocked();
}

void CAppSettings::AddPassword(const PwdItem_t& item) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_ = item;
  // Forces a terminator inside the fixed text buffer, whatever the caller passed.
  record_.text[sizeof(record_.text) - 1] = '\0';
  has_record_ = true;
  // Every accepted password is appended, duplicates included, while the file keeps only the latest
  // one as record_.
  passwords_.push_back(record_);
  SavePasswordFileLocked();
}

void CAppSettings::ResetPassword() {
  std::lock_guard<std::mutex> lock(mutex_);
  has_record_ = false;
  record_ = PwdItem_t{};
  // The file is rewritten without a record before this run's list is emptied.
  SavePasswordFileLocked();
  passwords_.clear();
}

// The caller holds mutex_. Any passwords added in this run beyond the current record are dropped.
void CAppSettings::RebuildPasswordListLocked() {
  passwords_.clear();
  if (has_record_) passwords_.push_back(record_);
}

void CAppSettings::RebuildPasswordList() {
  std::lock_guard<std::mutex> lock(mutex_);
  RebuildPasswordListLocked();
}

// has_record_ says whether record_ holds a password; when it does not, record_ is all zero.
bool CAppSettings::HasPasswordRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return has_record_;
}

PwdItem_t CAppSettings::PasswordRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_;
}

// Returns a copy, so callers can go through the list without holding the lock.
std::vector<PwdItem_t> CAppSettings::PasswordList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return passwords_;
}
