#pragma once

#include "app/entry/vantel_app.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/shell/main_window.h"

#include <memory>

// The whole application on a fresh library, its main window shown, closed before the library of the test goes.
class AppShownTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    app_ = std::make_unique<VantelApp>();
    app_->window().show();
    settle();
  }
  void TearDown() override {
    app_.reset();
    ModelTest::TearDown();
  }

  std::unique_ptr<VantelApp> app_;
};
