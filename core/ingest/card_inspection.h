#pragma once

#include "core/ingest/card_file.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What inspecting a card (or a folder taken as one) found.
struct CardInspection {
  bool isCameraCard = false;               // a camera folder stands at the root
  QList<CardFile> files;                   // every regular file, hidden ones too, sorted by relative path
  std::optional<QString> suggestedCamera;  // the short camera name, e.g. "R5C"
  // Folders (relative paths, "" for the root) that could not be opened, or whose listing ended on an error: what
  // they hold is unknown, so the card is never called safe to format.
  QStringList unreadFolders;
  // Entries that are neither a regular file nor a folder (links, pipes, devices, sockets), by relative path: never
  // copied.
  QStringList leftAside;

  friend bool operator==(const CardInspection&, const CardInspection&) = default;
};
