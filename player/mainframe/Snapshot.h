// Snapshot files: the engine writes a channel's picture as a BMP into a temporary file of
// its own, and the player saves it as a JPEG named after the local time and the channel.
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string>

namespace snapshot {

constexpr int kJpegQuality = 90;

// "YYYY-MM-DD HH-MM-SS_c" of a local time and a channel counted from 1.
QString BaseName(const QDateTime& local_time, int channel);
// Where snapshots go, as a prefix of their names: the setting as it stands, or the
// program's folder when the setting is empty.
QString FolderPrefix(const std::string& setting, const std::string& program_folder);
// The prefix of the temporary BMP files of snapshots and print captures.
constexpr char kCapturePrefix[] = "ruvozevere";
// A new empty file in the temporary folder, prefix + a unique part + ".bmp", made
// exclusively (never an existing file) and readable by the owner only; its path, empty
// when none could be made.
QString MakeTempBmp(const char* prefix = kCapturePrefix);

// The temporary BMP files of one use (a snapshot, a report's captures, a printout's map
// picture). Every file the set holds is removed when the set goes, whatever became of it:
// a capture that failed leaves an empty file, a picture read back is needed no longer.
class TempBmpFiles {
 public:
  TempBmpFiles() = default;
  ~TempBmpFiles();
  TempBmpFiles(const TempBmpFiles&) = delete;
  TempBmpFiles& operator=(const TempBmpFiles&) = delete;

  // A new file as MakeTempBmp makes it, held by the set; empty when none could be made.
  QString Make(const char* prefix = kCapturePrefix);
  // Holds files made elsewhere; empty paths are passed over.
  void Hold(const QStringList& paths);

 private:
  QStringList paths_;
};

// Saves the BMP file as a JPEG (quality 90) under prefix + base + ".jpg", or with " (2)",
// " (3)"... before ".jpg" when that name exists: the JPEG is written to a temporary file
// first and only then takes its name, which it never replaces, so a failure leaves no
// file. The path saved; empty when nothing was.
QString SaveJpeg(const QString& bmp_path, const QString& prefix, const QString& base);

}  // namespace snapshot
