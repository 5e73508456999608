// The player's single settings object: the paths fixed at start-up, the values of the
// settings file, the stored passwords and the restart request. Values are read once at
// start-up; setters write through to the file at once. One lock guards the object, and
// every getter hands out a copy, so any thread may read while another writes.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "player/settings/PasswordFile.h"

class CAppSettings {
 public:
  // Settings file and map page names inside the program folder.
  static const char* const kSettingsFileName;
  static const char* const kMapPageName;
  static const char* const kPasswordFileName;

  CAppSettings();
  CAppSettings(const CAppSettings&) = delete;
  CAppSettings& operator=(const CAppSettings&) = delete;

  // Start-up: the program folder (with its trailing '/') and the program file's path fix
  // the settings file, map page and password file paths.
  void SetPaths(const std::string& program_folder, const std::string& module_path);
  // Reads the password file, then every text setting.
  void Load();

  std::string ProgramFolder() const;
  std::string ModulePath() const;
  std::string SettingsFilePath() const;
  std::string MapPagePath() const;
  std::string PasswordFilePath() const;

  // Text settings as held in memory.
  std::string GetLogoFile() const;
  std::string GetSnapshotFolder() const;
  std::string GetDownloadFolder() const;
  std::string GetLanguage() const;
  std::string GetMapType() const;
  std::string GetSpeedUnit() const;
  std::string GetTempUnit() const;
  std::string GetPath() const;
  std::string GetLastFolder() const;
  std::string GetRecordType() const;
  std::string GetAudioType() const;
  int32_t GetAutoCheckField() const;
  int32_t GetFullMode() const;
  int32_t GetWindowCount() const;

  // Setters that write only a value that changed. Paths compare exactly (file names are
  // case-sensitive); the other values without regard to case. A value holding a control
  // character is refused (neither written nor kept).
  void SetLogoFile(const std::string& value);
  void SetSnapshotFolder(const std::string& value);
  void SetDownloadFolder(const std::string& value);
  void SetLanguage(const std::string& value);
  void SetMapType(const std::string& value);
  void SetTempUnit(const std::string& value);
  void SetSpeedUnit(const std::string& value);
  void SetRecordType(const std::string& value);
  void SetAudioType(const std::string& value);

  // Setters that always write.
  void SetLastFolder(const std::string& value);
  void SetPath(const std::string& value);
  void SetMapPosition(const std::string& longitude, const std::string& latitude);
  void SetPasswordSave(int32_t value);
  void SetAutoCheck(int32_t value);
  void SetFullMode(int32_t value);
  void SetWindowCount(int32_t value);

  // Replaces the speed unit in memory only (the first GPS fix of a recording names it).
  void UseSpeedUnit(const std::string& value);

  // Values read from the file on every call.
  int32_t GetPasswordSave() const;
  int32_t GetFrameDiffTime() const;
  int32_t LoadAutoCheck();
  // Map type, page address, longitude and latitude.
  void GetMapSettings(std::string* type, std::string* addr, std::string* longitude, std::string* latitude) const;
  // One text key each, read from the file now with the default and room Load gives it: a
  // value that is not empty goes into *text (true); an empty one leaves *text as it was.
  bool ReadLogoFile(std::string* text) const;
  bool ReadSnapshotFolder(std::string* text) const;
  bool ReadDownloadFolder(std::string* text) const;
  bool ReadTempUnit(std::string* text) const;
  bool ReadSpeedUnit(std::string* text) const;
  bool ReadMapType(std::string* text) const;
  bool ReadLanguage(std::string* text) const;
  bool ReadRecordType(std::string* text) const;
  bool ReadLastFolder(std::string* text) const;
  bool ReadPath(std::string* text) const;
  bool ReadAudioType(std::string* text) const;

  // Restart after shutdown.
  void SetRestart(bool restart);
  bool GetRestart() const;

  // Stored passwords.
  void LoadPasswordFile();
  void SavePasswordFile();
  void AddPassword(const PwdItem_t& item);
  void ResetPassword();
  void RebuildPasswordList();
  bool HasPasswordRecord() const;
  PwdItem_t PasswordRecord() const;
  // A copy of every password known in this run, oldest first.
  std::vector<PwdItem_t> PasswordList() const;

 private:
  void SetIfChanged(const char* section, const char* key, std::string* field, const std::string& value,
                    bool exact);
  void WriteString(const char* section, const char* key, const std::string& value) const;
  void WriteInt(const char* section, const char* key, int32_t value) const;
  std::string ReadString(const char* section, const char* key, const char* def, uint32_t size) const;
  bool ReadTextKey(int id, std::string* text) const;
  std::string ScrambleKey() const;
  void SavePasswordFileLocked();
  void RebuildPasswordListLocked();

  mutable std::mutex mutex_;
  std::string program_folder_;
  std::string module_path_;
  std::string settings_path_;
  std::string map_page_path_;
  std::string password_path_;

  bool has_record_ = false;
  PwdItem_t record_{};
  std::vector<PwdItem_t> passwords_;

  std::string logo_file_;
  std::string snapshot_folder_;
  std::string download_folder_;
  std::string language_;
  std::string map_type_;
  std::string speed_unit_;
  std::string temp_unit_;
  std::string path_;
  std::string last_folder_;
  int32_t auto_check_ = 0;
  int32_t full_mode_ = 0;
  int32_t window_count_ = 2;
  bool restart_ = false;
  std::string record_type_ = "1";
  std::string audio_type_ = "1";
};

// The one settings object of the program.
CAppSettings& GetAppSettings();

// Cuts a UTF-8 text to at most max_chars characters, never inside a character.
std::string CutToChars(const std::string& text, size_t max_chars);
