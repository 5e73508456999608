/*
 * Gives each section and key name declared in SettingsKeys.h its text as spelled in the settings
 * file. Every name is a const pointer to a string literal, so it is constant-initialised: other
 * code may use it during its own static initialisation without any ordering concern.
 */
#include "player/settings/SettingsKeys.h"

namespace settings_keys {

// These texts are what existing settings files hold. Changing one makes values already stored
// under the old text unreachable through the constant.
const char* const kSecAudio = "AUDIO";
const char* const kSecConfig = "CONFIG";
const char* const kSecConvert = "CONVERT";
const char* const kSecDownloadFolder = "DOWNLOADFOLDER";
const char* const kSecLanguage = "LANGUAGE";
const char* const kSecLogoFile = "LOGOFILE";
const char* const kSecMap = "MAP";
const char* const kSecPassword = "PASSWORD";
const char* const kSecRecord = "RECORD";
const char* const kSecSensor = "SENSOR";
// The spelling SHOTCUTFILE is the file's own and must stay as it is; kKeyShotcutFileFullPath
// follows the same spelling.
const char* const kSecShotcutFile = "SHOTCUTFILE";
const char* const kSecSystem = "SYSTEM";
const char* const kSecVideo = "VIDEO";

const char* const kKeyFileFullPath = "FILEFULLPATH";
const char* const kKeyShotcutFileFullPath = "SHOTCUTFILEFULLPATH";
const char* const kKeyDownloadFolderFullPath = "DOWNLOADFOLDERFULLPATH";
const char* const kKeyTempUnit = "TEMPUNIT";
const char* const kKeySpeedUnit = "SPEEDUNIT";
// A short name such as TYPE is told apart only by the section it is used with, so the same text
// may stand for different settings in different sections.
const char* const kKeyType = "TYPE";
const char* const kKeyLang = "LANG";
const char* const kKeyRecordType = "RECORDTYPE";
const char* const kKeyLastFolder = "LAST_FOLDER";
const char* const kKeyPath = "PATH";
const char* const kKeyAudioType = "AUDIOTYPE";
const char* const kKeySave = "SAVE";
const char* const kKeyTowFrameDifTime = "TOWFRAMEDIFTIME";
const char* const kKeyAutoChk = "AUTOCHK";
const char* const kKeyAddr = "ADDR";
const char* const kKeyLongitude = "LONGITUDE";
const char* const kKeyLatitude = "LATITUDE";
const char* const kKeyFullMode = "FULLMODE";
const char* const kKeyWndNum = "WNDNUM";
const char* const kKeyScrambleKey = "SCRAMBLEKEY";

const char* const kKeyCarTimeout = "CARTIMEOUT";
const char* const kKeyFixGps = "FIXGPS";
const char* const kKeyTrackGps = "TRACKGPS";
// This key has the same text, "SENSOR", as kSecSensor; one is a section name and the other a key
// name, so they do not clash.
const char* const kKeySensor = "SENSOR";
const char* const kKeyGy = "GY";
const char* const kKeyX = "X";
const char* const kKeyY = "Y";
const char* const kKeyZ = "Z";
const char* const kKeyAcc = "ACC";
const char* const kKeyAccOsdLeft = "ACCOSDLEFT";
const char* const kKeyAccOsdPos = "ACCOSDPOS";
const char* const kKeyAccOsdTop = "ACCOSDTOP";
const char* const kKeyDriver = "DRIVER";
const char* const kKeyDriverOsdLeft = "DRIVEROSDLEFT";
const char* const kKeyDriverOsdPos = "DRIVEROSDPOS";
const char* const kKeyDriverOsdTop = "DRIVEROSDTOP";
const char* const kKeyIoAlarm = "IOALARM";
const char* const kKeyOsdLeft = "OSDLEFT";
const char* const kKeyOsdPos = "OSDPOS";
const char* const kKeyOsdTop = "OSDTOP";
const char* const kKeyRgb16 = "RGB16";
const char* const kKeyWatermark = "WATERMARK";
const char* const kKeyVideoPassword = "VIDEOPASSWORD";

}  // namespace settings_keys
