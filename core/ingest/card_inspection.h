#pragma once

#include "core/ingest/card_file.h"

#include <QList>
#include <QString>

#include <optional>

// What inspecting a card (or a folder taken as one) found.
struct CardInspection {
  bool isCameraCard = false;               // a camera folder stands at the root
  QList<CardFile> files;                   // every regular file that is not hidden, sorted by relative path
  std::optional<QString> suggestedCamera;  // the short camera name, e.g. "R5C"

  friend bool operator==(const CardInspection&, const CardInspection&) = default;
};
