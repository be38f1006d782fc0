/*
 * Works out from two build numbers and the tour flag what to store and what to show, leaving both
 * to the caller.
 */
#include "app/diagnostics/release_notes_check.h"

namespace ReleaseNotesCheck {

Decision decide(qint64 currentBuild, qint64 lastNotesBuild, bool tourSeen) {
  if (currentBuild < 1 || currentBuild == lastNotesBuild) return {};
  // With 0 as the last build, a current build of 480 asks for the notes between 474 and 480.
  const qint64 lastSeen = lastNotesBuild == 0 ? 474 : lastNotesBuild;
  const QList<ReleaseNote> notes = tourSeen ? ReleaseNotes::unseen(lastSeen, currentBuild) : QList<ReleaseNote>();
  Decision d;
  d.storeBuild = currentBuild;
  // A seen tour without new notes still stores the build but opens nothing.
  if (!tourSeen || !notes.isEmpty()) d.show = notes;
  return d;
}

}  // namespace ReleaseNotesCheck
