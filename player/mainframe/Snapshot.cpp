/*
 * Makes the names and files of a snapshot: a time-and-channel base name, a folder prefix, empty
 * temporary BMP files for the engine to fill, and the final JPEG. TempBmpFiles deletes the
 * temporary paths it holds when destroyed. SaveJpeg writes the JPEG to a hidden temporary file in
 * the target folder, then gives it the first free name without replacing an existing file.
 */
#include "player/mainframe/Snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/utility.h"

namespace snapshot {
namespace {

constexpr char kTempSuffix[] = ".bmp";
// Names tried for one snapshot before giving up: " (2)" to " (999)".
constexpr int kMaxSuffix = 999;

}  // namespace

// Local time as year-month-day hour-minute-second in fixed widths, then an underscore and the
// channel number as given.
QString BaseName(const QDateTime& t, int channel) {
  const QDate d = t.date();
  const QTime tm = t.time();
  return QString::asprintf("%04d-%02d-%02d %02d-%02d-%02d_%d", d.year(), d.month(), d.day(), tm.hour(), tm.minute(),
                           tm.second(), channel);
}

// An empty setting falls back to the program folder. The result is joined to the base name with no
// separator added.
QString FolderPrefix(const std::string& setting, const std::string& program_folder) {
  return QString::fromStdString(setting.empty() ? program_folder : setting);
}

QString MakeTempBmp(const char* prefix) {
  std::string path = QDir::tempPath().toStdString() + "/" + prefix + "XXXXXX" + kTempSuffix;
  // mkstemps replaces XXXXXX, keeps the 4-character ".bmp" suffix, and creates the file so the
  // name stays reserved once the descriptor is closed.
  const int fd = mkstemps(path.data(), static_cast<int>(sizeof(kTempSuffix) - 1));
  if (fd < 0) {
    DebugPrint(0, "snapshot: no temporary file in %s (errno %d)", QDir::tempPath().toUtf8().constData(), errno);
    return QString();
  }
  close(fd);
  return QString::fromStdString(path);
}

TempBmpFiles::~TempBmpFiles() {
  for (const QString& path : paths_) QFile::remove(path);
}

QString TempBmpFiles::Make(const char* prefix) {
  const QString path = MakeTempBmp(prefix);
  Hold({path});
  return path;
}

// Empty paths are not held, so a failed Make leaves nothing to remove.
void TempBmpFiles::Hold(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!path.isEmpty()) paths_.push_back(path);
  }
}

QString SaveJpeg(const QString& bmp_path, const QString& prefix, const QString& base) {
  QImage picture;
  if (!picture.load(bmp_path, "BMP")) return QString();
  const QString first = prefix + base + QStringLiteral(".jpg");
  const QString folder = QFileInfo(first).absolutePath();
  QTemporaryFile temp(folder + QStringLiteral("/.snapshot-XXXXXX.jpg"));
  if (!temp.open()) return QString();
  QImageWriter writer(&temp, "jpeg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(picture) || !temp.flush()) return QString();
  // The finished file takes the first free name and never replaces a file: a rename that
  // refuses an existing name, or a hard link where the file system cannot rename so.
  const QByteArray temp_path = QFile::encodeName(temp.fileName());
  // Tries base.jpg, then base (2).jpg up to base (999).jpg. An existing name (EEXIST) moves on to
  // the next number; any other error ends with an empty result.
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const QString name = n == 1 ? first : prefix + base + QStringLiteral(" (%1).jpg").arg(n);
    const QByteArray target = QFile::encodeName(name);
    if (renameat2(AT_FDCWD, temp_path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
      // After a rename the temporary name no longer exists, so automatic removal is turned off.
      temp.setAutoRemove(false);
      return name;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      if (link(temp_path.constData(), target.constData()) == 0) return name;  // `temp` removes its name
    }
    if (errno != EEXIST) break;
  }
  return QString();  // the temporary file goes with `temp`
}

}  // namespace snapshot
