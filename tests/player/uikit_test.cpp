/*
 * Exercises a widget kit on Qt: windows built from XML skin files, language tables for texts,
 * notifications, posted messages, timers, controls, modal boxes, dialogs and script-call text.
 * TestSkin writes the skin files into a scratch folder and makes it the resource manager's skin
 * root while it lives. Every test that builds a TestWindow creates a TestSkin first. TestWindow
 * overrides the kit's hooks to record notifications, messages and timer ticks, answer one text
 * lookup, optionally hold WM_CLOSE, and supply one custom control class. Tests drive widgets
 * directly or with synthetic events, then read those records.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <string>
#include <thread>

#include "player/uikit/Color.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/DateTimeText.h"
#include "player/uikit/Edit.h"
#include "player/uikit/FileDialog.h"
#include "player/uikit/FolderDialog.h"
#include "player/uikit/LayoutBuilder.h"
#include "player/uikit/List.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/ModalRequest.h"
#include "player/uikit/Progress.h"
#include "player/uikit/Shell.h"
#include "player/uikit/WebBrowser.h"
#include "player/uikit/Notify.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/XmlWindow.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/file_util.h"
#include "tests/player/url_recorder.h"
#include "tests/support/test_support.h"

namespace {

using uikit::CResourceManager;

// An ASSERT in a void helper returns only from the helper. A failed write marks the test failed,
// but the caller carries on.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(playertest::WriteFile(path, text));
}

// A skin folder on disk for one test, made the kit's skin root for its lifetime.
class TestSkin {
 public:
  TestSkin() : dir_("uikit-skin") {
    // Only hello, title and the combo's first item take text from a table, because they have
    // resourcetext. Plain keeps its literal text. Both buttons are named btnPL and differ only by
    // userdata. Gadget and Mystery are the classes handed to CreateControl.
    WriteText(dir_.File("win.xml"),
              "<Window size=\"400,300\" bkcolor=\"#202020\">"
              " <VerticalLayout>"
              "  <Label name=\"title\" text=\"titletext\" resourcetext=\"true\"/>"
              "  <Label name=\"hello\" text=\"100\" resourcetext=\"true\"/>"
              "  <Label name=\"plain\" text=\"fixed\"/>"
              "  <HorizontalLayout name=\"row\" childpadding=\"3\">"
              "   <Button name=\"btnPL\" userdata=\"1\" text=\"one\"/>"
              "   <Button name=\"btnPL\" userdata=\"4\" text=\"four\"/>"
              "   <Button name=\"hidden\" visible=\"false\"/>"
              "   <Option name=\"opt\" group=\"g\"/>"
              "  </HorizontalLayout>"
              "  <Combo name=\"combo\">"
              "   <ListLabelElement text=\"101\" resourcetext=\"true\" userdata=\"a\"/>"
              "   <ListLabelElement text=\"Fixed\" userdata=\"b\" selected=\"true\"/>"
              "  </Combo>"
              "  <Slider name=\"slider\" min=\"0\" max=\"1000\"/>"
              "  <Gadget name=\"custom\" special=\"7\"/>"
              "  <Mystery name=\"unknown\"/>"
              " </VerticalLayout>"
              " <Label name=\"floater\" float=\"true\" pos=\"10,20,110,60\" visible=\"false\"/>"
              "</Window>");
    WriteText(dir_.File("lan_a.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Language><Text id=\"100\">Hello</Text>"
              "<Text id=\"101\">Item A</Text></Language>");
    // Unlike lan_a, this table has no XML declaration. It adds a titletext row, which then
    // outranks the window's own QueryControlText answer.
    WriteText(dir_.File("lan_b.xml"),
              "<Language><Text id=\"100\">\xE4\xBD\xA0\xE5\xA5\xBD</Text><Text id=\"101\">B</Text>"
              "<Text id=\"titletext\">From table</Text></Language>");
    // The progress value of 150 lies above its maximum of 100, so the bar's clamping can be
    // checked. Only the first list has a header.
    WriteText(dir_.File("dlg.xml"),
              "<Window size=\"300,200\">"
              " <VerticalLayout>"
              "  <Edit name=\"pwd\" password=\"true\" maxchar=\"8\"/>"
              "  <Edit name=\"hour\" numberonly=\"true\" maxchar=\"2\"/>"
              "  <RichEdit name=\"notes\" maxchar=\"20\"/>"
              "  <Progress name=\"bar\" min=\"0\" max=\"100\" value=\"150\"/>"
              "  <CheckBox name=\"check\" text=\"100\" resourcetext=\"true\"/>"
              "  <Label name=\"driver\"/>"
              "  <List name=\"list\">"
              "   <ListHeader height=\"20\">"
              "    <ListHeaderItem width=\"40\"/>"
              "    <ListHeaderItem name=\"head\" text=\"101\" resourcetext=\"true\" width=\"80\"/>"
              "   </ListHeader>"
              "  </List>"
              "  <List name=\"plainlist\"/>"
              " </VerticalLayout>"
              "</Window>");
    // A fragment rather than a window: each BuildFromLayout call turns it into one list row.
    WriteText(dir_.File("row.xml"),
              "<ListContainerElement name=\"row\" height=\"24\">"
              " <CheckBox name=\"row_check\" width=\"40\"/>"
              " <Label name=\"row_label\" text=\"100\" resourcetext=\"true\"/>"
              "</ListContainerElement>");
    // VerticalLayout is never closed, so the XML is malformed and Create must fail.
    WriteText(dir_.File("broken.xml"), "<Window><VerticalLayout></Window>");
    // Well-formed, but the root is not Language, so LoadLanguage must refuse it.
    WriteText(dir_.File("notlang.xml"), "<Other><Text id=\"100\">x</Text></Other>");
    // The previous root is kept so the destructor can put it back.
    old_root_ = CResourceManager::Instance().SkinRoot();
    CResourceManager::Instance().SetSkinRoot(QString::fromStdString(dir_.path() + "/"));
  }
  ~TestSkin() { CResourceManager::Instance().SetSkinRoot(old_root_); }

 private:
  qortest::ScratchDir dir_;
  QString old_root_;
};

// A custom control for the layout's Gadget element. SetAttribute keeps only the "special"
// attribute as an integer and ignores every other name.
class Gadget : public uikit::CContainerUI, public uikit::IAttributeSink {
 public:
  void SetAttribute(const QString& name, const QString& value) override {
    if (name == "special") special = value.toInt();
  }
  int special = 0;
};

// A window that records what reaches it.
class TestWindow : public uikit::CXMLWnd {
 public:
  explicit TestWindow(const QString& layout) : uikit::CXMLWnd(layout) {}
  // Each entry joins the notification type, the sender's name and its user data with colons. Empty
  // parts stay empty, as in "windowinit::".
  QStringList notes;           // "type:name:userdata"
  std::vector<uint32_t> messages;
  // The WPARAM of each WM_TIMER, which is the id given to SetTimer.
  std::vector<WPARAM> timer_ids;
  // When true, WM_CLOSE is marked handled, which keeps the window open.
  bool hold_close = false;
  QStringList created;

  // Answers only "titletext" and returns an empty string for any other id. With no table row for
  // it, the title label therefore shows "From window".
  QString QueryControlText(const QString& id) const override {
    return id == "titletext" ? QStringLiteral("From window") : QString();
  }

 protected:
  void Notify(uikit::TNotifyUI& msg) override {
    notes << msg.type + ":" + uikit::ControlName(msg.sender) + ":" + uikit::UserData(msg.sender);
  }
  // Timer ticks go to timer_ids and every other message goes to messages. handled is set only for
  // WM_CLOSE while hold_close is true, so other messages continue to the kit's own handling.
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM w, LPARAM, bool& handled) override {
    if (message == uikit::WM_TIMER) {
      timer_ids.push_back(w);
    } else {
      messages.push_back(message);
    }
    handled = message == uikit::WM_CLOSE && hold_close;
    return 0;
  }
  // Returns nullptr for any class but Gadget. The layout test expects such a control still to get
  // a place and be findable by name.
  QWidget* CreateControl(const QString& cls) override {
    created << cls;
    return cls == "Gadget" ? new Gadget() : nullptr;
  }
};

TEST(UiKitColor, HexColoursWithoutAlphaAreOpaque) {
  struct {
    const char* text;
    bool ok;
    uint32_t argb;
  } cases[] = {
      {"#FF005088", true, 0xFF005088u}, {"#80112233", true, 0x80112233u}, {"#FFFFFF", true, 0xFFFFFFFFu},
      {"0xFFFFFF", true, 0xFFFFFFFFu},  {"#000000", true, 0xFF000000u},   {"0x00FFFFFF", true, 0x00FFFFFFu},
      {"#abc", true, 0xFF000ABCu},      {"", false, 0},                   {"#", false, 0},
      {"#GG0000", false, 0},            {"#123456789", false, 0},         {"red", false, 0},
  };
  // argb starts at a marker value, so a failed parse can be shown to leave the output alone. Eight
  // hex digits keep their alpha, so 0x00FFFFFF stays transparent. Fewer digits get an opaque
  // alpha, so "#abc" becomes 0xFF000ABC. Nine digits, non-hex characters and colour names fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t argb = 0x12345678u;
    EXPECT_EQ(uikit::ParseColor(c.text, &argb), c.ok);
    EXPECT_EQ(argb, c.ok ? c.argb : 0x12345678u);
  }
}

TEST(UiKitLayout, BuildsNamedControlsWithTheirData) {
  TestSkin skin;
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QStringLiteral("Test")));
  EXPECT_EQ(w.windowTitle(), "Test");
  EXPECT_EQ(w.size(), QSize(400, 300));
  // FindControls returns every control with that name in document order, so index 1 is the button
  // whose userdata is 4.
  EXPECT_EQ(w.FindControls("btnPL").size(), 2);
  EXPECT_EQ(uikit::UserData(w.FindControls("btnPL")[1]), "4");
  EXPECT_EQ(uikit::ControlText(w.FindControl("plain")), "fixed");
  // visible="false" hides the control, but it is still built and found.
  EXPECT_NE(w.FindControl<QAbstractButton>("hidden"), nullptr);
  EXPECT_TRUE(w.FindControl("hidden")->isHidden());
  // pos is left, top, right, bottom, so 10,20,110,60 gives a rectangle 100 wide and 40 high.
  EXPECT_EQ(w.FindControl("floater")->geometry(), QRect(10, 20, 100, 40));
  EXPECT_EQ(w.FindControl<uikit::CSliderUI>("slider")->maximum(), 1000);
  auto* gadget = w.FindControl<Gadget>("custom");
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->special, 7);
  // Unknown classes are asked of the window and, unanswered, hold an empty place.
  EXPECT_EQ(w.created, QStringList({"Gadget", "Mystery"}));
  EXPECT_NE(w.FindControl("unknown"), nullptr);
  // An empty name matches nothing, although the VerticalLayout has no name.
  EXPECT_EQ(w.FindControl(""), nullptr);
  uikit::SetTag(w.FindControl("row"), 42);
  EXPECT_EQ(uikit::Tag(w.FindControl("row")), 42);

  // A malformed layout and a missing file both make Create return false.
  TestWindow broken(QStringLiteral("broken.xml"));
  EXPECT_FALSE(broken.Create(nullptr, QString()));
  TestWindow missing(QStringLiteral("missing.xml"));
  EXPECT_FALSE(missing.Create(nullptr, QString()));
}

TEST(UiKitLanguage, ALanguageChangeReloadsEveryText) {
  TestSkin skin;
  CResourceManager& res = CResourceManager::Instance();
  ASSERT_TRUE(res.LoadLanguage("lan_a.xml"));
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  TestWindow other(QStringLiteral("win.xml"));
  ASSERT_TRUE(other.Create(nullptr, QString()));
  auto* combo = w.FindControl<uikit::CComboUI>("combo");
  EXPECT_EQ(uikit::ControlText(w.FindControl("hello")), "Hello");
  EXPECT_EQ(uikit::ControlText(w.FindControl("title")), "From window");  // no row: the window's text
  EXPECT_EQ(combo->itemText(0), "Item A");
  EXPECT_EQ(combo->itemText(1), "Fixed");
  EXPECT_EQ(combo->SelectedUserData(), "b");

  // ReloadText pushes the new table into every created window, both w and other.
  ASSERT_TRUE(res.LoadLanguage("lan_b.xml"));
  res.ReloadText();
  EXPECT_EQ(uikit::ControlText(w.FindControl("hello")), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD"));
  EXPECT_EQ(uikit::ControlText(other.FindControl("hello")), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD"));
  // Once the table has a titletext row, the table wins over QueryControlText.
  EXPECT_EQ(uikit::ControlText(w.FindControl("title")), "From table");
  EXPECT_EQ(combo->itemText(0), "B");
  // plain has no resourcetext flag, so a language change leaves it as it is.
  EXPECT_EQ(uikit::ControlText(w.FindControl("plain")), "fixed");
  EXPECT_EQ(res.Text("101"), "B");

  // A missing or foreign table leaves the texts as they are.
  EXPECT_FALSE(res.LoadLanguage("lan_missing.xml"));
  EXPECT_FALSE(res.LoadLanguage("notlang.xml"));
  EXPECT_EQ(res.Text("101"), "B");
  bool found = true;
  // The found flag separates a missing id from a row whose text is empty.
  EXPECT_EQ(res.Text("99999", &found), "");
  EXPECT_FALSE(found);
}

TEST(UiKitNotify, ControlsReportUserActionsOnly) {
  TestSkin skin;
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  qobject_cast<QAbstractButton*>(w.FindControls("btnPL")[0])->click();
  qobject_cast<QAbstractButton*>(w.FindControls("btnPL")[1])->click();
  EXPECT_EQ(w.notes, QStringList({"click:btnPL:1", "click:btnPL:4"}));
  w.notes.clear();

  // Values set by code report nothing; the user's moves do.
  auto* slider = w.FindControl<uikit::CSliderUI>("slider");
  // Setting the value or the maximum from code is silent, and the maximum is now 2000.
  slider->SetValue(500);
  slider->SetMaxValue(2000);
  EXPECT_TRUE(w.notes.isEmpty());
  // triggerAction stands in for a user move, which reports valuechanged with empty user data.
  slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(w.notes, QStringList({"valuechanged:slider:"}));
  w.notes.clear();
  // A click beside the thumb puts it at the clicked point, reported once.
  slider->resize(400, 20);
  slider->SetValue(0);
  // At x 300 of a 400-pixel slider with range 0 to 2000, the point maps to about 1500. The
  // tolerance allows for the thumb and margins.
  const QPoint at(300, 10);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), slider->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), slider->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(slider, &press);
  // The press alone reports nothing; the jump and its single notice come with the release.
  EXPECT_TRUE(w.notes.isEmpty());
  QApplication::sendEvent(slider, &release);
  EXPECT_NEAR(slider->value(), 1500, 40);
  EXPECT_EQ(w.notes, QStringList({"valuechanged:slider:"}));
  w.notes.clear();

  auto* combo = w.FindControl<uikit::CComboUI>("combo");
  // Changing the index from code is silent. Emitting activated stands for the user's choice.
  combo->setCurrentIndex(0);
  EXPECT_TRUE(w.notes.isEmpty());
  emit combo->activated(1);
  EXPECT_EQ(w.notes, QStringList({"itemselect:combo:"}));
  w.notes.clear();

  auto* option = w.FindControl<uikit::COptionUI>("opt");
  option->Selected(true);
  EXPECT_TRUE(w.notes.isEmpty());
  // A user click reports selectchanged first, then click.
  option->click();
  EXPECT_EQ(w.notes, QStringList({"selectchanged:opt:", "click:opt:"}));
  w.notes.clear();

  // The first showing sends "windowinit" once.
  w.show();
  ASSERT_TRUE(qttest::WaitFor([&] { return !w.notes.isEmpty(); }));
  w.hide();
  w.show();
  // Letting queued events run first means a second windowinit would already be in notes if one had
  // been posted.
  ASSERT_TRUE(qttest::WaitForPostedEvents());  // a second notice would be queued by now
  EXPECT_EQ(w.notes, QStringList({"windowinit::"}));
}

TEST(UiKitNotify, MapRoutesByTypeAndName) {
  uikit::CNotifyMap map;
  QStringList hits;
  map.Add("click", "btn_ok", [&](uikit::TNotifyUI&) { hits << "ok"; });
  map.Add("click", "", [&](uikit::TNotifyUI&) { hits << "any click"; });
  map.Add("itemselect", "", [&](uikit::TNotifyUI&) { hits << "select"; });
  QWidget ok, other;
  ok.setObjectName("BTN_OK");
  other.setObjectName("x");
  // The name registered as "btn_ok" matches "BTN_OK", so names compare without case. The
  // empty-name entry catches other clicks, but a click on ok runs only the named handler. A type
  // with no entry makes Dispatch return false.
  uikit::TNotifyUI a{"click", &ok}, b{"click", &other}, c{"itemselect", &other}, d{"predropdown", &other};
  EXPECT_TRUE(map.Dispatch(a));
  EXPECT_TRUE(map.Dispatch(b));
  EXPECT_TRUE(map.Dispatch(c));
  EXPECT_FALSE(map.Dispatch(d));
  EXPECT_EQ(hits, QStringList({"ok", "any click", "select"}));
}

TEST(UiKitMessages, PostedMessagesArriveInOrderFromAnyThread) {
  TestSkin skin;
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  std::thread poster([&] {
    // All hundred messages are posted from a worker. They must arrive on the window in posting
    // order.
    for (uint32_t m = 5000; m < 5100; ++m) uikit::PostMessage(&w, m, 0, 0);
  });
  poster.join();
  ASSERT_TRUE(qttest::WaitFor([&] { return w.messages.size() == 100; }));
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(w.messages[i], 5000 + i);
}

TEST(UiKitTimers, SameIdReplacesTheTimer) {
  TestSkin skin;
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  w.SetTimer(7, 10000);
  // Reusing id 7 replaces the 10-second timer, so ticks arriving soon show the 5 ms period took
  // effect.
  w.SetTimer(7, 5);  // replaces the 10 s timer
  ASSERT_TRUE(qttest::WaitFor([&] { return w.timer_ids.size() >= 3; }));
  for (WPARAM id : w.timer_ids) EXPECT_EQ(id, 7u);
  w.KillTimer(7);
  EXPECT_FALSE(w.HasTimer(7));
  w.timer_ids.clear();
  // Another timer of the same period ticks three times; the killed one never.
  w.SetTimer(9, 5);
  ASSERT_TRUE(qttest::WaitFor([&] { return std::count(w.timer_ids.begin(), w.timer_ids.end(), 9u) >= 3; }));
  w.KillTimer(9);
  // No tick with id 7 arrived during the whole wait for id 9, so killing it held.
  EXPECT_EQ(std::count(w.timer_ids.begin(), w.timer_ids.end(), 7u), 0);
  w.timer_ids.clear();

  // Set from another thread, the timer still runs on the window's thread.
  std::thread t([&] { w.SetTimer(8, 5); });
  t.join();
  ASSERT_TRUE(qttest::WaitFor([&] { return !w.timer_ids.empty(); }));
  // The tick still reaches HandleCustomMessage with the id set on the worker.
  EXPECT_EQ(w.timer_ids[0], 8u);
  w.KillTimer(8);
}

TEST(UiKitMessages, CloseGoesThroughTheWindowsHandler) {
  TestSkin skin;
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  bool closed = false;
  QObject::connect(&w, &uikit::CXMLWnd::Closed, [&] { closed = true; });
  w.show();
  w.hold_close = true;
  w.close();  // from the window system: becomes WM_CLOSE, which the window holds
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  // While WM_CLOSE is held, Closed is not emitted and the window stays shown.
  EXPECT_FALSE(closed);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.messages.back(), uikit::WM_CLOSE);
  w.hold_close = false;
  // Posted without the hold, WM_CLOSE closes the window and emits Closed later, so the test waits
  // for it.
  uikit::PostMessage(&w, uikit::WM_CLOSE, 0, 0);
  ASSERT_TRUE(qttest::WaitFor([&] { return closed; }));
  EXPECT_FALSE(w.isVisible());
}

}  // namespace

namespace {

// In the test programs a widget touched from another thread ends the program: through the
// kit's own operations, and through any event sent to a widget.
TEST(UiKitGuiThreadDeathTest, AWidgetTouchedOffTheGuiThreadFailsTheTestProgram) {
  // The threadsafe style runs each death test in a fresh run of the program instead of a plain
  // fork. This matters because the statements start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestSkin skin;
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  // The first kit call on the worker, FindControl, is the one the program dies on.
  EXPECT_DEATH(
      {
        std::thread t([&] { uikit::SetControlText(w.FindControl("plain"), "x"); });
        t.join();
      },
      "off the GUI thread: FindControl");
  // The widget is fetched on the GUI thread, so only the sendEvent inside the worker breaks the
  // rule.
  QWidget* label = w.FindControl("plain");
  EXPECT_DEATH(
      {
        std::thread t([&] {
          QEvent e(QEvent::User);
          QCoreApplication::sendEvent(label, &e);
        });
        t.join();
      },
      "off the GUI thread: an event sent to a widget");
  // Posting from another thread is the way: it reaches the window on its own thread.
  std::thread poster([&] { uikit::PostMessage(&w, 5001, 0, 0); });
  poster.join();
  ASSERT_TRUE(qttest::WaitFor([&] { return !w.messages.empty(); }));
}

}  // namespace

namespace {

// Sends only key presses, with key code 0 and the character as the event text, and no releases.
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

// A left-button press at the widget's centre, with no release.
void Press(QWidget* w) {
  const QPointF at(w->rect().center());
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// A key press with the given key code and no text.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

TEST(UiKitControls, EditsProgressCheckBoxAndCombosAddedByCode) {
  TestSkin skin;
  // With table lan_a loaded, the check box's resource text 100 resolves.
  ASSERT_TRUE(CResourceManager::Instance().LoadLanguage("lan_a.xml"));
  TestWindow w(QStringLiteral("dlg.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));

  // A password edit shows dots, takes at most its maximum and reports what is typed.
  auto* pwd = w.FindControl<uikit::CEditUI>("pwd");
  ASSERT_NE(pwd, nullptr);
  EXPECT_TRUE(pwd->IsPasswordMode());
  Type(pwd, "secret-word");
  // maxchar 8 keeps the first 8 of the 11 typed characters.
  EXPECT_EQ(pwd->text(), "secret-w");
  EXPECT_FALSE(pwd->displayText().contains("secret"));
  // Each typed character reports textchanged, so the check is contains rather than equality.
  EXPECT_TRUE(w.notes.contains("textchanged:pwd:"));
  w.notes.clear();
  Key(pwd, Qt::Key_Return);
  EXPECT_EQ(w.notes, QStringList({"return:pwd:"}));
  w.notes.clear();
  // Text set through the kit is returned as set and reports nothing.
  uikit::SetControlText(pwd, "by code");
  EXPECT_EQ(uikit::ControlText(pwd), "by code");
  EXPECT_TRUE(w.notes.isEmpty());

  // A number-only edit takes digits only.
  auto* hour = w.FindControl<uikit::CEditUI>("hour");
  Type(hour, "1a2b3");
  // Letters are dropped. The final 3 is refused because maxchar 2 is already reached by "12".
  EXPECT_EQ(hour->text(), "12");
  w.notes.clear();

  // Rich edit: lines as typed, cut to the line length asked and to its maximum.
  auto* notes = w.FindControl<uikit::CRichEditUI>("notes");
  // The trailing newline makes an empty third line. An index past the last line also yields an
  // empty text, and the second argument caps the length, so 5 gives "first".
  uikit::SetControlText(notes, "first line\nsecond\n");
  EXPECT_EQ(notes->GetLineCount(), 3);
  EXPECT_EQ(notes->GetLine(0, 5), "first");
  EXPECT_EQ(notes->GetLine(1, 255), "second");
  EXPECT_EQ(notes->GetLine(2, 255), "");
  EXPECT_EQ(notes->GetLine(3, 255), "");
  // The 30 characters are cut to the maxchar of 20.
  uikit::SetControlText(notes, QString(30, 'x'));
  EXPECT_EQ(uikit::ControlText(notes).size(), 20);

  // The bar holds values at the ends of its range.
  auto* bar = w.FindControl<uikit::CProgressUI>("bar");
  // The layout's 150 was clamped to the maximum of 100, and -5 is clamped to the minimum of 0.
  EXPECT_EQ(bar->GetValue(), 100);
  bar->SetValue(-5);
  EXPECT_EQ(bar->GetValue(), 0);
  bar->SetValue(42);
  EXPECT_EQ(bar->GetValue(), 42);

  // A check box reports a change made by code only when asked to, and only a change.
  auto* check = w.FindControl<uikit::CCheckBoxUI>("check");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->text(), "Hello");
  // Without the second argument a change is silent. With true it reports only a real change, so
  // the repeated false call adds nothing.
  check->Selected(true);
  EXPECT_TRUE(w.notes.isEmpty());
  check->Selected(false, true);
  check->Selected(false, true);
  EXPECT_EQ(w.notes, QStringList({"selectchanged:check:"}));
  EXPECT_FALSE(check->IsSelected());
  w.notes.clear();

  // Items added by code keep their tags and heights.
  auto* combo = new uikit::CComboUI(&w);
  // The sink takes the place of reporting to the window and records only the type.
  combo->SetNotifySink([&](const char* type, QWidget*) { w.notes << type; });
  // AddItem returns the new index. The third argument becomes the item's tag and the fourth its
  // height, seen through SizeHintRole.
  EXPECT_EQ(combo->AddItem("1", "", 0, 30), 0);
  EXPECT_EQ(combo->AddItem("3", "", 2, 30), 1);
  EXPECT_EQ(combo->ItemTag(1), 2);
  EXPECT_EQ(combo->itemData(0, Qt::SizeHintRole).toSize().height(), 30);
  combo->SelectItem(1);
  EXPECT_TRUE(w.notes.isEmpty());
  combo->SelectItem(0, true);
  EXPECT_EQ(w.notes, QStringList({"itemselect"}));
  combo->RemoveAll();
  EXPECT_EQ(combo->count(), 0);
  // Once the combo is empty, the current selection is -1.
  EXPECT_EQ(combo->GetCurSel(), -1);
}

TEST(UiKitControls, ListRowsFromAFragmentAndATextSetByIdFollowTheLanguage) {
  TestSkin skin;
  CResourceManager& res = CResourceManager::Instance();
  ASSERT_TRUE(res.LoadLanguage("lan_a.xml"));
  TestWindow w(QStringLiteral("dlg.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  auto* list = w.FindControl<uikit::CListUI>("list");
  ASSERT_NE(list, nullptr);
  // The list with a ListHeader shows it with both items. The list without one keeps its header
  // hidden.
  EXPECT_FALSE(list->Header()->isHidden());
  EXPECT_EQ(list->Header()->layout()->count(), 2);
  EXPECT_EQ(uikit::ControlText(w.FindControl("head")), "Item A");
  EXPECT_TRUE(w.FindControl<uikit::CListUI>("plainlist")->Header()->isHidden());

  for (int i = 0; i < 3; ++i) {
    // Each call parses the fragment into a new row in the list body and returns it. Rows get user
    // data 1 to 3 in order.
    QWidget* row = w.BuildFromLayout("row.xml", list->Body());
    ASSERT_NE(row, nullptr);
    uikit::SetUserData(row, QString::number(i + 1));
  }
  // A missing fragment gives nullptr, and the count below shows no row was added.
  EXPECT_EQ(w.BuildFromLayout("missing.xml", list->Body()), nullptr);
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(uikit::UserData(list->GetItemAt(2)), "3");
  EXPECT_EQ(list->GetItemIndex(list->GetItemAt(1)), 1);
  EXPECT_EQ(list->GetItemAt(3), nullptr);
  auto* label = list->GetItemAt(0)->findChild<QLabel*>("row_label");
  EXPECT_EQ(label->text(), "Hello");
  // Pressing a row reports itemclick with the row's name and its user data, here "2".
  Press(list->GetItemAt(1));
  EXPECT_EQ(w.notes, QStringList({"itemclick:row:2"}));
  w.notes.clear();
  // A row's check box reports to the window like any control.
  list->GetItemAt(0)->findChild<uikit::CCheckBoxUI*>("row_check")->click();
  EXPECT_EQ(w.notes.first(), "selectchanged:row_check:");

  // Texts set by id from code: a fixed tail stays, the row's text follows the language.
  uikit::SetResourceText(w.FindControl("driver"), "100", ": Ann <b>");
  EXPECT_EQ(uikit::ControlText(w.FindControl("driver")), "Hello: Ann <b>");
  EXPECT_EQ(w.FindControl<QLabel>("driver")->textFormat(), Qt::PlainText);
  ASSERT_TRUE(res.LoadLanguage("lan_b.xml"));
  res.ReloadText();
  // After the reload, the same tail follows the new text. The fragment row's label also follows
  // the table.
  EXPECT_EQ(uikit::ControlText(w.FindControl("driver")), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD: Ann <b>"));
  EXPECT_EQ(label->text(), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD"));

  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(UiKitModal, ShowModalAnswersTheCloseResultAndCancelOtherwise) {
  TestSkin skin;
  struct Case {
    const char* how;
    int expected;
  };
  // Close(n) makes ShowModal return n. Escape and a close from the window system both return 0.
  // Enter does not close, so a second timer closes with -1.
  const Case cases[] = {{"close 1", 1}, {"close 7", 7}, {"escape", 0}, {"window system", 0}, {"enter", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TestWindow w(QStringLiteral("dlg.xml"));
    ASSERT_TRUE(w.Create(nullptr, QString()));
    const std::string how = c.how;
    // The single-shot is set before ShowModal, so it fires inside the modal loop.
    QTimer::singleShot(20, [&] {
      if (how == "close 1") w.Close(1);
      if (how == "close 7") w.Close(7);
      if (how == "escape") Key(&w, Qt::Key_Escape);
      if (how == "window system") w.close();
      if (how == "enter") {
        Key(&w, Qt::Key_Return);  // the kit leaves Enter to the window: still open
        QTimer::singleShot(20, [&] { w.Close(-1); });
      }
    });
    EXPECT_EQ(w.ShowModal(), c.expected);
    EXPECT_FALSE(w.isVisible());
  }
}

// A box asked for by a worker shows on the GUI thread; a worker stopped meanwhile gets
// Cancel at once and its box goes, as do all boxes when the program shuts down.
TEST(UiKitModal, WorkersGetAnswersOrCancelWithoutDeadlock) {
  {
    // Inside this scope the box's answer is IDOK. The catcher keeps its text and title, markup
    // left as given.
    qttest::ModalCatcher catcher;
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = uikit::MessageBox(nullptr, "<b>plain</b>", "Tips"); });
    // The GUI thread waits here instead of joining. The box has to run on this thread before the
    // worker's call can return.
    ASSERT_TRUE(qttest::WaitFor([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), uikit::IDOK);
    EXPECT_EQ(catcher.texts(), QStringList({"<b>plain</b>"}));
    EXPECT_EQ(catcher.titles(), QStringList({"Tips"}));
  }
  // Stopped through its flag while the box shows: the owner can join it from the GUI thread.
  // (The box runs its own loop on this thread, so timers look for it.)
  auto when_a_box_shows = [](std::function<void()> then) {
    // Polls every 10 ms for an active modal QMessageBox. On the first hit the timer stops, deletes
    // itself and runs then once.
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, then] {
      if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
      timer->stop();
      timer->deleteLater();
      then();
    });
    timer->start();
  };
  std::atomic<bool> stop{false};
  std::atomic<int> answer{-1};
  when_a_box_shows([&] { stop = true; });
  // Once the stop flag is set, the waiting worker gets IDCANCEL and its box closes.
  std::thread worker([&] { answer = uikit::MessageBox(nullptr, "Yes or no?", "", uikit::MB_YESNO, &stop); });
  ASSERT_TRUE(qttest::WaitFor([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), uikit::IDCANCEL);
  ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));

  // Shutting down: every waiting worker is answered Cancel, boxes shown or not yet shown.
  std::atomic<int> a{-1}, b{-1};
  // Cancelling once a box shows answers both workers, whether or not their box was shown yet.
  // RunModal returns its fallback of -2 instead of Cancel.
  when_a_box_shows([] { uikit::CancelModalRequests(); });
  std::thread w1([&] { a = uikit::RunModal([] { return uikit::MessageBox(nullptr, "one", ""); }, -2); });
  std::thread w2([&] { b = uikit::MessageBox(nullptr, "two", ""); });
  ASSERT_TRUE(qttest::WaitFor([&] { return a.load() != -1 && b.load() != -1; }));
  w1.join();
  w2.join();
  EXPECT_EQ(a.load(), -2);
  EXPECT_EQ(b.load(), uikit::IDCANCEL);
  // The shows asked for meanwhile have run (or been dropped), and their boxes closed.
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
}

TEST(UiKitDialogs, FileFiltersFolderStatusAndDateTimeText) {
  // The system's filter pairs as Qt's name filters: "*.*" lists every file.
  EXPECT_EQ(uikit::QtNameFilter({"All Files(*.*)", "*.*"}), "All Files(*.*) (*)");
  // The comma list in the description is kept. The patterns are split on semicolons, empty entries
  // dropped, and the rest joined with spaces.
  EXPECT_EQ(uikit::QtNameFilter({"Movie Files(*.rmvb,*.mpeg,etc)", "*.rm;*.rmvb;;*.mp4;"}),
            "Movie Files(*.rmvb,*.mpeg,etc) (*.rm *.rmvb *.mp4)");
  // An empty pattern list becomes "*".
  EXPECT_EQ(uikit::QtNameFilter({"Nothing", ""}), "Nothing (*)");

  qortest::ScratchDir dir("uikit-dialogs");
  ASSERT_TRUE(playertest::WriteFile(dir.File("README"), "x"));
  QStringList filters_seen;
  // The answer picks README, and the callback reads the name filters the open dialog was given.
  qttest::FileDialogAnswer answer(QString::fromStdString(dir.File("README")),
                                  [&](QFileDialog* d) { filters_seen = d->nameFilters(); });
  const QString picked = uikit::CFileDialog::OpenFile(
      nullptr, {{"All Files(*.*)", "*.*"}, {"Movie Files(*.mp4)", "*.mp4;"}}, 0, QString::fromStdString(dir.path()));
  EXPECT_EQ(picked, QString::fromStdString(dir.File("README")));
  EXPECT_EQ(filters_seen.size(), 2);

  // The folder dialog's status line shows the folder selected.
  ASSERT_EQ(QDir().mkpath(QString::fromStdString(dir.File("sub folder"))), true);
  QString status;
  // On BFFM_INITIALIZED the callback selects the start folder. Every message then goes to
  // FolderStatusCallBack, which fills the dialog's status label.
  auto callback = [](uikit::CFolderDialog* d, uint32_t message, const QString& data, void* user) -> int32_t {
    if (message == uikit::BFFM_INITIALIZED) d->SetSelection(*static_cast<QString*>(user));
    return uikit::FolderStatusCallBack(d, message, data, nullptr);
  };
  QString start = QString::fromStdString(dir.File("sub folder"));
  qttest::FileDialogAnswer folder_answer(start, [&](QFileDialog* d) {
    if (auto* label = d->findChild<QLabel*>("folderStatus")) status = label->text();
  });
  // The chosen folder is returned with a trailing slash.
  EXPECT_EQ(uikit::CFolderDialog::Browse(nullptr, "10101", QString::fromStdString(dir.path()), callback, &start),
            start + "/");
  EXPECT_EQ(status, start);

  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 6;
  t.wDay = 1;
  t.wHour = 8;
  t.wMinute = 5;
  t.wSecond = 9;
  // Fields are written with dashes, a space and colons, and every part below the year is
  // zero-padded to two digits.
  EXPECT_EQ(uikit::FormatDateTimeText(&t), "2024-06-01 08:05:09");
  // With no time given, a 19-character text still comes back.
  EXPECT_EQ(uikit::FormatDateTimeText(nullptr).size(), 19);
}


TEST(UiKitDialogs, OpenFolderHandsTheDesktopAFileAddressNotACommand) {
  playertest::FileUrlRecorder recorder;
  // An empty path returns false, and nothing reaches the recorder.
  EXPECT_FALSE(uikit::OpenFolder(QString()));
  // Spaces, a semicolon and non-ASCII letters must arrive as one local file address whose path
  // round-trips unchanged.
  EXPECT_TRUE(uikit::OpenFolder(QString::fromUtf8("/tmp/a b; rm -rf x/Кадры/")));
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_TRUE(recorder.urls[0].isLocalFile());
  EXPECT_EQ(recorder.urls[0].toLocalFile(), QString::fromUtf8("/tmp/a b; rm -rf x/Кадры/"));
}

TEST(UiKitWeb, ScriptCallsQuoteTextsAndWriteNumbersWithAPoint) {
  // The locale is saved and restored at the end. Under de_DE the C library writes decimals with a
  // comma, so the check shows Number still writes a point.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
  using uikit::ScriptArg;
  // Double quotes and backslashes get a backslash, a newline becomes \n, and a single quote stays.
  // Number writes six decimals and Integer writes plain digits.
  EXPECT_EQ(uikit::ScriptCall("CreateOrUpdate", {ScriptArg::Text("a\"b\\c'\n"), ScriptArg::Number(22.553338, 6),
                                                 ScriptArg::Integer(270)}),
            "CreateOrUpdate(\"a\\\"b\\\\c'\\n\",22.553338,270)");
  EXPECT_EQ(uikit::ScriptCall("Initialize", {ScriptArg::Text("GMap")}), "Initialize(\"GMap\")");
  EXPECT_EQ(uikit::ScriptCall("f", {}), "f()");
  // A name that is empty, holds punctuation or a space, starts with a digit, or has parentheses
  // gives an empty call.
  for (const char* bad : {"", "alert(1);f", "a b", "1f", "f()"}) EXPECT_EQ(uikit::ScriptCall(bad, {}), "") << bad;
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace

