#pragma once

#include "app/cards/detected_card.h"
#include "app/model/card_choices.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The card shown, the cards waiting behind it, and the user's choices for the shown card. Main thread.
class CardsModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const std::optional<DetectedCard>& card() const { return card_; }
  void setCard(const std::optional<DetectedCard>& card);
  const QList<DetectedCard>& cardsWaiting() const { return cardsWaiting_; }
  void setCardsWaiting(const QList<DetectedCard>& cards);
  const std::optional<QString>& selectedProject() const { return choices_.project; }
  // A real change is announced, then told with the old value (projectChosen).
  void setSelectedProject(const std::optional<QString>& project);
  const QString& cameraName() const { return choices_.camera; }
  void setCameraName(const QString& name);
  const QString& cardName() const { return choices_.cardName; }
  void setCardName(const QString& name);
  const QString& cardOperator() const { return choices_.operatorName; }
  void setCardOperator(const QString& name);
  const QString& shootingNote() const { return choices_.note; }
  void setShootingNote(const QString& note);
  const QString& cardSubProject() const { return choices_.subProject; }
  void setCardSubProject(const QString& subProject);
  bool twoDisks() const { return choices_.twoDisks; }
  void setTwoDisks(bool on);
  const std::optional<QString>& chosenWorkUUID() const { return choices_.work; }
  void setChosenWorkUUID(const std::optional<QString>& uuid);
  const std::optional<QString>& chosenBackupUUID() const { return choices_.backup; }
  void setChosenBackupUUID(const std::optional<QString>& uuid);
  // The shown card's choices as one value, for the plan and the import's start.
  const CardChoices& choices() const { return choices_; }

 signals:
  void cardChanged();
  void cardsWaitingChanged();
  void selectedProjectChanged();
  // After selectedProjectChanged: the disks remembered for the project follow the choice.
  void projectChosen(const std::optional<QString>& old);
  void cameraNameChanged();
  void cardNameChanged();
  void cardOperatorChanged();
  void shootingNoteChanged();
  void cardSubProjectChanged();
  void twoDisksChanged();
  void chosenWorkUUIDChanged();
  void chosenBackupUUIDChanged();

 private:
  std::optional<DetectedCard> card_;
  QList<DetectedCard> cardsWaiting_;
  CardChoices choices_;
};
