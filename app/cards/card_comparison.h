#pragma once

#include "app/cards/detected_card.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Whether the bytes of a card are still being compared with the copies a project's disks hold. Until they are, what
// the disks already hold of the card is not known, and no count of it is to be shown. Kept by a screen: the card's
// files are gone through once, then only those still waiting.
class CardComparison {
 public:
  // True while a file of the card has copies in the project that carry a digest, and no read of it has ended. A card
  // with folders that could not be read is never compared.
  bool pending(const DetectedCard& card, const std::optional<QString>& project);

 private:
  QUuid card_;
  std::optional<QString> project_;
  qsizetype known_ = -1;
  QList<CardFile> waiting_;  // files whose read has not ended when last looked at
};
