/*
 * Turns the report of a disk check into the French title and body shown to the user, and into log
 * lines. The report's state is tested before its findings, so a check cut short can't be presented
 * as passed, whatever it had read. Nothing is stored: the results depend on the arguments alone.
 */
#include "core/volumes/disk_check_notice.h"

namespace {

QString toRecover(qsizetype n) {
  return QString::number(n) + QStringLiteral(" fichier(s) à récupérer depuis une autre copie.");
}

// Asked only for a check that is not complete; for a complete one the text is empty.
QString whyIncomplete(const DiskVerifier::Report& report) {
  switch (report.state) {
    case DiskVerifier::Report::State::diskLost: return QStringLiteral("le disque a été débranché");
    case DiskVerifier::Report::State::cancelled: return QStringLiteral("vérification arrêtée");
    case DiskVerifier::Report::State::failed:
      return report.failure.isEmpty()
                 ? QStringLiteral("la bibliothèque n'a pas répondu")
                 : QStringLiteral("la bibliothèque n'a pas répondu (") + report.failure + QLatin1Char(')');
    case DiskVerifier::Report::State::complete: break;
  }
  return QString();
}

}  // namespace

DiskCheckNotice DiskCheckNotice::of(const DiskVerifier::Report& report, const QString& diskName) {
  // Damaged and unreadable files are added up because both need another copy; missing files are
  // left out.
  const qsizetype bad = report.damaged.size() + report.unreadable.size();
  if (!report.complete() && report.total == 0) {
    // The library could not even list the disk's files.
    return {QStringLiteral("⚠️ ") + diskName + QStringLiteral(" : vérification incomplète"),
            QStringLiteral("Aucun fichier relu : ") + whyIncomplete(report) + QLatin1Char('.')};
  }
  if (!report.complete()) {
    // The figures need not add up to the total: with 100 files, 40 read, 2 unreadable and 1
    // missing, the text says 40 read and 57 not checked, since notChecked() also takes off the
    // other 3.
    QString body = QString::number(report.checked) + QStringLiteral(" fichiers relus sur ") +
                   QString::number(report.total) + QStringLiteral(", ") + QString::number(report.notChecked()) +
                   QStringLiteral(" non vérifiés : ") + whyIncomplete(report) + QLatin1Char('.');
    if (bad > 0) body += QLatin1Char(' ') + toRecover(bad);
    return {QStringLiteral("⚠️ ") + diskName + QStringLiteral(" : vérification incomplète"), body};
  }
  if (report.ok()) {
    // Files gone from the disk are no damage, but a disk that lost some is not « without problem ».
    const QString body = report.missing.isEmpty()
                             ? QString::number(report.checked) + QStringLiteral(" fichiers relus, aucun problème.")
                             : QString::number(report.checked) + QStringLiteral(" fichiers relus, aucun abîmé ; ") +
                                   QString::number(report.missing.size()) +
                                   QStringLiteral(" fichier(s) absent(s) du disque.");
    return {QStringLiteral("✅ ") + diskName + QStringLiteral(" vérifié"), body};
  }
  // Reached only by a complete check that failed ok(), so bad is at least 1.
  return {QStringLiteral("⚠️ ") + diskName + QStringLiteral(" : fichiers abîmés"), toRecover(bad)};
}

QStringList DiskCheckNotice::logLines(const DiskVerifier::Report& report, const QString& diskName) {
  QStringList lines;
  // Pointers spare a copy of the lists; missing files get no log line.
  for (const QStringList* list : {&report.damaged, &report.unreadable})
    for (const QString& path : *list)
      lines.append(QStringLiteral("Vérification ") + diskName + QStringLiteral(" : ") + path);
  return lines;
}
