// One click sequence, one change: presses at the same spot, each within the desktop's
// double-click interval of the one before, are one gesture, which only the control it began on
// takes. A follow-up press that would land on another control is dropped with its double-click
// and its release. So a control that a click has just uncovered under the pointer (promote in
// confirm's place once an add form closes, a rule's profile box once its pattern editor is
// applied, a row under a closing drop-down) takes none of the sequence's clicks, while a control
// that stays there takes them as it takes a double-click (a text box selects a word). A press
// elsewhere, or after a longer pause, begins a new sequence and is delivered as it comes.
//
// Installed for the main window, whose child it is; GUI thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <vector>

namespace quillbend::ui {

class ClickSequenceFilter : public QObject {
 public:
  // The items a press is offered to, first to last; a control is told by its whole list.
  using Targets = std::vector<QPointer<QQuickItem>>;

  static void Install(QQuickWindow* window);
  ~ClickSequenceFilter() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ClickSequenceFilter(QQuickWindow* window);
  Targets TargetsAt(QPointF position, Qt::MouseButton button) const;

  QQuickWindow* window_;
  // The last press: its button, where it fell (window coordinates) and its time stamp.
  Qt::MouseButton last_button_ = Qt::NoButton;
  QPointF last_position_;
  quint64 last_time_ = 0;
  // The control the current sequence began on; empty when its press fell on none.
  Targets began_on_;
  // The buttons whose press was dropped and that are still held.
  Qt::MouseButtons dropping_;
};

}  // namespace quillbend::ui
