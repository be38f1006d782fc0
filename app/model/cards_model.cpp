#include "app/model/cards_model.h"

#include "app/model/assign.h"

void CardsModel::setCard(const std::optional<DetectedCard>& card) {
  card_ = card;  // a card has no equality of its own: every assignment is a change
  emit cardChanged();
}

void CardsModel::setCardsWaiting(const QList<DetectedCard>& cards) {
  cardsWaiting_ = cards;
  emit cardsWaitingChanged();
}

void CardsModel::setSelectedProject(const std::optional<QString>& project) {
  const std::optional<QString> old = selectedProject_;
  if (!assign(selectedProject_, project)) return;
  emit selectedProjectChanged();
  emit projectChosen(old);
}

void CardsModel::setCameraName(const QString& name) {
  if (assign(cameraName_, name)) emit cameraNameChanged();
}
void CardsModel::setCardName(const QString& name) {
  if (assign(cardName_, name)) emit cardNameChanged();
}
void CardsModel::setCardOperator(const QString& name) {
  if (assign(cardOperator_, name)) emit cardOperatorChanged();
}
void CardsModel::setShootingNote(const QString& note) {
  if (assign(shootingNote_, note)) emit shootingNoteChanged();
}
void CardsModel::setCardSubProject(const QString& subProject) {
  if (assign(cardSubProject_, subProject)) emit cardSubProjectChanged();
}
void CardsModel::setTwoDisks(bool on) {
  if (assign(twoDisks_, on)) emit twoDisksChanged();
}
void CardsModel::setChosenWorkUUID(const std::optional<QString>& uuid) {
  if (assign(chosenWorkUUID_, uuid)) emit chosenWorkUUIDChanged();
}
void CardsModel::setChosenBackupUUID(const std::optional<QString>& uuid) {
  if (assign(chosenBackupUUID_, uuid)) emit chosenBackupUUIDChanged();
}
