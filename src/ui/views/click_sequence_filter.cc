#include "ui/views/click_sequence_filter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <algorithm>

namespace quillbend::ui {
namespace {

// Appends to `targets` the items a press of `button` at `position` (window coordinates) is
// offered to below `item`, in the order Qt Quick offers it: children before their parent, the
// last drawn first, visible and enabled items that accept that button. A clipping item hides
// what of its children lies outside it. The popups' layer is looked through: it takes a press
// only to close its popups and passes it on. (A text that shows no link declines the press, so
// the control is the whole list, not its first item.)
void CollectTargets(QQuickItem* item, QPointF position, Qt::MouseButton button,
                    ClickSequenceFilter::Targets& targets) {
  if (!item->isVisible() || !item->isEnabled()) return;
  const bool inside = item->contains(item->mapFromScene(position));
  if (item->clip() && !inside) return;
  QList<QQuickItem*> children = item->childItems();
  std::stable_sort(children.begin(), children.end(),
                   [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
  for (auto child = children.crbegin(); child != children.crend(); ++child) {
    CollectTargets(*child, position, button, targets);
  }
  if (inside && (item->acceptedMouseButtons() & button) && !item->inherits("QQuickOverlay")) {
    targets.emplace_back(item);
  }
}

// Whether the item a press is offered to first edits text.
bool TakesClickSequences(const ClickSequenceFilter::Targets& targets) {
  return !targets.empty() && targets.front() &&
         (targets.front()->inherits("QQuickTextInput") ||
          targets.front()->inherits("QQuickTextEdit"));
}

}  // namespace

void ClickSequenceFilter::Install(QQuickWindow* window) { new ClickSequenceFilter(window); }

ClickSequenceFilter::ClickSequenceFilter(QQuickWindow* window) : QObject(window), window_(window) {
  // On the application, not the window: while a popup is open, Qt Quick's popup layer filters
  // the window's presses and delivers them itself, before any filter installed earlier on the
  // window would see them.
  QCoreApplication::instance()->installEventFilter(this);
}

ClickSequenceFilter::~ClickSequenceFilter() {
  QCoreApplication::instance()->removeEventFilter(this);
}

ClickSequenceFilter::Targets ClickSequenceFilter::TargetsAt(QPointF position,
                                                            Qt::MouseButton button) const {
  Targets targets;
  CollectTargets(window_->contentItem(), position, button, targets);
  return targets;
}

bool ClickSequenceFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* press = static_cast<QMouseEvent*>(event);
      const QStyleHints* hints = QGuiApplication::styleHints();
      const QPointF position = press->scenePosition();
      const quint64 time = press->timestamp();
      const bool follows =
          press->button() == last_button_ && time >= last_time_ &&
          time - last_time_ < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
          (position - last_position_).manhattanLength() <= hints->mouseDoubleClickDistance();
      last_button_ = press->button();
      last_position_ = position;
      last_time_ = time;
      Targets targets = TargetsAt(position, press->button());
      if (!follows) {
        began_on_ = std::move(targets);
        return false;
      }
      // A text box that still takes the press gets it: its double-click selects a word, its
      // triple-click a line. An item deleted since reads as null, which no item found now
      // matches.
      if (TakesClickSequences(began_on_) && targets == began_on_) return false;
      dropping_ |= press->button();
      return true;
    }
    case QEvent::MouseButtonDblClick:
      return (dropping_ & static_cast<QMouseEvent*>(event)->button()) != 0;
    case QEvent::MouseButtonRelease: {
      const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
      if (!(dropping_ & button)) return false;
      dropping_ &= ~button;
      return true;
    }
    case QEvent::MouseMove:
      // Moves while a dropped press is held belong to it.
      return dropping_ != Qt::NoButton;
    default:
      return false;
  }
}

}  // namespace quillbend::ui
