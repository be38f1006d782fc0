/*
 * Turns the application's health facts into a column of dotted lines. Showing the widget runs
 * refresh(), which copies the settings, gathers the facts in a background job and hands the list
 * to showLines(), which replaces the rows. The list that lines() returns is therefore the last one
 * delivered, and may be empty or old while a job runs.
 */
#include "app/screens/diskmap/health_section.h"

#include "app/diskmap/health_facts.h"
#include "app/screens/diskmap/disk_map_widgets.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/theme.h"
#include "common/edition.h"
#include "core/volumes/health_report.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QColor HealthSection::colour(HealthLine::Level level) {
  switch (level) {
    case HealthLine::Level::ok: return Theme::green();
    case HealthLine::Level::watch: return Theme::orange();
    case HealthLine::Level::bad: return Theme::red();
  }
  // Reached only by a value outside the three levels, which gets a neutral colour.
  return Theme::secondary();
}

HealthSection::HealthSection(std::function<const AppSettings&()> settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("healthSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  col->addWidget(new BlockHeader(QStringLiteral("heart.text.square"), QStringLiteral("Santé de Vantel"),
                                 QStringLiteral("Ce qui demande un coup d'œil. Vert : rien à faire. Orange : à "
                                                "regarder. Rouge : à régler."),
                                 this));
  // The lines have a layout of their own, so that showLines() can empty it without touching the
  // header or the stretch.
  auto* rows = new QWidget(this);
  rows_ = new QVBoxLayout(rows);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(8);
  col->addWidget(rows);
  col->addStretch(1);
}

void HealthSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void HealthSection::refresh() {
  // A copy, not the getter's reference: the job reads it off this thread while the settings may
  // change here.
  const AppSettings settings = settings_();
  Async::run(
      this,
      [settings] {
        // One instant for all the calls, so that a refresh at midnight cannot mix two days.
        const QDateTime now = QDateTime::currentDateTime();
        return HealthFacts::lines(settings, now, HealthFacts::errorsToday(HealthFacts::readErrorLog(), now),
                                  HealthFacts::crashesToday(AppPaths::crashReports(), Edition::name, now));
      },
      [this](const QList<HealthLine>& lines) { showLines(lines); });
}

void HealthSection::showLines(const QList<HealthLine>& lines) {
  lines_ = lines;
  DiskMapWidgets::clear(rows_);
  for (const HealthLine& line : lines) {
    // Made without a parent: addWidget() below gives the row to the widget that holds the layout.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("healthLine"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new ColourDot(colour(line.level), 8, {10, 16}, row), 0, Qt::AlignTop);
    h->addWidget(new SettingLabel(line.title, line.detail, row), 1);
    rows_->addWidget(row);
  }
}
