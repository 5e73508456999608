// While it lives, the desktop's opening of file addresses comes here instead: a test sees
// what the program asked the desktop to open, and nothing is opened.
#pragma once
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace playertest {

class FileUrlRecorder : public QObject {
  Q_OBJECT

 public:
  FileUrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~FileUrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls << url; }
};

}  // namespace playertest
