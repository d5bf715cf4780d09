#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <utility>

#include "ui/lost_window.h"

namespace quillbend::ui {
namespace {

// Qt asks for the structure notices of its windows, so a DestroyNotify of the window itself
// reaches the application's native event filters. While Qt has the window (handle() set), the
// X window destroyed is the one it draws into: someone else destroyed it. Once Qt destroys its
// own, handle() is gone before the notice comes.
class LostWindowWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  LostWindowWatch(QWindow* window, std::function<void()> on_lost)
      : QObject(window), window_(window), on_lost_(std::move(on_lost)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~LostWindowWatch() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_ || !window_->handle()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    if (destroyed->window == static_cast<xcb_window_t>(window_->winId())) on_lost_();
    return false;
  }

 private:
  QPointer<QWindow> window_;
  std::function<void()> on_lost_;
};

}  // namespace

void WatchForLostWindow(QWindow* window, std::function<void()> on_lost) {
  new LostWindowWatch(window, std::move(on_lost));
}

}  // namespace quillbend::ui
