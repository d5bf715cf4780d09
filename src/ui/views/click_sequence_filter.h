// One click sequence, one change: presses at the same spot, each within the desktop's
// double-click interval of the one before, are one gesture, which acts once, on the control it
// began on. Its follow-up presses are dropped with their double-clicks and releases, so a
// button acts once however many clicks the gesture holds, and a control that a click has just
// uncovered under the pointer (promote in confirm's place once an add form closes, a rule's
// profile box once its pattern editor is applied, a row under a closing drop-down) takes none
// of them. Only a text box that the sequence began on, and that is still there, takes its
// follow-up presses, as its own double- and triple-click (a word, a line). A press elsewhere,
// or after a longer pause, begins a new sequence and is delivered as it comes.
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
  // The items the current sequence's first press was offered to; empty when it fell on none.
  Targets began_on_;
  // The buttons whose press was dropped and that are still held.
  Qt::MouseButtons dropping_;
};

}  // namespace quillbend::ui
