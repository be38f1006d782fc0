#pragma once

#include "core/copy/cancellation_error.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>

// Decides when each long disk job may start: card copies never wait; any other job waits while a job ahead of it
// holds one of its disks or projects; at most maxBackground non-card jobs run at once. Waiting jobs are examined by
// kind, then by age. Thread-safe; run() blocks its calling worker thread until the job is admitted and its body
// has run there.
class CopyCoordinator {
 public:
  enum class Kind { card = 0, mirror = 1, backup = 2, sync = 3, archive = 4, proxy = 5 };
  static QList<Kind> allKinds();
  static std::optional<Kind> kindFromRawValue(int raw);

  struct Target {
    QString disk;  // the disk's volume identifier
    QString project;
    friend bool operator==(const Target&, const Target&) = default;
  };

  struct Work {
    QUuid id;
    QString key;
    Kind kind = Kind::card;
    QString label;  // French, shown to users
    QSet<Target> targets;
    bool running = false;
    std::optional<QString> waitingFor;  // the label of the job that holds one of its targets
    friend bool operator==(const Work&, const Work&) = default;
  };

  explicit CopyCoordinator(int maxBackground);

  // Called with the whole list after every admission pass, under the coordinator's lock: it must be quick and must
  // not call back into the coordinator (the application only posts the list to the main thread).
  void setOnChange(std::function<void(const QList<Work>&)> onChange);
  QList<Work> snapshot() const;

  // For the end of the application: the jobs still waiting, and those that come after, are given up
  // (CancellationError) whatever token they were given; running jobs and card copies are left to their own tokens.
  void close();
  // Blocks until no job runs; with close() first, until the coordinator may go.
  void waitUntilIdle();

  // Nothing at once when a waiting job has the same key; otherwise the body's value once it has run. Throws the
  // body's error, or CancellationError when the stop token fires before the job is admitted.
  template <class Body>
  auto run(const QString& key, Kind kind, const QString& label, const QSet<Target>& targets, Body&& body,
           const std::stop_token& stop = {}) -> std::optional<std::invoke_result_t<Body>> {
    const std::optional<QUuid> id = enter(key, kind, label, targets);
    if (!id) return std::nullopt;
    if (!waitForTurn(*id, stop)) throw CancellationError();
    try {
      auto value = body();
      finish(*id);
      return value;
    } catch (...) {
      finish(*id);
      throw;
    }
  }

 private:
  struct Waiter {
    bool resumed = false;
    bool admitted = false;
  };

  std::optional<QUuid> enter(const QString& key, Kind kind, const QString& label, const QSet<Target>& targets);
  bool waitForTurn(const QUuid& id, const std::stop_token& stop);
  void cancelWaiting(const QUuid& id);
  void finish(const QUuid& id);
  void pump();                                  // lock held
  void resume(const QUuid& id, bool admitted);  // lock held

  const int maxBackground_;
  mutable std::mutex mutex_;
  std::condition_variable resumed_;
  std::condition_variable finished_;
  QList<Work> works_;
  QHash<QUuid, std::shared_ptr<Waiter>> waiters_;
  std::function<void(const QList<Work>&)> onChange_;
  bool closed_ = false;
};

inline size_t qHash(const CopyCoordinator::Target& t, size_t seed = 0) { return qHashMulti(seed, t.disk, t.project); }
