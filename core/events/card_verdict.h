#pragma once

#include "core/database/ingest_record.h"
#include "core/events/event_card.h"
#include "core/ingest/ingest_plan.h"

#include <QString>

#include <optional>

// May this card be formatted? The state recorded for the ingest, whether the card is ejected, and the sentence shown
// on the import job, from the outcome of its copy. A pure function of its input.
struct CardVerdict {
  struct Input {
    int failed = 0;  // copied files not identical on at least one destination
    int disks = 2;   // 1: work disk only; 2: work and backup disks. Fill it with diskCount: one disk counts once.
    bool sameDisk = false;  // two destinations were asked for and both lie on one physical disk (disks is then 1)
    bool isFolder = false;
    bool inEvent = false;
    bool station = false;
    bool archived = false;
    int notImported = 0;  // card files that must be saved and are not yet saved twice
    // Card entries no import takes (links, pipes, devices, sockets): they stay on the card alone.
    int leftAside = 0;
    int ignoredTwins = 0;
    bool autoEject = true;
    int unreadFolders = 0;  // card folders that could not be read: what they hold was never seen, let alone copied
  };

  IngestRecord::Status status = IngestRecord::Status::complete;
  bool formatable = false;
  bool singleCopy = false;
  bool eject = false;
  QString message;
  bool ignoredTwinsLeft = false;
  // In a shoot, the card waits for nothing but its second copy, which the central computer makes: once that copy
  // is proven, the card may be formatted.
  bool waitsForBackup = false;

  // The opening of the message of a card that waits for the central computer's backup, and what replaces it once
  // the central's receipt proves that backup.
  static QString waitingForBackup();
  static QString backedUpByCentral();
  // A card with files not saved (yet, or no longer: one rewritten on the card since its import), and the short line
  // a finished import of it shows then in place of « Formatable ».
  static QString formatableOnceSaved();
  static QString noLongerSaved();

  static CardVerdict decide(const Input& input);
  static IngestRecord::Status statusFor(int failed, int disks, bool station, bool inEvent);
  // The number of physical disks among the destinations: two folders, or two partitions, of one disk are one disk,
  // and so are two destinations with one volume UUID.
  static int diskCount(const QList<Destination>& destinations);

  friend bool operator==(const CardVerdict&, const CardVerdict&) = default;
};

// The short line under an import job or an event card.
namespace FormatHint {
std::optional<QString> text(int verifiedCopies);
}

// How many verified copies a card in that event state has.
int verifiedCopies(EventCard::State state);
