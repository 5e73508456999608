// The two messages between the program and the page in its browser: "clientMsg" (program
// to page: a command and its arguments as a JSON array text) and "renderMsg" (page to
// program: the string values of one Js2Cpp call).
#pragma once
#include <QString>
#include <QStringList>

namespace browser {

constexpr char kClientMessage[] = "clientMsg";
constexpr char kRenderMessage[] = "renderMsg";

// Which side sent a message.
enum class ProcessId { kBrowser, kRenderer };

struct CProcessMessage {
  QString name;
  QStringList arguments;
};

}  // namespace browser
