// The start-up bench's peer: a bare QWebEngineView showing an empty local page, nothing
// else. It traces its first paint and its loaded page to standard error in the player's
// words, so the bench reads both programs alike.
//
//   player_bare_webview <empty-page.htm>
#include <QApplication>
#include <QEvent>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "player/app/SessionBus.h"

namespace {

// The first paint of any of its widgets (the view draws through a child of its own).
class FirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      std::fprintf(stderr, "main window: first paint\n");
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The player's own conditions: no session bus started for the display, shared GL
  // contexts, no sandbox only as root.
  session_bus::UseOnlyAnExistingBus();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  FirstPaint first_paint;
  app.installEventFilter(&first_paint);
  QWebEngineView view;
  QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
    std::fprintf(stderr, "map browser: page %s\n", ok ? "ready" : "failed");
  });
  view.resize(340, 280);
  view.show();
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  return app.exec();
}
