#pragma once

#include "app/root/tests/event_fixture.h"
#include "app/screens/event/event_parts.h"
#include "app/screens/shell/theme.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

// The parts the event screens take, from the test's model.
inline EventParts eventParts(AppModel& m, LinkScreens linking = {}) {
  return {m.events(),       m.settingsModel(), m.libraryModel(), m.cardsModel(), m.projectsModel(), m.disksModel(),
          m.importsModel(), m.windowModel(),   m.share(),        m.studio(),     m.resolveServer(), std::move(linking)};
}

// An event test that shows one piece of the event screen inside a window, as the screen holds it: a piece with
// nothing to say hides itself there.
class EventPieceTest : public EventTest {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    EventTest::SetUp();
  }
  void TearDown() override {
    hosts_.clear();
    EventTest::TearDown();
  }

  EventParts parts() { return eventParts(model(), linking_); }

  template <class W>
  W& show() {
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    auto* shown = new W(parts(), host.get());
    layout->addWidget(shown);
    host->resize(900, 700);
    host->show();
    hosts_.push_back(std::move(host));
    settle();
    return *shown;
  }

  std::vector<std::unique_ptr<QWidget>> hosts_;
  LinkScreens linking_;  // none unless the test gives the linking's widgets
};
