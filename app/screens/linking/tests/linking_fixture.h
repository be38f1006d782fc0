/*
 * Puts a linking on a fake announcement network under the model fixture, so that tests can drive
 * linking screens by announcing computers and clicking widgets by object name. SetUp builds link_
 * over network_ and starts it on heartbeat_; announce then puts a record into that same network_,
 * and peer looks up what link_ made of it. Both announce and click end with settle, so the next
 * line of a test can check their effect.
 */
#pragma once

#include "app/linking/mac_link.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/shell/theme.h"
#include "core/schedule/heartbeat.h"
#include "core/linking/announcement.h"
#include "platform/dns_sd_fake.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>

// A model under the test's HOME and a linking on a fake network of announcements, this computer "montage-2.local".
class LinkingScreenTest : public ModelTest {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    ModelTest::SetUp();
    start();
    auto dnsSd = std::make_unique<FakeDnsSd>(network_);
    link_ = std::make_unique<MacLink>(std::move(dnsSd), QStringLiteral("montage-2.local"));
    link_->start(heartbeat_, QDateTime::currentDateTimeUtc());
    settle();
  }
  // The reverse of the building order: widgets parented to the window go while the link still
  // exists, and the link goes before the model.
  void TearDown() override {
    window_.reset();
    link_.reset();
    ModelTest::TearDown();
  }

  // Another computer announcing itself: role, host and, for a central running one, its event.
  void announce(const QString& name, const QByteArray& role, const QByteArray& host, const QByteArray& event = {}) {
    QList<QByteArray> entries{"role=" + role, "host=" + host};
    if (!event.isEmpty()) entries << "event=" + event;
    QByteArray txt;
    // A TXT record is a run of entries, each after one byte of length: "role=central" goes in as
    // the byte 12 and its 12 characters. One byte bounds an entry to 255.
    for (const QByteArray& e : entries) txt += char(e.size()) + e;
    network_.put(name, Announcement::serviceType, txt);
    settle();
  }
  MacLink::Peer peer(const QString& name) const {
    for (const MacLink::Peer& p : link_->peers())
      if (p.name == name) return p;
    ADD_FAILURE() << "no peer " << name.toStdString();
    return {};
  }

  // The window the dialogs open over.
  QWidget& window() {
    if (!window_) {
      window_ = std::make_unique<QWidget>();
      window_->resize(800, 600);
      window_->show();
      window_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    return *window_;
  }

  template <class T = QAbstractButton>
  static T* named(QWidget* in, const QString& name) {
    T* found = in ? in->findChild<T*>(name) : nullptr;
    EXPECT_TRUE(found) << "no " << name.toStdString();
    return found;
  }
  static QString text(QWidget* in, const QString& name) {
    auto* l = named<QLabel>(in, name);
    return l ? l->text() : QString();
  }
  static void click(QWidget* in, const QString& name) {
    if (auto* b = named(in, name)) {
      EXPECT_TRUE(b->isVisible() && b->isEnabled()) << name.toStdString() << " cannot be clicked";
      QTest::mouseClick(b, Qt::LeftButton);
    }
    settle();
  }

  FakeDnsSdNetwork network_;
  Heartbeat heartbeat_;
  std::unique_ptr<MacLink> link_;
  std::unique_ptr<QWidget> window_;
};
