// The copies of the event's project: Travail to Sauvegarde, to Archive, the resumed copy, and the folder counts.
#include "app/event/event_controller.h"

#include "core/ingest/ingest_plan.h"

void EventController::syncMirror() {}

void EventController::replicate(const EventRecord&, const QString&, const Destination&, bool, const PathFilter&,
                                std::function<void(const CopyProgress&)>, Done) {}

void EventController::mirrorDone(const std::optional<MirrorSync::Diff>&, const std::optional<QString>&, int) {}

void EventController::retryMirrorLater() {}

void EventController::applyModified(const QStringList&) {}

void EventController::refreshFolders() {}

void EventController::archiveNow() {}

void EventController::resumeInterrupted() {}
