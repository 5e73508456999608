// Snapshot files: names, the temporary BMP, and a JPEG that never replaces a file and
// leaves nothing behind when it fails.
#include "player/mainframe/Snapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <sys/stat.h>

#include "player/mainframe/MainFrame.h"
#include "tests/player/image_probe.h"
#include "tests/player/qt_test_env.h"
#include "tests/support/test_support.h"

namespace {

QString WriteBmp(const QString& path, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB888);
  picture.fill(QColor(10, 120, 200));
  return picture.save(path, "BMP") ? path : QString();
}

QStringList FilesIn(const std::string& folder) {
  return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// BaseName puts a space between the date and the time, uses dashes inside the time, and ends with
// an underscore and the counter. The counter is not padded, so 1 stays 1 and 12 stays 12.
TEST(Snapshot, NamesAndFolders) {
  EXPECT_EQ(snapshot::BaseName(QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9)), 1), "2024-03-01 14-05-09_1");
  EXPECT_EQ(snapshot::BaseName(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), 12), "1999-12-31 23-59-59_12");
  // The setting is a prefix as it stands; empty means the program's folder.
  EXPECT_EQ(snapshot::FolderPrefix("/home/u/shots/", "/opt/qor/"), "/home/u/shots/");
  EXPECT_EQ(snapshot::FolderPrefix("/home/u/shot_", "/opt/qor/"), "/home/u/shot_");
  // An empty setting falls back to the second argument exactly as given.
  EXPECT_EQ(snapshot::FolderPrefix("", "/opt/qor/"), "/opt/qor/");
}

// Each call must return a different name in the system temporary folder. The file must already
// exist with size zero, and the loop removes it.
TEST(Snapshot, TemporaryBmpIsANewFileOfItsOwn) {
  const QString a = snapshot::MakeTempBmp();
  const QString b = snapshot::MakeTempBmp();
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  EXPECT_NE(a, b);
  for (const QString& path : {a, b}) {
    const QFileInfo info(path);
    EXPECT_TRUE(info.fileName().startsWith("ruvozevere")) << path.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(".bmp")) << path.toStdString();
    // Both sides go through QFileInfo, so the comparison is between absolute forms of the folder.
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(info.size(), 0);
    QFile::remove(path);
  }
}

// The scratch folder's path plus a slash is the prefix. BaseName's form is written out directly,
// so the expected file names can be spelled in full.
TEST(Snapshot, JpegTakesTheFirstFreeNameAndNeverReplacesOne) {
  qortest::ScratchDir dir("snapshot");
  const QString bmp = WriteBmp(QString::fromStdString(dir.File("in.bmp")), 352, 288);
  ASSERT_FALSE(bmp.isEmpty());
  const QString prefix = QString::fromStdString(dir.path() + "/");
  const QString base = "2024-03-01 14-05-09_1";
  const QString first = snapshot::SaveJpeg(bmp, prefix, base);
  EXPECT_EQ(first, prefix + base + ".jpg");
  // The probe must see an MJPEG picture that keeps the BMP's 352 by 288 size.
  EXPECT_EQ(playertest::ProbeVideo(first), "mjpeg,352,288");
  // Two in one second: " (2)", " (3)"; the first file is untouched.
  const qint64 first_size = QFileInfo(first).size();
  EXPECT_EQ(snapshot::SaveJpeg(bmp, prefix, base), prefix + base + " (2).jpg");
  EXPECT_EQ(snapshot::SaveJpeg(bmp, prefix, base), prefix + base + " (3).jpg");
  // An unchanged size shows the later saves did not rewrite the first file.
  EXPECT_EQ(QFileInfo(first).size(), first_size);
  // Sorting by name puts " (2)" and " (3)" before ".jpg", because a space sorts before a dot.
  EXPECT_EQ(FilesIn(dir.path()), QStringList({base + " (2).jpg", base + " (3).jpg", base + ".jpg", "in.bmp"}));
}

TEST(Snapshot, AFailureLeavesNoFile) {
  qortest::ScratchDir dir("snapshot-fail");
  const QString prefix = QString::fromStdString(dir.path() + "/");
  // Not a picture.
  ASSERT_TRUE(QFile(QString::fromStdString(dir.File("junk.bmp"))).open(QIODevice::WriteOnly));
  EXPECT_TRUE(snapshot::SaveJpeg(QString::fromStdString(dir.File("junk.bmp")), prefix, "a").isEmpty());
  EXPECT_TRUE(snapshot::SaveJpeg(QString::fromStdString(dir.File("missing.bmp")), prefix, "a").isEmpty());
  // Only the junk input remains, so neither failed call left a partial JPEG behind.
  EXPECT_EQ(FilesIn(dir.path()), QStringList({"junk.bmp"}));
  // A folder that does not exist.
  const QString bmp = WriteBmp(QString::fromStdString(dir.File("in.bmp")), 16, 16);
  EXPECT_TRUE(snapshot::SaveJpeg(bmp, prefix + "nowhere/", "a").isEmpty());
  // A folder that cannot be written (unless we are root, who writes anyway).
  const std::string locked = dir.File("locked");
  // Mode 0555 lets the folder be listed and entered, but nothing can be created in it.
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  // Root passes permission checks, so the locked-folder case runs only for other users.
  if (geteuid() != 0) {
    EXPECT_TRUE(snapshot::SaveJpeg(bmp, QString::fromStdString(locked + "/"), "a").isEmpty());
    EXPECT_TRUE(FilesIn(locked).isEmpty());
  }
  // Gives the owner write permission on the folder again before the test ends.
  chmod(locked.c_str(), 0755);
}

TEST(Playback, RateTexts) {
  const char* expected[] = {"1/16x", "1/8x", "1/4x", "1/2x", "", "2x", "4x", "8x", "16x"};
  // RateText index 4 is normal speed and has no text. Each step below it halves the rate and each
  // step above doubles it. Streaming r labels a failure with its index.
  for (int r = 0; r <= 8; ++r) EXPECT_EQ(CMainFrame::RateText(r), expected[r]) << r;
}

}  // namespace
