#include "app/disks/disk_checks.h"

#include "app/state/error_log.h"
#include "common/sentence.h"
#include "core/database/disk_check_files.h"
#include "core/volumes/clone_words.h"
#include "core/volumes/disk_check_notice.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/sleep_inhibitor.h"

#include <QPointer>

#include <algorithm>

DiskChecks::DiskChecks(DiskInputs inputs, Files files, QObject* parent)
    : QObject(parent), in_(std::move(inputs).withDefaults()), files_(std::move(files)) {
  if (!files_)
    files_ = [](const std::shared_ptr<AppDatabase>& db, const QString& uuid) { return DiskCheckFiles::of(db, uuid); };
}

DiskChecks::~DiskChecks() { stopping_->store(true); }

bool DiskChecks::isRunning(const QString& uuid) const {
  const auto it = checks_.constFind(uuid);
  return it != checks_.cend() && !it->report;
}

void DiskChecks::verifyDisk(const VolumeIdentity& disk) {
  if (!in_.db() || !disk.rootPath) return;
  if (isRunning(disk.uuid)) return;
  const std::optional<DiskCheckState> before =
      checks_.contains(disk.uuid) ? std::optional(checks_.value(disk.uuid)) : std::nullopt;
  checks_.insert(disk.uuid, DiskCheckState{});
  emit diskChecksChanged();

  const QPointer<DiskChecks> self(this);
  const QString uuid = disk.uuid;
  auto work = [self, library = files_(in_.db(), uuid), disk, uuid, root = *disk.rootPath,
               stopping = stopping_]() -> Outcome {
    // A clone plugged in beside the disk shares its UUID: its bytes would be recorded as the other disk's.
    const QStringList others = VolumeIdentity::otherDisksWithSameUUID(disk);
    if (!others.isEmpty())
      return {disk.name + QStringLiteral(" n'est pas vérifié : ") +
                  CloneWords::pluggedTogether(root, others, QStringLiteral("la vérification porte sur le bon disque")),
              {}};
    const SleepInhibitor awake(QStringLiteral("Vérification d'un disque"));
    return {std::nullopt,
            DiskVerifier::verify(
                library, root, [stopping] { return stopping->load(); },
                [self, uuid](int done, int total) {
                  // The screen moves every ten files and shows the last step.
                  if (done % 10 != 0 && done != total) return;
                  Async::post(nullptr, [self, uuid, done, total] {  // the guard is looked at on the main thread only
                    if (!self) return;
                    const auto it = self->checks_.find(uuid);
                    if (it == self->checks_.end() || it->report) return;
                    it->done = done;
                    it->total = total;
                    emit self->diskChecksChanged();
                  });
                })};
  };
  Async::run(this, std::move(work), [this, disk, before](const Outcome& outcome) {
    if (!outcome.refusal) return ended(disk, outcome.report);
    // Nothing read: the disk keeps what its last check found.
    if (before)
      checks_.insert(disk.uuid, *before);
    else
      checks_.remove(disk.uuid);
    emit diskChecksChanged();
    in_.report(*outcome.refusal);
  });
}

void DiskChecks::ended(const VolumeIdentity& disk, const DiskVerifier::Report& report) {
  DiskCheckState& state = checks_[disk.uuid];
  state.report = report;
  state.finished = QDateTime::currentDateTimeUtc();
  emit diskChecksChanged();

  // Damaged and unreadable files are worth knowing even from a check cut short.
  const QString name = TwinDisks::besidePlugged(disk.name, disk.uuid, in_.volumes());
  for (const QString& line : DiskCheckNotice::logLines(report, name)) ErrorLog::append(line);
  // What the check found is in the library now: the screens that say how safe a file or project is read it again.
  if (report.checked > 0 || !report.unreadable.isEmpty()) in_.bumpIndexVersion();
  if (report.state == DiskVerifier::Report::State::cancelled) return;  // the application is quitting
  if (report.complete()) in_.changeSettings([&](AppSettings& s) { s.diskChecked.insert(disk.uuid, *state.finished); });
  const DiskCheckNotice notice = DiskCheckNotice::of(report, name);
  // A disk gone before its check ended has no panel left to show what the check found: the window says it.
  const QList<VolumeIdentity>& mounted = in_.volumes();
  const bool onItsPanel =
      std::any_of(mounted.cbegin(), mounted.cend(), [&](const VolumeIdentity& v) { return v.uuid == disk.uuid; });
  if (!onItsPanel && !(report.complete() && report.ok()))
    in_.report(Sentence::then(notice.title.section(QLatin1Char(' '), 1), notice.body));
  Notifier::Notification n;
  n.title = notice.title;
  n.body = notice.body;
  n.sound = QStringLiteral("Glass");
  in_.notify(n);
}
