// SPDX-License-Identifier: Apache-2.0
#pragma once

// The real Qt front end, off-screen, with the screens run over the test doubles of TestApp, and a
// driver that plays keys from the event loop while a screen waits in its modal loop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestApp.h"
#include "app/AppContext.h"
#include "qtui/QtFrontEnd.h"

namespace ravo::testing {

// The language of the test program's one window: each Qt test program defines it (Qt allows one
// application, so a program tests one language of the window).
const TextTable& WindowLanguage();

// One Qt application for the whole test program (Qt allows no second one), closed after the last
// test so that nothing of Qt is left for the leak checker.
class QtEnvironment : public ::testing::Environment {
 public:
  QtFrontEnd& FrontEnd() {
    if (!frontEnd_) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      frontEnd_ = std::make_unique<QtFrontEnd>(Size{240, 320}, argc_, argv_, WindowLanguage());
    }
    return *frontEnd_;
  }
  void TearDown() override { frontEnd_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "ravo_qt_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QtFrontEnd> frontEnd_;
};

inline QtEnvironment& TheQtEnvironment() {
  static QtEnvironment* environment =
      static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));
  return *environment;
}

inline QtFrontEnd& SharedFrontEnd() {
  return TheQtEnvironment().FrontEnd();
}

// The handset's window, shown and active so that keys and shortcuts reach it.
inline QWidget* HandsetWindowShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() == QStringLiteral("RAVO") && w->parentWidget() == nullptr &&
        w->inherits("QWidget") && !w->inherits("QMessageBox") && !w->inherits("QMenu")) {
      w->show();
      w->activateWindow();
      return w;
    }
  }
  return nullptr;
}

// The screen showing on top: the one visible child of the window named after its class.
inline QWidget* TopScreen() {
  QWidget* window = HandsetWindowShown();
  if (window == nullptr)
    return nullptr;
  for (QObject* child : window->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w != nullptr && w->isVisible() && w->objectName().startsWith(QLatin1Char('C')))
      return w;
  }
  return nullptr;
}

inline bool TopIs(const char* screenClass) {
  QWidget* top = TopScreen();
  return top != nullptr && top->objectName() == QLatin1String(screenClass);
}

// The screen is on top and the keyboard's focus is in it.
inline bool KeyboardIn(const char* screenClass) {
  QWidget* focus = QApplication::focusWidget();
  return TopIs(screenClass) && focus != nullptr && TopScreen()->isAncestorOf(focus);
}

// Plays steps from the event loop, each once its condition holds: the next poll is scheduled
// before a step acts, since a key may open a modal loop that only returns much later.
class Driver {
 public:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  Driver& Then(std::string what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back(Step{std::move(what), std::move(ready), std::move(act)});
    return *this;
  }

  // What ends the screen under test when a step never comes true, so that the test fails instead
  // of waiting for ever.
  Driver& OnGiveUp(std::function<void()> end) {
    giveUp_ = std::move(end);
    return *this;
  }

  void Start() {
    since_ = std::chrono::steady_clock::now();
    Poll();
  }
  bool Done() const { return next_ >= steps_.size(); }
  // The step that never came true, for the failure message.
  std::string Waiting() const { return Done() ? "" : steps_[next_].what; }

 private:
  void Poll() {
    if (Done())
      return;
    // Generous: the first screen of a program under the sanitizers loads its fonts slowly.
    if (std::chrono::steady_clock::now() - since_ > std::chrono::seconds(60)) {
      ADD_FAILURE() << "gave up waiting for: " << steps_[next_].what;
      next_ = steps_.size();
      if (QWidget* box = QApplication::activeModalWidget())
        box->close();
      if (giveUp_)
        giveUp_();
      return;
    }
    QTimer::singleShot(25, [this] {
      if (Done())
        return;
      Step& step = steps_[next_];
      if (!step.ready()) {
        Poll();
        return;
      }
      ++next_;
      since_ = std::chrono::steady_clock::now();
      Poll();
      step.act();
    });
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::chrono::steady_clock::time_point since_;
  std::function<void()> giveUp_;
};

// Screens on the real Qt front end over TestApp's store, clock and scripted sockets.
class QtScreenTest : public ::testing::Test {
 protected:
  QtScreenTest()
      : frontEnd_(SharedFrontEnd()),
        context_{frontEnd_, app_.platform, app_.context.paths, app_.context.serverUrl} {
    HandsetWindowShown();
  }

  TestApp app_;
  QtFrontEnd& frontEnd_;
  AppContext context_;
};

}  // namespace ravo::testing
