#pragma once

#include "core/ingest/card_inspection.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// What the card panel says of the parts of a card that will not be copied although they are on it: the folders that
// could not be read, and the entries that are neither files nor folders (links, pipes, devices, sockets). Hidden
// when the card has neither.
class CardReadNotes : public QWidget {
  Q_OBJECT

 public:
  explicit CardReadNotes(QWidget* parent = nullptr);

  void update(const CardInspection& inspection, const QString& cardName);

  // The lines shown, absent when there is nothing to say; the root of the card is named by the card's name.
  static std::optional<QString> unreadLine(const CardInspection& inspection, const QString& cardName);
  static std::optional<QString> leftAsideLine(const CardInspection& inspection);

 private:
  QLabel* unread_;
  QLabel* leftAside_;
};
