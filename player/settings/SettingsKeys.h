// Every section and key name of the settings file, defined once. All code names a setting
// through these constants, never through a text of its own.
#pragma once

namespace settings_keys {

// Sections.
extern const char* const kSecAudio;
extern const char* const kSecConfig;
extern const char* const kSecConvert;
extern const char* const kSecDownloadFolder;
extern const char* const kSecLanguage;
extern const char* const kSecLogoFile;
extern const char* const kSecMap;
extern const char* const kSecPassword;
extern const char* const kSecRecord;
extern const char* const kSecSensor;
extern const char* const kSecShotcutFile;
extern const char* const kSecSystem;
extern const char* const kSecVideo;

// Keys the store reads or writes.
extern const char* const kKeyFileFullPath;
extern const char* const kKeyShotcutFileFullPath;
extern const char* const kKeyDownloadFolderFullPath;
extern const char* const kKeyTempUnit;
extern const char* const kKeySpeedUnit;
extern const char* const kKeyType;
extern const char* const kKeyLang;
extern const char* const kKeyRecordType;
extern const char* const kKeyLastFolder;
extern const char* const kKeyPath;
extern const char* const kKeyAudioType;
extern const char* const kKeySave;
extern const char* const kKeyTowFrameDifTime;
extern const char* const kKeyAutoChk;
extern const char* const kKeyAddr;
extern const char* const kKeyLongitude;
extern const char* const kKeyLatitude;
extern const char* const kKeyFullMode;
extern const char* const kKeyWndNum;
// The scrambling key of the password file (section PASSWORD).
extern const char* const kKeyScrambleKey;

// Key names kept for compatibility with existing settings files; nothing reads them.
extern const char* const kKeyCarTimeout;
extern const char* const kKeyFixGps;
extern const char* const kKeyTrackGps;
extern const char* const kKeySensor;
extern const char* const kKeyGy;
extern const char* const kKeyX;
extern const char* const kKeyY;
extern const char* const kKeyZ;
extern const char* const kKeyAcc;
extern const char* const kKeyAccOsdLeft;
extern const char* const kKeyAccOsdPos;
extern const char* const kKeyAccOsdTop;
extern const char* const kKeyDriver;
extern const char* const kKeyDriverOsdLeft;
extern const char* const kKeyDriverOsdPos;
extern const char* const kKeyDriverOsdTop;
extern const char* const kKeyIoAlarm;
extern const char* const kKeyOsdLeft;
extern const char* const kKeyOsdPos;
extern const char* const kKeyOsdTop;
extern const char* const kKeyRgb16;
extern const char* const kKeyWatermark;
extern const char* const kKeyVideoPassword;

}  // namespace settings_keys
