// The user's decisions on changed and missing files, and the renames replayed on Sauvegarde and Archive.
#include "app/event/event_controller.h"

void EventController::decide(const QStringList&, bool) {}

void EventController::applyMoves() {}

void EventController::applyArchiveMoves() {}

QList<MirrorSync::Diff::Move> EventController::pendingArchiveMoves() const { return {}; }

void EventController::setPendingArchiveMoves(const QList<MirrorSync::Diff::Move>&) {}

QString EventController::archiveMovesKey() const { return {}; }
