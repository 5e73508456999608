#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

TEST(IniFile, NamesMatchWithoutRegardToCaseAndValuesAreTrimmed) {
  plat::IniFile ini;
  ini.Parse("; comment\r\n[Play]\r\nAudioType = 3 \r\nPath=\"/tmp/a b\"\r\n\r\n[Other]\r\nx=1\r\n");
  std::string v;
  ASSERT_TRUE(ini.Get("PLAY", "audiotype", &v));
  EXPECT_EQ(v, "3");
  ASSERT_TRUE(ini.Get("play", "PATH", &v));
  EXPECT_EQ(v, "/tmp/a b");
  EXPECT_FALSE(ini.Get("play", "x", &v));
  EXPECT_FALSE(ini.Get("missing", "x", &v));
}

TEST(IniFile, SetKeepsOtherLinesAndReplacesInPlace) {
  plat::IniFile ini;
  ini.Parse("; keep me\n[A]\nk=1\n\n[B]\nj=2\n");
  ini.Set("a", "K", "5");
  ini.Set("a", "new", "x");
  ini.Set("C", "z", "9");
  EXPECT_EQ(ini.Text(), "; keep me\r\n[A]\r\nK=5\r\nnew=x\r\n\r\n[B]\r\nj=2\r\n[C]\r\nz=9\r\n");
  ini.RemoveKey("B", "J");
  ini.RemoveSection("a");
  EXPECT_EQ(ini.Text(), "; keep me\r\n[B]\r\n[C]\r\nz=9\r\n");
}

TEST(IniFile, ProfileCallsWriteThroughAndHandleMissingFiles) {
  qortest::ScratchDir dir("ini");
  const std::string path = dir.File("settings.ini");
  char buf[8];
  // Missing file and missing key give the default.
  EXPECT_EQ(plat::GetProfileString("S", "k", "dflt", buf, sizeof buf, path.c_str()), 4u);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(plat::GetProfileInt("S", "n", 42, path.c_str()), 42);

  ASSERT_TRUE(plat::WriteProfileString("S", "k", "a-long-value", path.c_str()));
  ASSERT_TRUE(plat::WriteProfileString("s", "N", "-17x", path.c_str()));
  // Read back from the file by a fresh call: the value is cut to the buffer.
  EXPECT_EQ(plat::GetProfileString("s", "K", "", buf, sizeof buf, path.c_str()), 7u);
  EXPECT_STREQ(buf, "a-long-");
  EXPECT_EQ(plat::GetProfileInt("S", "n", 0, path.c_str()), -17);
  EXPECT_EQ(plat::GetProfileInt("S", "k", 5, path.c_str()), 5);

  ASSERT_TRUE(plat::WriteProfileString("S", "k", nullptr, path.c_str()));
  EXPECT_EQ(plat::GetProfileString("S", "k", "", buf, sizeof buf, path.c_str()), 0u);
  ASSERT_TRUE(plat::WriteProfileString("S", nullptr, nullptr, path.c_str()));
  EXPECT_EQ(plat::GetProfileInt("S", "n", 1, path.c_str()), 1);

  // A file that cannot be written reports failure.
  EXPECT_FALSE(plat::WriteProfileString("S", "k", "v", (dir.path() + "/no/such/dir/x.ini").c_str()));
}

}  // namespace
