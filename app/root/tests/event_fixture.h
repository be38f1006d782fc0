#pragma once

#include "app/cards/user_notices.h"
#include "app/event/event_controller.h"
#include "app/root/tests/model_fixture.h"
#include "core/database/database_connection.h"
#include "core/ingest/ingest_plan.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <memory>

// A model with a work disk ("ROUGE") and a backup disk ("BLEU") mounted as folders, each with its disk role, and
// the event controller's system seams replaced by stand-ins that count what they hold. Notices are recorded.
class EventTest : public ModelTest {
 protected:
  static inline const QString workUUID = QStringLiteral("EV-WORK");
  static inline const QString backupUUID = QStringLiteral("EV-BACK");
  static inline const QString project = QStringLiteral("P-Tournage");

  struct Notice {
    QString title;
    QString body;
    std::optional<QString> sound;
    friend bool operator==(const Notice&, const Notice&) = default;
  };

  // What the stand-ins hold now and were asked for; shared with their functions, which may outlive a case.
  struct StandIns {
    std::atomic<int> awake{0};     // keep-awake tokens alive
    std::atomic<int> watchers{0};  // folder watchers alive
    QMutex lock;
    QStringList watched;             // every folder a watcher was made on
    std::function<void()> onChange;  // the last watcher's callback
    std::optional<bool> battery;
  };

  void SetUp() override {
    ModelTest::SetUp();
    notices_ = std::make_shared<Notices>();
  }
  void TearDown() override {
    ModelTest::TearDown();
    UserNotices::setSink({});
  }

  // Starts the model on the two disks with their roles (`change` adds settings) and puts the stand-ins in place.
  AppModel& startWithDisks(const std::function<void(AppSettings&)>& change = {}) {
    startWith([&](AppSettings& s) {
      s.workDisks = {{workUUID, QString()}};
      s.backupDisks = {{backupUUID, QString()}};
      if (change) change(s);
    });
    // A model made again finds the disks still mounted, as after a restart.
    if (workRoot_.isEmpty()) {
      workRoot_ = disk(QStringLiteral("ROUGE"), workUUID);
      backupRoot_ = disk(QStringLiteral("BLEU"), backupUUID);
      // The event's project is on both disks, as a project chosen from the list is.
      QDir().mkpath(workRoot_ + QLatin1Char('/') + project);
      QDir().mkpath(backupRoot_ + QLatin1Char('/') + project);
    }
    standIns();
    return model();
  }

  // The seams of the controller replaced, the notices recorded, and short delays. Call again after a new model.
  void standIns() {
    // The model's intake puts the system's notifier in place when it is made: the recorder goes after it.
    UserNotices::setSink([n = notices_](const UserNotice& notice) {
      QMutexLocker locked(&n->lock);
      n->list.append({notice.title, notice.body, notice.sound});
    });
    // The two folders sit on one real drive: each is told to be a drive of its own, as real disks are.
    model().db()->setPhysicalDisksSource([] {
      return QHash<QString, QString>{{workUUID, QStringLiteral("drive-rouge")},
                                     {backupUUID, QStringLiteral("drive-bleu")}};
    });
    stand_ = std::make_shared<StandIns>();
    EventController::Services& s = events().services();
    s.computerName = [] { return QStringLiteral("Poste-Test"); };
    s.keepAwake = [st = stand_](const QString&) -> std::shared_ptr<void> {
      ++st->awake;
      return std::shared_ptr<void>(new int(0), [st](void* p) {
        --st->awake;
        delete static_cast<int*>(p);
      });
    };
    s.onBattery = [st = stand_] {
      QMutexLocker locked(&st->lock);
      return st->battery;
    };
    s.watchFolder = [st = stand_](const QString& path, double,
                                  std::function<void()> onChange) -> std::shared_ptr<void> {
      if (!QFileInfo(path).isDir()) return nullptr;  // as a real watcher cannot watch a missing folder
      {
        QMutexLocker locked(&st->lock);
        st->watched.append(path);
        st->onChange = std::move(onChange);
      }
      ++st->watchers;
      return std::shared_ptr<void>(new int(0), [st](void* p) {
        --st->watchers;
        delete static_cast<int*>(p);
      });
    };
    EventController::Delays d;
    d.stableMs = 50;
    d.retryMs = 200;
    d.heartbeatSeconds = 60;
    d.watcherLatencyMs = 100;
    events().setDelays(d);
  }

  EventController& events() { return model().events(); }

  // Activates the event of `project` on the work disk, with the backup disk as Sauvegarde unless told otherwise,
  // and waits until it runs.
  const EventRecord& activateEvent(const std::optional<QString>& mirror = backupUUID,
                                   const std::optional<QString>& archive = std::nullopt,
                                   const QString& name = project) {
    const std::optional<qint64> before = model().event() ? model().event()->id : std::nullopt;
    events().activate(name, workUUID, mirror, archive);
    EXPECT_TRUE(vantel::test::waitUntil([&] { return model().event() && model().event()->id != before; }));
    settle();
    return *model().event();
  }

  // A card of the event in the library: one ingest of its project dated after the event's start, with one file
  // verified on the disks named (comma-separated UUIDs). Returns the ingest's id, the card's id.
  qint64 seedCard(const QString& label, const QString& verifiedOn, const QString& camera = QStringLiteral("FX6")) {
    const QDateTime at = model().event()->startedAt.addSecs(1 + seeded_++);
    return model().db()->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT INTO ingest(date, camera, project, cardLabel, mode, status) VALUES (?, ?, ?, ?, 2, 'complete')")
          .bind(at, camera, model().event()->project, label)
          .run();
      const qint64 id = c.lastInsertRowid();
      const FileFingerprint file{label + QStringLiteral(".MOV"), 100, QDateTime(QDate(2026, 5, 1), QTime(12, 0))};
      const QString fingerprint = QString::fromUtf8(file.toJson());
      c.prepare("INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget) VALUES (?, ?, ?, ?)")
          .bind(id, fingerprint, verifiedOn, QStringLiteral("2-RUSHS/") + label + QStringLiteral(".MOV"))
          .run();
      return id;
    });
  }
  // The disks the card's file is verified on now.
  void markCard(qint64 card, const QString& verifiedOn) {
    model().db()->queue().write([&](DatabaseConnection& c) {
      c.prepare("UPDATE ingestFile SET verifiedOn = ? WHERE ingestID = ?").bind(verifiedOn, card).run();
    });
  }
  // The cards as the controller holds them once a refresh has come back.
  void refreshCards() {
    events().refresh();
    settle();
  }

  QList<Notice> notices() const {
    QMutexLocker locked(&notices_->lock);
    return notices_->list;
  }
  void clearNotices() {
    QMutexLocker locked(&notices_->lock);
    notices_->list.clear();
  }
  QStringList journalTexts() {
    QStringList texts;
    for (const EventController::LogEntry& e : events().log()) texts << e.text;
    return texts;
  }
  int jobsNamed(const QString& name) {
    const QList<Heartbeat::Job>& jobs = model().heartbeat().jobs();
    return int(std::count_if(jobs.begin(), jobs.end(), [&](const Heartbeat::Job& j) { return j.name == name; }));
  }

  QString workRoot_;
  QString backupRoot_;
  std::shared_ptr<StandIns> stand_;

 private:
  struct Notices {
    mutable QMutex lock;
    QList<Notice> list;
  };
  std::shared_ptr<Notices> notices_;
  int seeded_ = 0;
};
