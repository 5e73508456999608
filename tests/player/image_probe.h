// What ffprobe reads in an image or video file: "codec,width,height" of its first video
// stream; empty when ffprobe is missing or finds none.
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

namespace playertest {

inline QString ProbeVideo(const QString& path) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=codec_name,width,height", "-of", "csv=p=0", path});
  if (!probe.waitForFinished(10000) || probe.exitCode() != 0) return QString();
  return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

}  // namespace playertest
