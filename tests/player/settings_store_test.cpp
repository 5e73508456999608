/*
 * Checks CAppSettings against a settings file in a scratch folder. Load finds keys without regard
 * to case, uses defaults only for absent keys and cuts each value to a fixed number of characters.
 * Setters write only changed values (a few always write), refuse control characters and keep
 * memory and file in step. Single-key readers consult the file at call time and leave the fields
 * alone. Each test builds a Store, so the settings file lands in a folder of its own, and checks
 * whether the file exists to prove whether anything was written.
 */
#include "player/settings/AppSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "tests/player/file_util.h"
#include "tests/support/test_support.h"

namespace {

// Reads the whole file as raw bytes, so comparisons catch any change, line endings included.
std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> b = qortest::ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// ASSERT_TRUE inside a void helper ends only the helper on failure; the calling test carries on.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(playertest::WriteFile(path, text));
}

// Points the settings at a fresh scratch folder. The first path, with its final '/', is the
// program folder that the derived paths checked in the next test hang from.
struct Store {
  explicit Store(const std::string& name) : dir(name) { settings.SetPaths(dir.path() + "/", dir.path() + "/QORPlayer"); }
  std::string Ini() const { return dir.File("ZARIVavade.ini"); }
  qortest::ScratchDir dir;
  CAppSettings settings;
};

TEST(SettingsStore, PathsFollowTheProgramFolder) {
  Store s("settings-paths");
  EXPECT_EQ(s.settings.SettingsFilePath(), s.dir.path() + "/ZARIVavade.ini");
  EXPECT_EQ(s.settings.MapPagePath(), s.dir.path() + "/map/Import.htm");
  EXPECT_EQ(s.settings.PasswordFilePath(), s.dir.path() + "/skin/authz.dat");
}

TEST(SettingsStore, DefaultsWithoutSettingsFile) {
  Store s("settings-defaults");
  s.settings.Load();
  CAppSettings& c = s.settings;
  EXPECT_EQ(c.GetLanguage(), "lan_cn");
  EXPECT_EQ(c.GetMapType(), "baidu");
  EXPECT_EQ(c.GetSpeedUnit(), "KM/H");
  EXPECT_EQ(c.GetTempUnit(), "\xE2\x84\x83");
  EXPECT_EQ(c.GetRecordType(), "1");
  EXPECT_EQ(c.GetAudioType(), "1");
  EXPECT_EQ(c.GetLogoFile(), "");
  EXPECT_EQ(c.GetSnapshotFolder(), "");
  EXPECT_EQ(c.GetDownloadFolder(), "");
  EXPECT_EQ(c.GetLastFolder(), "");
  EXPECT_EQ(c.GetPath(), "");
  EXPECT_EQ(c.GetWindowCount(), 2);
  EXPECT_EQ(c.GetPasswordSave(), 1);
  EXPECT_EQ(c.GetFrameDiffTime(), 300000);
  EXPECT_EQ(c.LoadAutoCheck(), 1);
  EXPECT_FALSE(c.GetRestart());
  std::string type, addr, lon, lat;
  c.GetMapSettings(&type, &addr, &lon, &lat);
  // For the default map type the address is the program folder itself.
  EXPECT_EQ(addr, s.dir.path() + "/");
  EXPECT_EQ(lon, "113.93428055555556");
  EXPECT_EQ(lat, "22.553338888888891");
  // Reading never creates the file.
  EXPECT_NE(access(s.Ini().c_str(), F_OK), 0);
}

// The file's section and key names use other cases and CRLF line ends, yet every value is found.
TEST(SettingsStore, KeysAreFoundWithoutRegardToCase) {
  Store s("settings-case");
  WriteText(s.Ini(),
            "[map]\r\ntype=google\r\nspeedunit=MP/H\r\n[Language]\r\nlang=lan_en\r\n"
            "[shotcutfile]\r\nShotcutFileFullPath=/Shots/\r\n[audio]\r\nAudioType=3\r\n");
  s.settings.Load();
  EXPECT_EQ(s.settings.GetMapType(), "google");
  EXPECT_EQ(s.settings.GetSpeedUnit(), "MP/H");
  EXPECT_EQ(s.settings.GetLanguage(), "lan_en");
  EXPECT_EQ(s.settings.GetSnapshotFolder(), "/Shots/");
  EXPECT_EQ(s.settings.GetAudioType(), "3");
  std::string addr;
  s.settings.GetMapSettings(nullptr, &addr, nullptr, nullptr);
  // The map address follows the map type: google points at Map/google/gmap.html under the program
  // folder, unlike the bare folder for the default type.
  EXPECT_EQ(addr, s.dir.path() + "/Map/google/gmap.html");
}

// An absent key gets Load's default ("baidu"), but a key present with an empty value leaves the
// field as constructed: empty for the map type, "1" for the record type.
TEST(SettingsStore, PresentEmptyValueKeepsTheConstructedField) {
  Store s("settings-empty");
  WriteText(s.Ini(), "[MAP]\nTYPE=\n[RECORD]\nRECORDTYPE=\n");
  s.settings.Load();
  EXPECT_EQ(s.settings.GetMapType(), "");
  EXPECT_EQ(s.settings.GetRecordType(), "1");
}

TEST(SettingsStore, ValuesAreCutToTheirSizesInCharacters) {
  Store s("settings-cut");
  // 300 characters, two bytes each: the path keys hold 259 characters.
  std::string long_path;
  for (int i = 0; i < 300; ++i) long_path += "\xC3\xA9";
  // Record and audio types hold one character, so "12" becomes "1" and "42" becomes "4". The
  // folder keeps 259 of its 300 characters, which is 518 bytes.
  WriteText(s.Ini(), "[RECORD]\nRECORDTYPE=12\n[AUDIO]\nAUDIOTYPE=42\n[CONFIG]\nLAST_FOLDER=" + long_path + "\n");
  s.settings.Load();
  EXPECT_EQ(s.settings.GetRecordType(), "1");
  EXPECT_EQ(s.settings.GetAudioType(), "4");
  EXPECT_EQ(s.settings.GetLastFolder(), long_path.substr(0, 259 * 2));
}

TEST(SettingsStore, SettersWriteOnlyChangedValues) {
  Store s("settings-changed");
  s.settings.Load();
  // Same value in another case: nothing written, the field keeps its case.
  s.settings.SetSpeedUnit("km/h");
  s.settings.SetLanguage("LAN_CN");
  // Each of these matches its default from Load ("KM/H", "lan_cn", "1") once case is ignored.
  s.settings.SetRecordType("1");
  EXPECT_EQ(s.settings.GetSpeedUnit(), "KM/H");
  EXPECT_NE(access(s.Ini().c_str(), F_OK), 0);

  s.settings.SetLanguage("lan_en");
  s.settings.SetSnapshotFolder("/data/shots/");
  // Only a changed value creates the file, and the keys are written in upper case.
  const std::string after_first = ReadText(s.Ini());
  EXPECT_NE(after_first.find("LANG=lan_en"), std::string::npos);
  EXPECT_NE(after_first.find("SHOTCUTFILEFULLPATH=/data/shots/"), std::string::npos);

  // Paths are compared exactly: another case is another folder.
  s.settings.SetSnapshotFolder("/Data/Shots/");
  EXPECT_EQ(s.settings.GetSnapshotFolder(), "/Data/Shots/");
  EXPECT_NE(ReadText(s.Ini()).find("SHOTCUTFILEFULLPATH=/Data/Shots/"), std::string::npos);

  // An unchanged path writes nothing: the file removed stays removed.
  ASSERT_EQ(unlink(s.Ini().c_str()), 0);
  s.settings.SetSnapshotFolder("/Data/Shots/");
  s.settings.SetLanguage("Lan_En");
  EXPECT_NE(access(s.Ini().c_str(), F_OK), 0);
}

// A line break in a value would start a line of its own in the file: refused, in the store
// and in the file layer beneath it.
TEST(SettingsStore, ValuesWithControlCharactersAreRefused) {
  Store s("settings-control");
  s.settings.Load();
  s.settings.SetDownloadFolder("/data/ok/");
  const std::string before = ReadText(s.Ini());
  // The first value would add a [RECORD] section setting RECORDTYPE=2 if it were written; the
  // others hold a carriage return, a tab and DEL.
  for (const char* bad : {"/data/x\n[RECORD]\nRECORDTYPE=2\n/", "/data/\r/", "/data/\t/", "/data/\x7f/"}) {
    s.settings.SetDownloadFolder(bad);
    s.settings.SetLogoFile(bad);
    EXPECT_EQ(s.settings.GetDownloadFolder(), "/data/ok/") << bad;
    EXPECT_EQ(s.settings.GetLogoFile(), "") << bad;
    EXPECT_EQ(ReadText(s.Ini()), before) << bad;
    // The file layer refuses the same characters in a key as in a value and returns false.
    EXPECT_FALSE(plat::WriteProfileString("S", "k", bad, s.Ini().c_str()));
    EXPECT_FALSE(plat::WriteProfileString("S", bad, "v", s.Ini().c_str()));
  }
  EXPECT_EQ(ReadText(s.Ini()), before);
  // Blanks and other characters stay.
  s.settings.SetDownloadFolder("/data/a b/\xD0\x9A\xE5\xBD\x95/");
  EXPECT_EQ(s.settings.GetDownloadFolder(), "/data/a b/\xD0\x9A\xE5\xBD\x95/");
}

TEST(SettingsStore, SomeSettersAlwaysWrite) {
  Store s("settings-always");
  s.settings.Load();
  s.settings.SetLastFolder("/media/rec");
  ASSERT_EQ(unlink(s.Ini().c_str()), 0);
  // SetLastFolder writes even an unchanged value: after the unlink it makes the file again.
  s.settings.SetLastFolder("/media/rec");
  EXPECT_NE(ReadText(s.Ini()).find("LAST_FOLDER=/media/rec"), std::string::npos);
  s.settings.SetPasswordSave(0);
  s.settings.SetWindowCount(9);
  s.settings.SetMapPosition("114.1", "22.6");
  EXPECT_EQ(s.settings.GetPasswordSave(), 0);
  EXPECT_EQ(s.settings.GetWindowCount(), 9);
  // Reading WNDNUM back from the VIDEO section shows the window count reached the file, not just
  // memory.
  EXPECT_EQ(plat::GetProfileInt("VIDEO", "WNDNUM", 0, s.Ini().c_str()), 9);
  std::string lon, lat;
  s.settings.GetMapSettings(nullptr, nullptr, &lon, &lat);
  EXPECT_EQ(lon, "114.1");
  EXPECT_EQ(lat, "22.6");
}

TEST(SettingsStore, UseSpeedUnitChangesMemoryOnly) {
  Store s("settings-use-unit");
  s.settings.Load();
  s.settings.UseSpeedUnit("mp/h");
  EXPECT_EQ(s.settings.GetSpeedUnit(), "mp/h");
  // The unit comparison ignores case, so the second call keeps "mp/h" as first given, and no file
  // is made.
  s.settings.UseSpeedUnit("MP/H");
  EXPECT_EQ(s.settings.GetSpeedUnit(), "mp/h");
  EXPECT_NE(access(s.Ini().c_str(), F_OK), 0);
}

TEST(SettingsStore, WrittenValuesAreReadByTheNextRun) {
  Store s("settings-next-run");
  s.settings.Load();
  s.settings.SetMapType("google");
  s.settings.SetDownloadFolder("/srv/out/");
  s.settings.SetAudioType("4");
  CAppSettings next;
  // A second object on the same folder, with an empty second path, plays the next run; the
  // language, never written, falls back to its default.
  next.SetPaths(s.dir.path() + "/", "");
  next.Load();
  EXPECT_EQ(next.GetMapType(), "google");
  EXPECT_EQ(next.GetDownloadFolder(), "/srv/out/");
  EXPECT_EQ(next.GetAudioType(), "4");
  EXPECT_EQ(next.GetLanguage(), "lan_cn");
}

// Each single-key reader reads its key from the file as it is now, with the default and room
// Load gives it, and touches the caller's text only for a value that is not empty.
TEST(SettingsStore, SingleKeyReadersReadTheFileNow) {
  using Reader = bool (CAppSettings::*)(std::string*) const;
  struct Case {
    const char* name;
    Reader read;
    const char* line;      // the key in the file: section and key=value
    const char* value;     // what the reader gives for that line
    const char* absent;    // what it gives without the key (null: nothing, the text stays)
  };
  const Case cases[] = {
      {"logo", &CAppSettings::ReadLogoFile, "[LOGOFILE]\nFILEFULLPATH=/l.png", "/l.png", nullptr},
      {"snapshots", &CAppSettings::ReadSnapshotFolder, "[SHOTCUTFILE]\nSHOTCUTFILEFULLPATH=/s/", "/s/", nullptr},
      {"downloads", &CAppSettings::ReadDownloadFolder, "[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=/d/", "/d/",
       nullptr},
      {"temperature", &CAppSettings::ReadTempUnit, "[MAP]\nTEMPUNIT=F", "F", "\xE2\x84\x83"},
      {"speed", &CAppSettings::ReadSpeedUnit, "[MAP]\nSPEEDUNIT=MP/H", "MP/H", "KM/H"},
      {"map", &CAppSettings::ReadMapType, "[MAP]\nTYPE=google", "google", "baidu"},
      {"language", &CAppSettings::ReadLanguage, "[LANGUAGE]\nLANG=lan_ru", "lan_ru", "lan_cn"},
      {"record type", &CAppSettings::ReadRecordType, "[RECORD]\nRECORDTYPE=23", "2", "1"},  // room for one
      {"last folder", &CAppSettings::ReadLastFolder, "[CONFIG]\nLAST_FOLDER=/m/", "/m/", nullptr},
      {"path", &CAppSettings::ReadPath, "[CONFIG]\nPATH=/p/", "/p/", nullptr},
      {"audio type", &CAppSettings::ReadAudioType, "[AUDIO]\nAUDIOTYPE=4", "4", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s("settings-readers");
    s.settings.Load();  // no file yet: the fields hold the defaults
    WriteText(s.Ini(), std::string(c.line) + "\n");
    std::string text = "kept";
    // A present, non-empty value is returned cut to the key's room: "23" for the record type gives
    // "2".
    EXPECT_TRUE((s.settings.*c.read)(&text));
    EXPECT_EQ(text, c.value);

    WriteText(s.Ini(), "[OTHER]\nX=1\n");
    text = "kept";
    // Without the key, a reader returns true with its default only where Load has one; the path
    // readers return false and leave "kept".
    EXPECT_EQ((s.settings.*c.read)(&text), c.absent != nullptr);
    EXPECT_EQ(text, c.absent ? c.absent : "kept");

    // Present but empty: the caller's text stays, whatever the default.
    const std::string line(c.line);
    // Keeps the section line and "KEY=", e.g. "[MAP]\nTYPE=" from "[MAP]\nTYPE=google".
    WriteText(s.Ini(), line.substr(0, line.find('=') + 1) + "\n");
    text = "kept";
    EXPECT_FALSE((s.settings.*c.read)(&text));
    EXPECT_EQ(text, "kept");
  }
  // Reading changes no field.
  Store s("settings-readers-fields");
  s.settings.Load();
  WriteText(s.Ini(), "[MAP]\nTYPE=google\n");
  std::string type;
  ASSERT_TRUE(s.settings.ReadMapType(&type));
  // The field still holds Load's default, although the file now says google.
  EXPECT_EQ(s.settings.GetMapType(), "baidu");
}

TEST(SettingsStore, CutToCharsNeverSplitsACharacter) {
  EXPECT_EQ(CutToChars("abc", 2), "ab");
  // Limits count UTF-8 characters, not bytes: the three-byte character counts as one, so "a" plus
  // it fills a limit of two.
  EXPECT_EQ(CutToChars("a\xE2\x84\x83z", 2), "a\xE2\x84\x83");
  EXPECT_EQ(CutToChars("\xE2\x84", 5), "\xE2\x84");  // a broken tail stays as it is
  EXPECT_EQ(CutToChars("", 3), "");
}

}  // namespace
