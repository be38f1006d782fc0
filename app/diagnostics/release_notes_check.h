#pragma once

#include "core/diagnostics/release_notes.h"

#include <QList>

#include <optional>

// Whether the release-notes sheet opens at launch, and with which notes.
namespace ReleaseNotesCheck {

struct Decision {
  std::optional<qint64> storeBuild;        // the build to store as seen; none: nothing happens
  std::optional<QList<ReleaseNote>> show;  // the sheet opens with these notes (empty: the welcome sheet)
  friend bool operator==(const Decision&, const Decision&) = default;
};

Decision decide(qint64 currentBuild, qint64 lastNotesBuild, bool tourSeen);

// The user-defaults flag the guided tour sets once seen.
inline const char* const tourSeenKey = "tourSeen";

}  // namespace ReleaseNotesCheck
