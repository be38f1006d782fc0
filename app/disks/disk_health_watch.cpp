/*
 * Keeps one SMART status per mounted local disk and warns when a drive announces a failure. A pass
 * first drops the disks that are gone, then enters each new one as unknown and asks it in the
 * background. The answer replaces that entry later, provided the disk is still listed and no
 * clear() came in between.
 */
#include "app/disks/disk_health_watch.h"

#include "core/volumes/twin_disks.h"
#include "platform/async.h"

#include <QSet>

DiskHealthWatch::DiskHealthWatch(DiskInputs inputs, Check check, QObject* parent)
    : QObject(parent), in_(std::move(inputs).withDefaults()), check_(std::move(check)) {
  if (!check_) check_ = [](const QString& mountPoint) { return DiskHealth::check(mountPoint); };
}

void DiskHealthWatch::clear() {
  // Raised even when the map is empty. A new pass may enter the same uuid again, so the presence
  // of an entry alone would not tell a late answer from a current one.
  ++generation_;
  if (health_.isEmpty()) return;
  health_.clear();
  emit diskHealthChanged();
}

void DiskHealthWatch::checkDiskHealth() {
  if (!in_.settings().diskHealthOn) return;
  QList<VolumeIdentity> toCheck;
  QSet<QString> mounted;
  for (const VolumeIdentity& v : in_.volumes()) {
    mounted.insert(v.uuid);
    if (!v.isNetwork() && !health_.contains(v.uuid)) toCheck.append(v);
  }
  bool changed = false;
  for (auto it = health_.begin(); it != health_.end();) {
    if (mounted.contains(it.key())) {
      ++it;
    } else {
      // erase() returns the next entry, so the iterator must not be advanced here as well. A disk
      // plugged in again later is then asked anew.
      it = health_.erase(it);
      changed = true;
    }
  }
  for (const VolumeIdentity& v : toCheck) {
    if (!v.rootPath) continue;
    health_.insert(v.uuid, DiskHealth::Status::unknown);  // also keeps a second pass from asking again
    changed = true;
    // smartctl runs under its own time limit inside the check.
    Async::run(
        this, [check = check_, root = *v.rootPath] { return check(root); },
        [this, v, generation = generation_](DiskHealth::Status status) {
          if (generation != generation_ || !health_.contains(v.uuid)) return;  // cleared or unmounted meanwhile
          health_.insert(v.uuid, status);
          emit diskHealthChanged();
          if (status != DiskHealth::Status::failing) return;
          // Beside a plugged disk of its name, the one to stop trusting is told apart.
          const QString name = TwinDisks::besidePlugged(v.name, v.uuid, in_.volumes());
          in_.report(QStringLiteral("Le disque ") + name +
                     QStringLiteral(" annonce une panne (SMART). Copie ce qu'il contient ailleurs et ne t'en "
                                    "sers plus comme seule copie."));
          Notifier::Notification n;
          n.title = QStringLiteral("⚠️ Disque ") + name + QStringLiteral(" en danger");
          n.body = QStringLiteral("Son état SMART annonce une panne. Copie son contenu ailleurs dès que possible.");
          n.sound = QStringLiteral("Glass");
          in_.notify(n);
        });
  }
  // One signal covers the whole pass; each answer sends its own when it arrives.
  if (changed) emit diskHealthChanged();
}
