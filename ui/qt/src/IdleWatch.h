// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace ravo {

// Watches the whole application for keys, clicks and touches; when none came for the given time
// it calls back once. Restarted by every such event while it watches.
class IdleWatch : public QObject {
 public:
  explicit IdleWatch(std::function<void()> onIdle);
  ~IdleWatch() override;

  // 0 stops watching.
  void Watch(int seconds);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTimer timer_;
  std::function<void()> onIdle_;
};

}  // namespace ravo
