#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <atomic>
#include <thread>

#include "player/uikit/Color.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/LayoutBuilder.h"
#include "player/uikit/Notify.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/XmlWindow.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/file_util.h"
#include "tests/support/test_support.h"

namespace {

using uikit::CResourceManager;

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(playertest::WriteFile(path, text));
}

// A skin folder on disk for one test, made the kit's skin root for its lifetime.
class TestSkin {
 public:
  TestSkin() : dir_("uikit-skin") {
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
    WriteText(dir_.File("lan_b.xml"),
              "<Language><Text id=\"100\">\xE4\xBD\xA0\xE5\xA5\xBD</Text><Text id=\"101\">B</Text>"
              "<Text id=\"titletext\">From table</Text></Language>");
    WriteText(dir_.File("broken.xml"), "<Window><VerticalLayout></Window>");
    WriteText(dir_.File("notlang.xml"), "<Other><Text id=\"100\">x</Text></Other>");
    old_root_ = CResourceManager::Instance().SkinRoot();
    CResourceManager::Instance().SetSkinRoot(QString::fromStdString(dir_.path() + "/"));
  }
  ~TestSkin() { CResourceManager::Instance().SetSkinRoot(old_root_); }

 private:
  qortest::ScratchDir dir_;
  QString old_root_;
};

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
  QStringList notes;           // "type:name:userdata"
  std::vector<uint32_t> messages;
  std::vector<WPARAM> timer_ids;
  bool hold_close = false;
  QStringList created;

  QString QueryControlText(const QString& id) const override {
    return id == "titletext" ? QStringLiteral("From window") : QString();
  }

 protected:
  void Notify(uikit::TNotifyUI& msg) override {
    notes << msg.type + ":" + uikit::ControlName(msg.sender) + ":" + uikit::UserData(msg.sender);
  }
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM w, LPARAM, bool& handled) override {
    if (message == uikit::WM_TIMER) {
      timer_ids.push_back(w);
    } else {
      messages.push_back(message);
    }
    handled = message == uikit::WM_CLOSE && hold_close;
    return 0;
  }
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
  EXPECT_EQ(w.FindControls("btnPL").size(), 2);
  EXPECT_EQ(uikit::UserData(w.FindControls("btnPL")[1]), "4");
  EXPECT_EQ(uikit::ControlText(w.FindControl("plain")), "fixed");
  EXPECT_NE(w.FindControl<QAbstractButton>("hidden"), nullptr);
  EXPECT_TRUE(w.FindControl("hidden")->isHidden());
  EXPECT_EQ(w.FindControl("floater")->geometry(), QRect(10, 20, 100, 40));
  EXPECT_EQ(w.FindControl<uikit::CSliderUI>("slider")->maximum(), 1000);
  auto* gadget = w.FindControl<Gadget>("custom");
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->special, 7);
  // Unknown classes are asked of the window and, unanswered, hold an empty place.
  EXPECT_EQ(w.created, QStringList({"Gadget", "Mystery"}));
  EXPECT_NE(w.FindControl("unknown"), nullptr);
  EXPECT_EQ(w.FindControl(""), nullptr);
  uikit::SetTag(w.FindControl("row"), 42);
  EXPECT_EQ(uikit::Tag(w.FindControl("row")), 42);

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

  ASSERT_TRUE(res.LoadLanguage("lan_b.xml"));
  res.ReloadText();
  EXPECT_EQ(uikit::ControlText(w.FindControl("hello")), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD"));
  EXPECT_EQ(uikit::ControlText(other.FindControl("hello")), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD"));
  EXPECT_EQ(uikit::ControlText(w.FindControl("title")), "From table");
  EXPECT_EQ(combo->itemText(0), "B");
  EXPECT_EQ(uikit::ControlText(w.FindControl("plain")), "fixed");
  EXPECT_EQ(res.Text("101"), "B");

  // A missing or foreign table leaves the texts as they are.
  EXPECT_FALSE(res.LoadLanguage("lan_missing.xml"));
  EXPECT_FALSE(res.LoadLanguage("notlang.xml"));
  EXPECT_EQ(res.Text("101"), "B");
  bool found = true;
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
  slider->SetValue(500);
  slider->SetMaxValue(2000);
  EXPECT_TRUE(w.notes.isEmpty());
  slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(w.notes, QStringList({"valuechanged:slider:"}));
  w.notes.clear();
  // A click beside the thumb puts it at the clicked point, reported once.
  slider->resize(400, 20);
  slider->SetValue(0);
  const QPoint at(300, 10);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), slider->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), slider->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(slider, &press);
  EXPECT_TRUE(w.notes.isEmpty());
  QApplication::sendEvent(slider, &release);
  EXPECT_NEAR(slider->value(), 1500, 40);
  EXPECT_EQ(w.notes, QStringList({"valuechanged:slider:"}));
  w.notes.clear();

  auto* combo = w.FindControl<uikit::CComboUI>("combo");
  combo->setCurrentIndex(0);
  EXPECT_TRUE(w.notes.isEmpty());
  emit combo->activated(1);
  EXPECT_EQ(w.notes, QStringList({"itemselect:combo:"}));
  w.notes.clear();

  auto* option = w.FindControl<uikit::COptionUI>("opt");
  option->Selected(true);
  EXPECT_TRUE(w.notes.isEmpty());
  option->click();
  EXPECT_EQ(w.notes, QStringList({"selectchanged:opt:", "click:opt:"}));
  w.notes.clear();

  // The first showing sends "windowinit" once.
  w.show();
  ASSERT_TRUE(qttest::WaitFor([&] { return !w.notes.isEmpty(); }));
  w.hide();
  w.show();
  qttest::Spin(30);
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
  w.SetTimer(7, 5);  // replaces the 10 s timer
  ASSERT_TRUE(qttest::WaitFor([&] { return w.timer_ids.size() >= 3; }));
  for (WPARAM id : w.timer_ids) EXPECT_EQ(id, 7u);
  w.KillTimer(7);
  EXPECT_FALSE(w.HasTimer(7));
  w.timer_ids.clear();
  qttest::Spin(40);
  EXPECT_TRUE(w.timer_ids.empty());

  // Set from another thread, the timer still runs on the window's thread.
  std::thread t([&] { w.SetTimer(8, 5); });
  t.join();
  ASSERT_TRUE(qttest::WaitFor([&] { return !w.timer_ids.empty(); }));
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
  qttest::Spin(20);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.messages.back(), uikit::WM_CLOSE);
  w.hold_close = false;
  uikit::PostMessage(&w, uikit::WM_CLOSE, 0, 0);
  ASSERT_TRUE(qttest::WaitFor([&] { return closed; }));
  EXPECT_FALSE(w.isVisible());
}

}  // namespace

namespace {

// In the test programs a widget touched from another thread ends the program: through the
// kit's own operations, and through any event sent to a widget.
TEST(UiKitGuiThreadDeathTest, AWidgetTouchedOffTheGuiThreadFailsTheTestProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestSkin skin;
  TestWindow w(QStringLiteral("win.xml"));
  ASSERT_TRUE(w.Create(nullptr, QString()));
  EXPECT_DEATH(
      {
        std::thread t([&] { uikit::SetControlText(w.FindControl("plain"), "x"); });
        t.join();
      },
      "off the GUI thread: FindControl");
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
