#pragma once

#include "core/copy/card_file_hashes.h"
#include "core/ingest/card_inspection.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_info.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// A mounted card, or a folder the user chose, once inspected: its files, their probed metadata, what the library
// already knows of them, and the user's choices for this card.
struct DetectedCard {
  QUuid id;            // new for every inspection
  QString volumePath;  // root of the card's volume, or the chosen folder
  QString volumeName;
  CardInspection inspection;
  QHash<QString, MediaInfo> infos;  // by file path; empty until probing has finished
  bool probing = false;
  int probed = 0;
  QHash<QString, QHash<FileFingerprint, KnownCopy>> known;  // project folder name -> fingerprint -> copy
  bool isFolder = false;
  std::optional<QSet<QString>> selection;  // card-relative paths; absent means every file
  double clockOffset = 0;                  // seconds added to every capture date
  std::optional<bool> rawOnly;             // absent: the camera's remembered choice
  // The card's files as read from the card, for this inspection: shared by every copy of the record.
  std::shared_ptr<CardFileHashes> hashes = std::make_shared<CardFileHashes>();

  struct Count {
    int video = 0;
    int photo = 0;
    int audio = 0;
    friend bool operator==(const Count&, const Count&) = default;
  };
  // The card's files by kind; the selection does not change them.
  Count count() const;
  // The copy of the card's plan whose folder a screen names, among the kinds asked: the first file new to the
  // project, which goes where the user's folder says; one copied before may go back to the folder it lies in. The
  // first of those kinds when every one was copied before; none without any.
  const PlannedCopy* shownCopy(const IngestPlan& plan, const std::function<bool(MediaKind)>& kind) const;
};
