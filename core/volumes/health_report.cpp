/*
 * Turns plain facts into the lines of the health section, each with a level and a text for the
 * user. The builders test their facts in order and return at the first that decides, so a later
 * test can rely on the earlier ones having failed. Ages are measured from input.now, not from the
 * clock, so the same input gives the same lines.
 */
#include "core/volumes/health_report.h"

#include "common/platform_words.h"

namespace HealthReport {

namespace {

using Level = HealthLine::Level;

HealthLine directory(const Input& input) {
  const QString title = PlatformWords::apply(QStringLiteral("Annuaire sur ce Mac"));
  if (input.directoryRunning)
    return {Level::ok, title, QStringLiteral("Il répond. Il se relance tout seul s'il s'arrête.")};
  return {Level::bad, title,
          PlatformWords::apply(QStringLiteral("Il est éteint. Les autres Mac ne peuvent plus partager."))};
}

}  // namespace

// Counts full 24-hour spans, not calendar dates: 47 hours give 1, 48 give 2. An invalid date gives
// 0, as msecsTo() then returns 0.
qint64 daysSince(const QDateTime& since, const QDateTime& now) {
  // Integer division truncates toward zero, as the day count asks.
  return since.msecsTo(now) / 1000 / 86400;
}

HealthLine backup(const Input& input) {
  const QString title = QStringLiteral("Copie de la mémoire de l'app");
  if (input.backupFolders < 1)
    return {Level::watch, title,
            PlatformWords::apply(QStringLiteral(
                "Aucun dossier choisi (Réglages › Disques). Si le Mac tombe en panne, la liste est perdue."))};
  // The folder test has to come first: without a folder, a copy never made is a setting to choose
  // and stays at watch; with one, it is bad.
  if (!input.lastIndexBackup)
    return {Level::bad, title, QStringLiteral("Jamais faite. Branche le disque choisi pour la copie.")};
  const qint64 days = daysSince(*input.lastIndexBackup, input.now);
  if (days <= 0) return {Level::ok, title, QStringLiteral("Faite aujourd'hui.")};
  if (days <= 2)
    return {Level::ok, title, QStringLiteral("Faite il y a ") + QString::number(days) + QStringLiteral(" jour(s).")};
  const QString late = QStringLiteral("Dernière copie il y a ") + QString::number(days) +
                       QStringLiteral(" jours. Le disque de copie est-il branché ?");
  // Here days is at least 3: 3 to 7 give watch, 8 or more give bad.
  return {days <= 7 ? Level::watch : Level::bad, title, late};
}

HealthLine archives(const Input& input) {
  const QString title = QStringLiteral("Disques d'archive");
  if (input.archivesToCheck != 0)
    return {Level::watch, title,
            QString::number(input.archivesToCheck) +
                QStringLiteral(" disque(s) à relire (plus de 6 mois). Une relecture repère les fichiers abîmés.")};
  return {Level::ok, title, QStringLiteral("Tous relus il y a moins de 6 mois.")};
}

HealthLine team(const Input& input) {
  const QString title = QStringLiteral("Équipe à distance");
  // Tested before the last update, so a recent one can't hide a directory that doesn't answer.
  if (input.teamOffline)
    return {Level::watch, title,
            QStringLiteral("L'annuaire ne répond pas. Les copies et les imports ne sont pas touchés.")};
  if (!input.teamLastSync) return {Level::watch, title, QStringLiteral("Pas encore de mise à jour reçue.")};
  const qint64 days = daysSince(*input.teamLastSync, input.now);
  // Stricter than the backup line: one full day already gives watch, while 23 hours still reads as
  // up to date.
  if (days >= 1)
    return {Level::watch, title,
            QStringLiteral("Dernière mise à jour il y a ") + QString::number(days) + QStringLiteral(" jour(s).")};
  return {Level::ok, title, QStringLiteral("À jour.")};
}

HealthLine errors(const Input& input) {
  const QString title = QStringLiteral("Erreurs notées aujourd'hui");
  // Only an unexpected end asks something of the user here; the log's lines are for support.
  const QString notes =
      input.errorsToday <= 0
          ? QString()
          : QStringLiteral(" Le fichier erreurs.log garde ") + QString::number(input.errorsToday) +
                (input.errorsToday == 1 ? QStringLiteral(" note technique") : QStringLiteral(" notes techniques")) +
                QStringLiteral(" du jour, pour l'assistance : ce qui te demandait d'agir s'est affiché à l'écran.");
  if (input.crashesToday > 0)
    return {Level::watch, title,
            QString::number(input.crashesToday) +
                (input.crashesToday == 1 ? QStringLiteral(" arrêt imprévu") : QStringLiteral(" arrêts imprévus")) +
                QStringLiteral(" de l'app : vérifie dans Importer que les copies en cours sont allées au bout.") +
                notes};
  // Logged errors alone don't raise the level: 3 errors and no crash still give ok, with the note
  // appended.
  return {Level::ok, title,
          (input.errorsToday > 0 ? QStringLiteral("Aucune à traiter.") : QStringLiteral("Aucune.")) + notes};
}

QList<HealthLine> lines(const Input& input) {
  // With neither a team nor a hosted directory the list has three lines, with both it has five.
  QList<HealthLine> list{backup(input), archives(input)};
  if (input.teamConnected) list.append(team(input));
  if (input.hostsDirectory) list.append(directory(input));
  list.append(errors(input));
  return list;
}

}  // namespace HealthReport
