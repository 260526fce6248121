// SPDX-License-Identifier: Apache-2.0
#include "IdleWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace ravo {

IdleWatch::IdleWatch(std::function<void()> onIdle) : onIdle_(std::move(onIdle)) {
  timer_.setSingleShot(true);
  // The timer is single-shot, so onIdle_ runs once for each period without input.
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    if (onIdle_)
      onIdle_();
  });
}

IdleWatch::~IdleWatch() {
  // The filter is unhooked only while an application exists to unhook it from.
  if (QCoreApplication* app = QCoreApplication::instance())
    app->removeEventFilter(this);
}

void IdleWatch::Watch(int seconds) {
  QCoreApplication* app = QCoreApplication::instance();
  // Zero, a negative time, or no application all stop the timer and unhook the filter.
  if (seconds <= 0 || app == nullptr) {
    timer_.stop();
    if (app != nullptr)
      app->removeEventFilter(this);
    return;
  }
  app->removeEventFilter(this);
  app->installEventFilter(this);
  // Seconds become milliseconds; for example, 300 gives 300000.
  timer_.setInterval(seconds * 1000);
  timer_.start();
}

bool IdleWatch::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      // Input restarts the timer only while it runs. Once onIdle_ has fired, the timer stays
      // stopped until Watch is called again.
      if (timer_.isActive())
        timer_.start();
      break;
    default:
      break;
  }
  // The filter never consumes an event, so every event still reaches its target.
  return false;
}

}  // namespace ravo
