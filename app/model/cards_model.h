#pragma once

#include "app/cards/detected_card.h"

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
  const std::optional<QString>& selectedProject() const { return selectedProject_; }
  // A real change is announced, then told with the old value (projectChosen).
  void setSelectedProject(const std::optional<QString>& project);
  const QString& cameraName() const { return cameraName_; }
  void setCameraName(const QString& name);
  const QString& cardName() const { return cardName_; }
  void setCardName(const QString& name);
  const QString& cardOperator() const { return cardOperator_; }
  void setCardOperator(const QString& name);
  const QString& shootingNote() const { return shootingNote_; }
  void setShootingNote(const QString& note);
  const QString& cardSubProject() const { return cardSubProject_; }
  void setCardSubProject(const QString& subProject);
  bool twoDisks() const { return twoDisks_; }
  void setTwoDisks(bool on);
  const std::optional<QString>& chosenWorkUUID() const { return chosenWorkUUID_; }
  void setChosenWorkUUID(const std::optional<QString>& uuid);
  const std::optional<QString>& chosenBackupUUID() const { return chosenBackupUUID_; }
  void setChosenBackupUUID(const std::optional<QString>& uuid);
  // A queued card's video folder while it is being started; it stands in for the setting as fallback. Not observed.
  const std::optional<QString>& rushFolderOverride() const { return rushFolderOverride_; }
  void setRushFolderOverride(const std::optional<QString>& folder) { rushFolderOverride_ = folder; }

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
  std::optional<QString> selectedProject_;
  QString cameraName_;
  QString cardName_;
  QString cardOperator_;
  QString shootingNote_;
  QString cardSubProject_ = QStringLiteral("Général");
  bool twoDisks_ = true;
  std::optional<QString> chosenWorkUUID_;
  std::optional<QString> chosenBackupUUID_;
  std::optional<QString> rushFolderOverride_;
};
