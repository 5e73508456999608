// Message boxes, from any thread. The text shows as plain text. On the GUI thread the box
// runs at once; from a worker it runs on the GUI thread while the worker waits (see
// ModalRequest.h), and a worker stopped meanwhile gets IDCANCEL and the box closes.
#pragma once
#include <QString>
#include <atomic>
#include <cstdint>

class QWidget;

namespace uikit {

// Buttons and icon, combined with '|'.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows `text` under `caption` (empty: no caption) over `owner` (may be null, and may be
// gone by the time a worker's box shows). The button pressed, or IDCANCEL when the box was
// closed otherwise or its worker was stopped through `cancel`.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, uint32_t type = MB_OK,
               const std::atomic<bool>* cancel = nullptr);

}  // namespace uikit
