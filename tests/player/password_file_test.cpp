#include "player/settings/PasswordFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "player/settings/AppSettings.h"
#include "tests/player/file_util.h"
#include "tests/support/test_support.h"

namespace {

std::vector<uint8_t> ReadHexFixture(const std::string& name) {
  const char* src = std::getenv("QOR_SOURCE_DIR");
  std::ifstream f(std::string(src ? src : ".") + "/tests/player/fixtures/" + name);
  std::vector<uint8_t> bytes;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string hex;
    while (in >> hex) bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
  }
  return bytes;
}

PwdItem_t Item(const char* text) {
  PwdItem_t item{};
  std::strncpy(item.text, text, 36);
  return item;
}

struct Store {
  explicit Store(const std::string& name) : dir(name) { Restart(); }
  // A fresh settings object over the same folder, as after a restart of the program.
  void Restart() {
    settings = std::make_unique<CAppSettings>();
    settings->SetPaths(dir.path() + "/", "");
    settings->Load();
  }
  std::string File() const { return dir.File("skin/authz.dat"); }
  qortest::ScratchDir dir;
  std::unique_ptr<CAppSettings> settings;
};

TEST(PasswordFile, AddedPasswordIsWrittenByteForByte) {
  Store s("pwd-exact");
  const std::vector<uint8_t> expected = ReadHexFixture("authz_abc123.hex");
  ASSERT_EQ(expected.size(), 56u);
  s.settings->AddPassword(Item("abc123"));
  EXPECT_EQ(qortest::ReadFileBytes(s.File()), expected);

  struct stat st;
  ASSERT_EQ(stat(s.File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(stat(s.dir.File("skin").c_str(), &st), 0);

  // The fixture reads back as the password.
  PwdItem_t read{};
  ASSERT_TRUE(DecodePasswordFile(expected.data(), expected.size(), kDefaultScrambleKey, &read));
  EXPECT_STREQ(read.text, "abc123");
}

TEST(PasswordFile, RestartKeepsOnlyTheNewestPassword) {
  Store s("pwd-newest");
  s.settings->AddPassword(Item("first1"));
  s.settings->AddPassword(Item("second22"));
  s.settings->AddPassword(Item("second22"));
  std::vector<PwdItem_t> list = s.settings->PasswordList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_STREQ(list[0].text, "first1");
  EXPECT_STREQ(list[2].text, "second22");
  EXPECT_EQ(qortest::ReadFileBytes(s.File()).size(), 56u);

  s.Restart();
  EXPECT_TRUE(s.settings->HasPasswordRecord());
  list = s.settings->PasswordList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0].text, "second22");
  EXPECT_STREQ(s.settings->PasswordRecord().text, "second22");
}

TEST(PasswordFile, ResetLeavesTheHeaderAlone) {
  Store s("pwd-reset");
  s.settings->AddPassword(Item("secret"));
  s.settings->ResetPassword();
  const std::vector<uint8_t> header = {0x55, 0x66, 0x77, 0x99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(qortest::ReadFileBytes(s.File()), header);
  EXPECT_FALSE(s.settings->HasPasswordRecord());
  EXPECT_TRUE(s.settings->PasswordList().empty());
  s.Restart();
  EXPECT_FALSE(s.settings->HasPasswordRecord());
  EXPECT_TRUE(s.settings->PasswordList().empty());
}

TEST(PasswordFile, ForeignOrShortFilesGiveNoRecord) {
  const std::vector<uint8_t> good = EncodePasswordFile(nullptr, kDefaultScrambleKey);
  std::vector<uint8_t> full(good);
  full.resize(56, 0x41);
  std::vector<uint8_t> foreign(full);
  foreign[3] = 0x98;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"15 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"header only", good},
      {"one byte short of a record", std::vector<uint8_t>(full.begin(), full.begin() + 55)},
      {"foreign kind", foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store s(std::string("pwd-bad"));
    ASSERT_EQ(mkdir(s.dir.File("skin").c_str(), 0700), 0);
    ASSERT_TRUE(playertest::WriteFile(s.File(), c.bytes));
    s.Restart();
    EXPECT_FALSE(s.settings->HasPasswordRecord());
    EXPECT_TRUE(s.settings->PasswordList().empty());
  }
  Store missing("pwd-missing");
  EXPECT_FALSE(missing.settings->HasPasswordRecord());
  EXPECT_TRUE(missing.settings->PasswordList().empty());
}

TEST(PasswordFile, TamperedRecordAlwaysEndsAsText) {
  // Length field far beyond the record and 40 non-zero bytes: unscrambled over 40 bytes at
  // most, and the last byte is forced to zero.
  std::vector<uint8_t> bytes = EncodePasswordFile(nullptr, kDefaultScrambleKey);
  bytes[8] = 0xFF;
  bytes[9] = 0xFF;
  bytes.resize(56, 0);
  for (size_t i = 16; i < 56; ++i) bytes[i] = static_cast<uint8_t>('A' + kDefaultScrambleKey[i - 16]);
  PwdItem_t out{};
  ASSERT_TRUE(DecodePasswordFile(bytes.data(), bytes.size(), kDefaultScrambleKey, &out));
  EXPECT_EQ(std::strlen(out.text), 39u);
  EXPECT_EQ(std::string(out.text), std::string(39, 'A'));

  // A length of 0 with a record present yields the record unchanged.
  std::vector<uint8_t> raw = EncodePasswordFile(nullptr, kDefaultScrambleKey);
  const char plain[] = "plain";
  raw.resize(56, 0);
  std::memcpy(&raw[16], plain, 5);
  ASSERT_TRUE(DecodePasswordFile(raw.data(), raw.size(), kDefaultScrambleKey, &out));
  EXPECT_STREQ(out.text, "plain");
}

TEST(PasswordFile, ScrambleKeyComesFromTheSettings) {
  Store s("pwd-key");
  const std::string other_key = "1111111111222222222233333333334444444444";
  const std::string ini = s.dir.File("ZARIVavade.ini");
  std::string text = "[PASSWORD]\nSCRAMBLEKEY=" + other_key + "\n";
  ASSERT_TRUE(playertest::WriteFile(ini, text));
  s.settings->AddPassword(Item("zz"));
  const std::vector<uint8_t> bytes = qortest::ReadFileBytes(s.File());
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes[16], static_cast<uint8_t>('z' + '1'));
  s.Restart();
  EXPECT_STREQ(s.settings->PasswordRecord().text, "zz");

  // A key that is not 40 digits falls back to the default.
  EXPECT_TRUE(IsValidScrambleKey(kDefaultScrambleKey));
  EXPECT_FALSE(IsValidScrambleKey(other_key.substr(1)));
  EXPECT_FALSE(IsValidScrambleKey(std::string(39, '1') + "x"));
  text = "[PASSWORD]\nSCRAMBLEKEY=12345\n";
  ASSERT_TRUE(playertest::WriteFile(ini, text));
  s.settings->AddPassword(Item("abc123"));
  EXPECT_EQ(qortest::ReadFileBytes(s.File()), ReadHexFixture("authz_abc123.hex"));
}

TEST(PasswordFile, OtherThreadsReadCopiesWhileTheListGrows) {
  Store s("pwd-threads");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    size_t last = 0;
    while (!done.load()) {
      const std::vector<PwdItem_t> list = s.settings->PasswordList();
      EXPECT_GE(list.size(), last);
      last = list.size();
      for (const PwdItem_t& p : list) EXPECT_EQ(p.text[39], '\0');
    }
  });
  for (int i = 0; i < 50; ++i) s.settings->AddPassword(Item(("pw" + std::to_string(i)).c_str()));
  done = true;
  reader.join();
  EXPECT_EQ(s.settings->PasswordList().size(), 50u);
}

TEST(PasswordFile, UnwritableFolderKeepsPasswordsInMemory) {
  Store s("pwd-unwritable");
  // The password file's folder is a file: nothing can be written there.
  ASSERT_TRUE(playertest::WriteFile(s.dir.File("skin"), std::string("x")));
  s.settings->AddPassword(Item("mem-only"));
  EXPECT_EQ(s.settings->PasswordList().size(), 1u);
  EXPECT_TRUE(s.settings->HasPasswordRecord());
}

}  // namespace
