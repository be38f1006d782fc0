/*
 * Lays out one snapshot of the share's progress: two bars for what was sent, or a sentence when
 * there are no files to share, then a row for each sending computer and a closing note. The
 * constructor does the building and keeps no reference to the snapshot, so a new count needs a new
 * view. `countText` and `bar` both rely on `done`, which keeps the tick and the green colour in
 * agreement.
 */
#include "app/screens/team/team_progress_view.h"

#include "app/screens/shell/theme.h"
#include "common/french_dates.h"
#include "common/platform_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Digits are grouped by the locale of `FrenchDates`, not by the default one of the application.
QString grouped(qint64 n) { return FrenchDates::locale().toString(n); }

}  // namespace

TeamProgressView::TeamProgressView(const TeamShareProgress& progress, const QHash<QString, QString>& names,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("teamProgress"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(10);
  if (progress.files != 0) {
    column->addWidget(bar(QStringLiteral("Fiches envoyées"), progress.filesSent, progress.files, std::nullopt));
    std::optional<QString> left;
    // Without an estimate `left` stays empty, and the count simply ends after the total.
    if (const std::optional<int> minutes = progress.thumbMinutesLeft())
      left = QStringLiteral("encore ≈ ") + duration(*minutes);
    column->addWidget(bar(QStringLiteral("Vignettes envoyées"), progress.thumbsSent, progress.thumbs, left));
  } else {
    column->addWidget(Theme::label(PlatformWords::apply(QStringLiteral(
                                       "Ce Mac n'a pas encore de disque lu à partager : il reçoit seulement. L'avancée "
                                       "des envois se voit sur le Mac qui envoie.")),
                                   {.size = 12, .colour = Theme::secondary(), .wrap = true}, this));
  }
  QStringList ids = progress.received.keys();
  // Sorted by id, so that the rows keep their places from one rebuilt view to the next, whatever
  // order the container gives its keys in.
  std::sort(ids.begin(), ids.end());
  for (const QString& id : ids) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("received"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    const QString name = names.contains(id) ? names.value(id) : PlatformWords::apply(QStringLiteral("un autre Mac"));
    h->addWidget(
        Theme::label(QStringLiteral("Reçu de ") + name, {.size = 12, .weight = QFont::DemiBold, .plain = true}, row));
    h->addStretch(1);
    const qint64 files = progress.received.value(id);
    // The singular is for exactly one file: 0 and 2 both read "fichiers". A computer with no
    // thumbnail count shows 0.
    h->addWidget(Theme::label(grouped(files) +
                                  (files == 1 ? QStringLiteral(" fichier · ") : QStringLiteral(" fichiers · ")) +
                                  grouped(progress.receivedThumbs.value(id, 0)) + QStringLiteral(" vignettes"),
                              {.size = 12, .colour = Theme::secondary()}, row));
    column->addWidget(row);
  }
  column->addWidget(Theme::label(PlatformWords::apply(QStringLiteral("Le partage continue tout seul en arrière-plan, "
                                                                     "et reprend où il en était si un Mac s'éteint.")),
                                 {.size = 11, .colour = Theme::secondary(), .wrap = true}, this));
}

QString TeamProgressView::duration(int minutes) {
  // 59 gives "59 min", 60 gives "1 h 00" and 68 gives "1 h 08": the minutes after the hour are
  // padded to two digits.
  if (minutes > 59)
    return QString::number(minutes / 60) + QStringLiteral(" h ") +
           QString::number(minutes % 60).rightJustified(2, u'0');
  return QString::number(minutes) + QStringLiteral(" min");
}

QString TeamProgressView::countText(qint64 sent, qint64 total, const std::optional<QString>& left) {
  QString text = grouped(sent) + QStringLiteral(" / ") + grouped(total);
  // Being done wins over an estimate, so a finished count shows the tick and no time left. A total
  // of 0 counts as done.
  if (done(sent, total))
    text += QStringLiteral(" ✓");
  else if (left)
    text += QStringLiteral(" · ") + *left;
  return text;
}

QWidget* TeamProgressView::bar(const QString& title, qint64 sent, qint64 total, const std::optional<QString>& left) {
  auto* block = new QWidget(this);
  block->setObjectName(QStringLiteral("progressBlock"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->addWidget(Theme::label(title, {.size = 12, .weight = QFont::DemiBold}, block));
  line->addStretch(1);
  const bool finished = done(sent, total);
  QLabel* count = Theme::label(countText(sent, total, left),
                               {.size = 12, .colour = finished ? Theme::green() : Theme::secondary()}, block);
  count->setObjectName(QStringLiteral("count"));
  line->addWidget(count);
  column->addLayout(line);
  auto* progress = new QProgressBar(block);
  progress->setTextVisible(false);
  progress->setFixedHeight(6);
  // The bar shows no text of its own, so the title names it for a screen reader.
  progress->setAccessibleName(title);
  // QProgressBar holds ints: large counts are scaled to keep the ratio.
  const qint64 scale = total < 2 ? 1 : total;
  // Kept within the range: 12 sent of 10 fills the bar at 10, and a negative count gives 0.
  const qint64 value = std::min(sent, total) < 0 ? 0 : std::min(sent, total);
  // A total of 2 500 000 000 gives a divisor of 3 and a maximum of 833 333 333, which fits an int;
  // 1 250 000 000 sent then becomes 416 666 666, still half. Up to 1 000 000 000 the divisor is 1
  // and nothing is rounded.
  const int divisor = scale > 1'000'000'000 ? int(scale / 1'000'000'000 + 1) : 1;
  // The maximum is at least 1, because QProgressBar shows a busy animation when its range is 0 to
  // 0.
  progress->setRange(0, int(scale / divisor));
  progress->setValue(int(value / divisor));
  progress->setStyleSheet(
      QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                     "QProgressBar::chunk { background: %2; border-radius: 3px; }")
          .arg(Theme::css(Theme::field()), Theme::css(finished ? Theme::green() : Theme::accent())));
  column->addWidget(progress);
  return block;
}
