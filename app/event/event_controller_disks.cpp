// Which disk plays which role, their comings and goings, their space, and the battery.
#include "app/cards/import_job.h"
#include "app/event/event_controller.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"

std::optional<VolumeIdentity> EventController::volume(const std::optional<QString>& uuid) const {
  if (!uuid) return std::nullopt;
  return DisksModel::firstWithUUID(parts_.disks.volumes(), *uuid);
}

std::optional<QString> EventController::role(const QString& uuid) const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return std::nullopt;
  // Tested in this order: a disk that holds two roles is named by the first.
  if (ev->workUUID == uuid) return QStringLiteral("Travail");
  if (ev->mirrorUUID == uuid) return QStringLiteral("Sauvegarde");
  if (ev->archiveUUID == uuid) return QStringLiteral("Archive");
  return std::nullopt;
}

bool EventController::mirrorMounted() const {
  const std::optional<EventRecord>& ev = event();
  return ev && volume(ev->mirrorUUID).has_value();
}

bool EventController::archiveMounted() const {
  const std::optional<EventRecord>& ev = event();
  return ev && volume(ev->archiveUUID).has_value();
}

namespace {

bool importsInto(const ImportJob& job, const EventRecord& ev) {
  if (job.project != ev.project) return false;
  switch (job.step) {
    case ImportJob::Step::waiting:
    case ImportJob::Step::preparing:
    case ImportJob::Step::copying:
    case ImportJob::Step::verifying: return true;
    case ImportJob::Step::done:
    case ImportJob::Step::failed: return false;
  }
  return false;
}

}  // namespace

bool EventController::importRunning() const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return false;
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  return std::any_of(jobs.begin(), jobs.end(), [&](const ImportJob& j) { return importsInto(j, *ev); });
}

qint64 EventController::pendingImportBytes() const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return 0;
  qint64 total = 0;
  for (const ImportJob& j : parts_.imports.jobs()) {
    if (!importsInto(j, *ev)) continue;
    if (!j.progress || j.progress->bytesTotal < 1) {
      total += j.bytes;
    } else {
      const double left = 1.0 - double(j.progress->bytesDone) / double(j.progress->bytesTotal);
      total += qint64(double(j.bytes) * left);
    }
  }
  return total;
}

void EventController::volumeMounted(const QString&) {}

void EventController::volumeUnmounted(const QString&, const QString&) {}

void EventController::checkSpace() {}

void EventController::checkPower() {}
