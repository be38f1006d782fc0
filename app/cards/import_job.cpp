/*
 * Turns an import's step and flags into the texts and answers that screens show. Progress reports
 * yield the next step, a late central receipt changes the flags, and label, hint and message are
 * worked out from them on each call. Two scans of the job list tell whether another import still
 * needs the same card.
 */
#include "app/cards/import_job.h"

#include "core/events/card_verdict.h"

#include <QDir>

#include <algorithm>

ImportJob::Step ImportJob::stepOnProgress(Step current, CopyProgress::Phase::Kind phase, bool writesDone) {
  using Kind = CopyProgress::Phase::Kind;
  if (isFinished(current) || (phase != Kind::copying && phase != Kind::verifying)) return current;
  const Step reported = phase == Kind::verifying && writesDone ? Step::verifying : Step::copying;
  // The enum's order makes this one-way: a copying report for a job at verifying leaves it at
  // verifying, while a waiting job moves up to copying.
  return std::max(current, reported);
}

void ImportJob::centralBackupProven() {
  if (!waitsForCentral || step != Step::done) return;
  waitsForCentral = false;
  backedUpByCentral = formatable = true;
  // What else the verdict said (the photos left on the card by choice) still holds.
  const QString waiting = CardVerdict::waitingForBackup();
  // Cuts the waiting text off the front and keeps the remainder; a message that starts otherwise
  // is replaced whole.
  const QString rest = message && message->startsWith(waiting) ? message->mid(waiting.size()) : QString();
  message = CardVerdict::backedUpByCentral() + rest;
}

QString ImportJob::failedText() const { return copyEnded ? QStringLiteral("Incomplet") : QStringLiteral("Arrêté"); }

std::optional<QString> ImportJob::formatLabel() const {
  if (step != Step::done || !cardPath) return std::nullopt;
  if (cardUnsavedSince) return CardVerdict::noLongerSaved();
  const QString suffix =
      ignoredTwins >= 1 ? QStringLiteral(" · %1 JPEG/HEIF non copiés (ton choix)").arg(ignoredTwins) : QString();
  // Order matters: centralBackupProven() sets formatable too, so testing that first would name the
  // wrong disks.
  if (backedUpByCentral) return QStringLiteral("Formatable · vérifiée sur ce disque et l'ordinateur central") + suffix;
  if (singleCopy) return QStringLiteral("Formatable · une seule copie") + suffix;
  if (formatable) return QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde") + suffix;
  return std::nullopt;
}

std::optional<QString> ImportJob::formatHint() const {
  if (step != Step::done || !cardPath || cardUnsavedSince) return std::nullopt;
  // singleCopy is tested before formatable, since both are set together; mode counts only for a
  // plain formatable job.
  return FormatHint::text(backedUpByCentral ? 2 : singleCopy ? 1 : formatable ? mode : 0);
}

std::optional<QString> ImportJob::shownMessage() const {
  if (cardUnsavedSince && step == Step::done) return CardVerdict::formatableOnceSaved();
  return message;
}

bool ImportJob::anotherUnfinished(const QList<ImportJob>& jobs, const QString& cardPath, const QUuid& job) {
  return std::any_of(jobs.cbegin(), jobs.cend(),
                     [&](const ImportJob& j) { return j.id != job && j.cardPath == cardPath && j.unfinished(); });
}

bool ImportJob::readByAnother(const QList<ImportJob>& jobs, const QString& cardPath, const QUuid& job) {
  const QString card = QDir::cleanPath(cardPath);
  return std::any_of(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) {
    if (j.id == job || !j.unfinished()) return false;
    const std::optional<QString> source = j.cardPath ? j.cardPath
                                          : j.entry  ? std::optional(j.entry->cardPath)
                                                     : std::nullopt;
    if (!source || source->isEmpty()) return false;
    const QString read = QDir::cleanPath(*source);
    // The added slash keeps /m/CARD2 from matching /m/CARD, while /m/CARD/DCIM does match.
    return read == card || read.startsWith(card + QLatin1Char('/'));
  });
}
