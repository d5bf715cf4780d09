// Click sequences on a window with the filter installed: presses at one spot within the
// double-click interval of each other act once, on the control the sequence began on, but a
// text box takes them all (a word, a line); a press elsewhere or after a longer pause acts at
// once.
#include "ui/views/click_sequence_filter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStyleHints>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbend::ui {
namespace {

// "open" shows close where open was; "other" stays; the text box holds three words. Every
// click a button takes is logged by its name.
constexpr char kScene[] = R"(
import QtQuick
import QtQuick.Controls
Item {
    property string log
    property bool opened: false
    Button { x: 0; y: 0; width: 100; height: 50; visible: !parent.opened
             onClicked: { parent.opened = true; parent.log += "open " } }
    Button { x: 0; y: 0; width: 100; height: 50; visible: parent.opened
             onClicked: { parent.opened = false; parent.log += "close " } }
    Button { x: 200; y: 0; width: 100; height: 50; onClicked: parent.log += "other " }
    TextField { objectName: "text"; x: 0; y: 100; width: 300; height: 50; text: "one two three" }
}
)";

struct Press {
  // In the window; (-1, -1) is on the text box's word "two".
  int x, y;
  int at_ms;  // its time stamp
};

struct Case {
  std::string name;
  std::vector<Press> presses;
  std::string log;
  std::string selected;  // the text box's selection afterwards
};

// The scene in a window of its own, with the filter installed.
class Stage {
 public:
  explicit Stage(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl());
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root_) {
      ADD_FAILURE() << component.errorString().toStdString();
      return;
    }
    window_.resize(400, 200);
    root_->setParentItem(window_.contentItem());
    root_->setSize(QSizeF(400, 200));
    text_ = root_->findChild<QQuickItem*>("text");
    ClickSequenceFilter::Install(&window_);
  }

  bool Built() const { return root_ && text_; }
  std::string Log() const { return root_->property("log").toString().toStdString(); }
  std::string Selected() const { return text_->property("selectedText").toString().toStdString(); }

  // A press and its release, with a double-click event between them when it comes within the
  // interval of the last at the same spot, as the platform gives them: the press after a
  // double-click begins a new count.
  void Click(Press p) {
    if (p.x < 0) {
      QRectF word;
      QMetaObject::invokeMethod(text_, "positionToRectangle", Q_RETURN_ARG(QRectF, word),
                                Q_ARG(int, 5));
      const QPointF at = text_->mapToScene(word.center());
      p.x = static_cast<int>(at.x());
      p.y = static_cast<int>(at.y());
    }
    const QPointF at(p.x, p.y);
    const bool twice =
        last_ && p.at_ms - last_->at_ms < Interval() && last_->x == p.x && last_->y == p.y;
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, p.at_ms);
    if (twice) Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, p.at_ms);
    Send(QEvent::MouseButtonRelease, at, Qt::NoButton, p.at_ms + 10);
    last_ = twice ? std::nullopt : std::optional<Press>(p);
  }

  static int Interval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

 private:
  void Send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, int ms) {
    QMouseEvent event(type, at, at, window_.mapToGlobal(at), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    event.setTimestamp(static_cast<quint64>(1000 + ms));
    QCoreApplication::sendEvent(&window_, &event);
  }

  QQuickWindow window_;
  std::unique_ptr<QQuickItem> root_;
  QQuickItem* text_ = nullptr;
  std::optional<Press> last_;
};

TEST(ClickSequenceFilterTest, ASequenceActsOnceOnTheControlItBeganOn) {
  ASSERT_EQ(Stage::Interval(), 400) << "the cases' times are chosen for Qt's own interval";
  const Case cases[] = {
      {"a double-click opens, and close, now there, takes nothing",
       {{50, 25, 0}, {50, 25, 100}},
       "open ",
       ""},
      {"a triple-click, each press within the interval of the one before",
       {{50, 25, 0}, {50, 25, 300}, {50, 25, 600}},
       "open ",
       ""},
      {"a press elsewhere right after acts", {{50, 25, 0}, {250, 25, 100}}, "open other ", ""},
      {"a press at the same spot after a longer pause acts",
       {{50, 25, 0}, {50, 25, 500}},
       "open close ",
       ""},
      {"a double-click on a button that stays acts once",
       {{250, 25, 0}, {250, 25, 100}},
       "other ",
       ""},
      {"a triple-click on a button that stays acts once",
       {{250, 25, 0}, {250, 25, 300}, {250, 25, 600}},
       "other ",
       ""},
      {"a button that stays acts again after a longer pause",
       {{250, 25, 0}, {250, 25, 500}},
       "other other ",
       ""},
      {"a text box takes a double-click: a word", {{-1, -1, 0}, {-1, -1, 100}}, "", "two"},
      {"a text box takes a triple-click: its line",
       {{-1, -1, 0}, {-1, -1, 100}, {-1, -1, 200}},
       "",
       "one two three"},
      {"a press on a button right after a text box's double-click acts",
       {{-1, -1, 0}, {-1, -1, 100}, {250, 25, 200}},
       "other ",
       ""},
  };
  QQmlEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage(engine);
    ASSERT_TRUE(stage.Built());
    for (const Press& p : c.presses) stage.Click(p);
    EXPECT_EQ(stage.Log(), c.log);
    EXPECT_EQ(stage.Selected(), c.selected);
  }
}

}  // namespace
}  // namespace quillbend::ui
