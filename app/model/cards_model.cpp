/*
 * Stores the shown card, the queue behind it and the choices made for it, and signals what was
 * set. The choice setters go through assign() and emit only when it reports a change, so setting
 * the same value again is silent. The setters for the card and the queue emit on every call.
 */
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
  // Copied by value before assign() overwrites the field: a reference would hand projectChosen the
  // new project as the old one.
  const std::optional<QString> old = choices_.project;
  if (!assign(choices_.project, project)) return;
  emit selectedProjectChanged();
  emit projectChosen(old);
}

void CardsModel::setCameraName(const QString& name) {
  if (assign(choices_.camera, name)) emit cameraNameChanged();
}
void CardsModel::setCardName(const QString& name) {
  if (assign(choices_.cardName, name)) emit cardNameChanged();
}
void CardsModel::setCardOperator(const QString& name) {
  if (assign(choices_.operatorName, name)) emit cardOperatorChanged();
}
void CardsModel::setShootingNote(const QString& note) {
  if (assign(choices_.note, note)) emit shootingNoteChanged();
}
void CardsModel::setCardSubProject(const QString& subProject) {
  if (assign(choices_.subProject, subProject)) emit cardSubProjectChanged();
}
void CardsModel::setTwoDisks(bool on) {
  if (assign(choices_.twoDisks, on)) emit twoDisksChanged();
}
void CardsModel::setChosenWorkUUID(const std::optional<QString>& uuid) {
  if (assign(choices_.work, uuid)) emit chosenWorkUUIDChanged();
}
// Empty means no pick: outside an event, DisksModel::backup() then looks for a disk already
// holding the project.
void CardsModel::setChosenBackupUUID(const std::optional<QString>& uuid) {
  if (assign(choices_.backup, uuid)) emit chosenBackupUUIDChanged();
}
