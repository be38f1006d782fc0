#pragma once

#include "app/event/triage_marks.h"
#include "app/root/tests/event_clips.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/library/clip_parts.h"
#include "app/screens/library/library_parts.h"
#include "app/screens/library/tests/library_parts_of.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

// A running event with clips of its project on the work disk, and one of the clip screens shown in an active window
// beside a text field, as the main window holds it.
class EventClipsScreenTest : public EventPieceTest {
 protected:
  void SetUp() override {
    EventPieceTest::SetUp();
    startWithDisks();
    activateEvent();
  }
  void TearDown() override {
    window_.reset();
    marks_.reset();
    EventPieceTest::TearDown();
  }

  VolumeIdentity work() const { return {workUUID, QStringLiteral("ROUGE"), true, workRoot_}; }
  QString onWork(const QString& path) const { return workRoot_ + u'/' + project + u'/' + path; }

  ClipParts clipParts() { return ClipViews::partsOf(libraryPartsOf(model())); }
  TriageMarks& marks() {
    if (!marks_)
      marks_ = std::make_unique<TriageMarks>(
          TriageMarks::Parts{model().libraryModel(), model().disksModel(), model().settingsModel(), events()});
    return *marks_;
  }

  // The screen in a window of its own, with a search field above it; the window is the active one.
  template <class W>
  W& place(W* screen, QSize size = {1280, 820}) {
    window_ = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window_.get());
    column->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit(window_.get());
    column->addWidget(field_);
    column->addWidget(screen, 1);
    window_->resize(size);
    window_->show();
    window_->activateWindow();
    QApplication::setActiveWindow(window_.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    settle();
    return *screen;
  }

  // Screenshots go to VANTEL_SHOTS_DIR, or a folder of the temporary directory.
  static void save(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariableIsSet("VANTEL_SHOTS_DIR")
                            ? qEnvironmentVariable("VANTEL_SHOTS_DIR")
                            : QDir::tempPath() + QStringLiteral("/event-shots");
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + u'/' + name + QStringLiteral(".png")));
  }

  std::unique_ptr<TriageMarks> marks_;
  std::unique_ptr<QWidget> window_;
  QLineEdit* field_ = nullptr;
};
