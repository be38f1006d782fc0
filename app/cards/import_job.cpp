#include "app/cards/import_job.h"

#include "core/events/card_verdict.h"

#include <algorithm>

ImportJob::Step ImportJob::stepOnProgress(Step current, CopyProgress::Phase::Kind phase, bool writesDone) {
  using Kind = CopyProgress::Phase::Kind;
  if (isFinished(current) || (phase != Kind::copying && phase != Kind::verifying)) return current;
  const Step reported = phase == Kind::verifying && writesDone ? Step::verifying : Step::copying;
  return std::max(current, reported);
}

QString ImportJob::failedText() const { return copyEnded ? QStringLiteral("Incomplet") : QStringLiteral("Arrêté"); }

std::optional<QString> ImportJob::formatLabel() const {
  if (step != Step::done || !cardPath) return std::nullopt;
  const QString suffix =
      ignoredTwins >= 1 ? QStringLiteral(" · %1 JPEG/HEIF non copiés (ton choix)").arg(ignoredTwins) : QString();
  if (singleCopy) return QStringLiteral("Formatable · une seule copie") + suffix;
  if (formatable) return QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde") + suffix;
  return std::nullopt;
}

std::optional<QString> ImportJob::formatHint() const {
  if (step != Step::done || !cardPath) return std::nullopt;
  return FormatHint::text(singleCopy ? 1 : formatable ? mode : 0);
}
