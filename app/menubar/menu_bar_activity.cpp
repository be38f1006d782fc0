/*
 * Turns lists and flags from the model into the short French texts and coloured rows of the
 * menu-bar extra. The functions keep no state between calls, so a caller passes fresh values each
 * time something changes and replaces the old rows with the result. The label and the job lists
 * rest on the same running and waiting filters, while the row builders walk their input in the
 * order given and never sort it. Where a row is capped or chosen by state, the first match wins,
 * so the order of the tests inside each function matters.
 */
#include "app/menubar/menu_bar_activity.h"

#include "common/french_dates.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace MenuBarActivity {

QList<ImportJob> running(const QList<ImportJob>& jobs) {
  QList<ImportJob> out;
  for (const ImportJob& j : jobs)
    if (j.running()) out.append(j);
  return out;
}

QList<ImportJob> waiting(const QList<ImportJob>& jobs) {
  QList<ImportJob> out;
  for (const ImportJob& j : jobs)
    if (j.step == ImportJob::Step::waiting) out.append(j);
  return out;
}

// Jobs are pooled by bytes rather than averaged, so a large card weighs more than a small one. A
// running job without progress adds to neither sum: one at 500 of 1000 bytes beside one still
// preparing gives "50 %".
Label label(const QList<ImportJob>& jobs) {
  const QList<ImportJob> now = running(jobs);
  // With nothing running, a waiting job still fills the symbol; finished and failed jobs do not
  // count.
  if (now.isEmpty()) return {waiting(jobs).isEmpty() ? QStringLiteral("sdcard") : QStringLiteral("sdcard.fill"), {}};
  // Sums are kept as doubles so that the multiplication by 100 cannot overflow a 64-bit integer on
  // very large copies.
  double total = 0, done = 0;
  for (const ImportJob& j : now)
    if (j.progress) {
      total += double(j.progress->bytesTotal);
      done += double(j.progress->bytesDone);
    }
  // Covers running jobs that have no progress yet or a total of zero, and keeps the division below
  // from dividing by zero.
  if (total < 1) return {QStringLiteral("sdcard.fill"), QStringLiteral("…")};
  return {QStringLiteral("sdcard.fill"),
          QString::number(qint64(std::trunc(done * 100 / total))) + QStringLiteral(" %")};
}

// Truncation keeps 100 for a copy whose bytes are all done: 999 of 1000 gives 99.
std::optional<int> percent(const std::optional<CopyProgress>& p) {
  if (!p || p->bytesTotal < 1) return std::nullopt;
  return int(std::trunc(double(p->bytesDone) * 100 / double(p->bytesTotal)));
}

// Every step other than preparing gets the copy wording, so this is meant for jobs that are
// running. A preparing job returns before its finish estimate is looked at.
QString caption(const ImportJob& job, const QDateTime& now) {
  if (job.step == ImportJob::Step::preparing) return QStringLiteral("Préparation");
  QString text = QStringLiteral("Copie et vérification");
  if (job.progress && job.progress->finishAt) {
    const QDateTime at = *job.progress->finishAt;
    const double minutes = double(now.msecsTo(at)) / 60000.0;
    // Rounds to the nearest minute but never goes below one, so an estimate that is nearly reached
    // or already past still reads sensibly: 90 s gives 2, 40 s gives 1, and 30 s late rounds to -1
    // and is raised to 1.
    const qint64 m = qMax<qint64>(1, qint64(std::round(minutes)));
    text += QStringLiteral(" · encore ~") + QString::number(m) + QStringLiteral(" min (fin vers ") +
            at.toLocalTime().toString(QStringLiteral("H 'h' mm")) + u')';
  }
  return text;
}

// Owed copies and background jobs have no flag in the situation, so neither of them alone makes it
// non-empty.
bool empty(const Situation& s) {
  return !s.runningOrWaiting && !s.finishedJobs && !s.event && !s.describing && !s.scanning && !s.card;
}

QList<Light> lastCards(const QList<ImportJob>& jobs) {
  QList<Light> rows;
  for (const ImportJob& j : jobs) {
    // Unfinished jobs are skipped before the limit is checked, so they never use up one of the
    // four rows.
    if (!j.finished()) continue;
    if (rows.size() == 4) break;
    // The first matching verdict wins. A failure hides all the rest, and a card with an unsaved
    // date stays orange even if its job is also marked formatable; testing formatable earlier
    // would turn it green.
    if (j.step == ImportJob::Step::failed)
      rows.append({Tone::red, j.title, j.failedText()});
    else if (j.cardUnsavedSince)
      rows.append({Tone::orange, j.title, j.formatLabel().value_or(QStringLiteral("Terminé"))});
    else if (j.formatable)
      rows.append({Tone::green, j.title, QStringLiteral("Formatable")});
    else if (j.singleCopy)
      rows.append({Tone::orange, j.title, QStringLiteral("Formatable · une seule copie")});
    else
      rows.append({Tone::orange, j.title, QStringLiteral("Terminé")});
  }
  return rows;
}

QList<Light> eventCards(const QList<EventCard>& cards, const std::function<QString(const EventCard&)>& stateText) {
  QList<Light> rows;
  for (const EventCard& c : cards) {
    if (rows.size() == 4) break;
    // Permission to format is asked first, then the error state; whatever remains, including a
    // state added later, falls to orange.
    const Tone tone = EventCard::canFormat(c.state)        ? Tone::green
                      : c.state == EventCard::State::error ? Tone::red
                                                           : Tone::orange;
    // An empty function object would throw when called, so without one the detail is left blank.
    rows.append({tone, c.label + QStringLiteral(" · ") + c.camera, stateText ? stateText(c) : QString()});
  }
  return rows;
}

Light centralRow(const EventStatus& status) {
  // Only the count in the text varies, not the tone: two formatable cards out of five read "2 / 5
  // cartes formatables" and none reads "0 / 5", both in green.
  const auto formatable =
      std::count_if(status.cards.cbegin(), status.cards.cend(), [](const EventStatus::Card& c) { return c.canFormat; });
  return {Tone::green, QStringLiteral("Ordinateur central · ") + status.central,
          QString::number(formatable) + QStringLiteral(" / ") + QString::number(status.cards.size()) +
              QStringLiteral(" cartes formatables")};
}

QList<Light> stationRows(const QList<StationStatus>& stations, const QDateTime& now) {
  QList<Light> rows;
  for (const StationStatus& s : stations) {
    const bool fresh = EventExchange::connected(s.updated, now);
    // Age is judged before the transfers, because a stale status may still list copies that were
    // under way when it was written; such a station reads "muet", not "copie en cours".
    const QString detail = !fresh                  ? QStringLiteral("muet")
                           : s.transfers.isEmpty() ? QStringLiteral("relié")
                                                   : QStringLiteral("copie en cours");
    rows.append({fresh ? Tone::green : Tone::grey, QStringLiteral("Poste · ") + s.name, detail});
  }
  return rows;
}

std::optional<Light> describing(bool running, const std::optional<std::pair<int, int>>& status) {
  if (!running || !status) return std::nullopt;
  const QLocale locale = FrenchDates::locale();
  return Light{Tone::grey, QStringLiteral("Description des fichiers"),
               locale.toString(status->first) + QStringLiteral(" / ") + locale.toString(status->second)};
}

// Only the presence of a problem changes the detail; its own text is not shown here and the row
// sends the reader to the window instead.
std::optional<Light> owedCopies(int n, const std::optional<QString>& problem) {
  if (n < 1) return std::nullopt;
  return Light{Tone::orange,
               QString::number(n) + QStringLiteral(" import") +
                   (n == 1 ? QStringLiteral(" attend") : QStringLiteral("s attendent")) +
                   QStringLiteral(" la Sauvegarde"),
               problem ? QStringLiteral("copie arrêtée, voir la fenêtre") : QStringLiteral("branche-la")};
}

QList<Light> backgroundJobs(const QList<CopyCoordinator::Work>& work) {
  QList<Light> rows;
  for (const CopyCoordinator::Work& w : work) {
    // Card copies get no row here; the other kinds keep their given order.
    if (w.kind == CopyCoordinator::Kind::card) continue;
    if (w.running)
      rows.append({Tone::accent, w.label, QStringLiteral("en cours")});
    else
      rows.append({Tone::grey, w.label,
                   w.waitingFor ? QStringLiteral("attend : ") + *w.waitingFor : QStringLiteral("attend son tour")});
  }
  return rows;
}

Light scan(const Scan& s, const QList<VolumeIdentity>& volumes) {
  // Stays as the generic word when no known volume carries the scanned identifier.
  QString disk = QStringLiteral("Disque");
  for (const VolumeIdentity& v : volumes)
    if (v.uuid == s.uuid) {
      disk = v.name;
      break;
    }
  QString suffix;
  // The phase is matched by its exact French text, accents included. An unlisted phase is shown in
  // lower case, so "Vignettes" gives " (vignettes)", while the quick pass gets no suffix.
  if (s.phase == u"Métadonnées")
    suffix = QStringLiteral(" (infos des fichiers)");
  else if (s.phase != u"Passage rapide")
    suffix = QStringLiteral(" (") + s.phase.toLower() + u')';
  const QLocale locale;
  // The thumbnail count takes over as soon as a total is known: 3 done of 40 reads "3 / 40" even
  // if 12 files were seen. Until then the files seen are shown alone.
  const QString count = s.thumbsTotal >= 1
                            ? locale.toString(s.thumbsDone) + QStringLiteral(" / ") + locale.toString(s.thumbsTotal)
                            : locale.toString(s.filesSeen);
  return {Tone::accent, QStringLiteral("Lecture de ") + disk + suffix, count + QStringLiteral(" fichiers")};
}

}  // namespace MenuBarActivity
