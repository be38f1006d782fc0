/*
 * Shows the night policy as a checkbox and three pickers, followed by notes and the recent sleep
 * log. Each control reads the record and writes through the settings page's own helpers. One
 * refresh callback decides which rows are visible and rebuilds the log lines when they have
 * changed. Optional values pass through the pickers as plain numbers, which asChoices() and
 * fromChoice() translate in each direction.
 */
#include "app/screens/settings/sleep_settings_view.h"

#include "app/settings/settings_disks.h"
#include "app/screens/settings/setting_label.h"
#include "app/settings/sleep_settings.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QList<SettingsPage::Choice> asChoices(const QList<SleepSettings::Choice>& choices) {
  QList<SettingsPage::Choice> out;
  // None is stored as -1 in the picker; no real value is negative.
  for (const auto& c : choices) out.append({c.label, QVariant::fromValue<qint64>(c.value.value_or(-1))});
  return out;
}

// Undoes the -1 of asChoices(): -1 becomes no value, while 0 and 30 come back as 0 and 30. Zero is
// a real value here, so the test must stay strictly below zero.
std::optional<qint64> fromChoice(const QVariant& v) {
  const qint64 n = v.toLongLong();
  return n < 0 ? std::nullopt : std::optional<qint64>(n);
}

}  // namespace

SleepSettingsView::SleepSettingsView(const SettingsParts& parts, QWidget* parent) : SettingsPage(parts, parent) {
  SettingsGroup* group = section(std::nullopt);
  enabled_ = toggle(
      group, QStringLiteral("Mettre les disques en veille"),
      QStringLiteral(
          "Les disques externes inutilisés sont démontés, mais restent branchés. Vantel les réveille tout seul "
          "dès qu'il en a besoin (import, Sauvegarde, archive, ouverture d'un fichier)."),
      [](const AppSettings& s) { return s.nightPolicy.enabled; },
      [](AppSettings& s, bool on) { s.nightPolicy.enabled = on; });
  enabled_->setObjectName(QStringLiteral("sleepEnabled"));

  // The current value is converted with the same value_or(-1) as the choices, so that "none" can
  // be matched to its entry. Changing the marker means changing it in asChoices(), fromChoice()
  // and these readers together.
  idle_ = picker(
      group,
      new SettingLabel(QStringLiteral("Après"),
                       QStringLiteral("Sans copie, sans fichier ouvert, sans lecture par Vantel.")),
      [this] { return asChoices(SleepSettings::idleChoices(this->parts().record().nightPolicy.idleMinutes)); },
      [this] { return QVariant::fromValue<qint64>(this->parts().record().nightPolicy.idleMinutes.value_or(-1)); },
      [this](const QVariant& v) { change([&](AppSettings& s) { s.nightPolicy.idleMinutes = fromChoice(v); }); });
  idle_->setObjectName(QStringLiteral("sleepIdle"));

  // Choosing the entry without a value clears startMinute, and the refresh callback then hides the
  // end row.
  start_ = picker(
      group,
      new SettingLabel(QStringLiteral("Aussi la nuit"),
                       QStringLiteral("En option : la nuit, après 10 minutes calmes.")),
      [this] { return asChoices(SleepSettings::startChoices(this->parts().record().nightPolicy.startMinute)); },
      [this] { return QVariant::fromValue<qint64>(this->parts().record().nightPolicy.startMinute.value_or(-1)); },
      [this](const QVariant& v) { change([&](AppSettings& s) { s.nightPolicy.startMinute = fromChoice(v); }); });
  start_->setObjectName(QStringLiteral("sleepStart"));

  auto* endLabel = new SettingLabel(QStringLiteral("Jusqu'à"), QString());
  endLabel->help()->hide();  // a plain title, no help
  // endMinute is not optional, unlike the two values above, so it is read without value_or() and
  // written without fromChoice().
  end_ = picker(
      group, endLabel,
      [this] { return asChoices(SleepSettings::endChoices(this->parts().record().nightPolicy.endMinute)); },
      [this] { return QVariant::fromValue<qint64>(this->parts().record().nightPolicy.endMinute); },
      [this](const QVariant& v) { change([&](AppSettings& s) { s.nightPolicy.endMinute = v.toLongLong(); }); });
  end_->setObjectName(QStringLiteral("sleepEnd"));

  auto* notes = new QWidget;
  auto* notesColumn = new QVBoxLayout(notes);
  notesColumn->setContentsMargins(0, 0, 0, 0);
  notesColumn->setSpacing(8);
  notesColumn->addWidget(
      note(PlatformWords::apply(QStringLiteral(
               "Jamais : le disque du Mac, les disques réseau, un disque qui copie ou que Vantel lit, un "
               "disque dont un fichier est ouvert (Resolve, Capture One, Finder…), les disques d'un "
               "tournage en cours. « … » sur une tuile : « Ne jamais mettre en veille ».")),
           notes));
  // A widget of its own for the log lines, so they can be cleared and hidden without touching the
  // fixed note above.
  log_ = new QWidget(notes);
  log_->setObjectName(QStringLiteral("sleepLog"));
  auto* logColumn = new QVBoxLayout(log_);
  logColumn->setContentsMargins(0, 0, 0, 0);
  logColumn->setSpacing(2);
  notesColumn->addWidget(log_);
  QWidget* notesRow = addRow(group, notes);

  const QList<QWidget*> whileOn{rowOf(idle_), rowOf(start_), notesRow};
  QWidget* endRow = rowOf(end_);
  // Remembers the lines last drawn from one refresh to the next. The lambda's captures are const,
  // so the list sits behind a shared pointer that the lambda can write through and that lives as
  // long as the callback.
  auto shownLines = std::make_shared<QStringList>();
  onRefresh([this, whileOn, endRow, logColumn, shownLines] {
    const NightPolicy& p = this->parts().record().nightPolicy;
    // Visibility is set before the early return below; otherwise switching sleep on or off with an
    // unchanged log would leave the rows as they were.
    for (QWidget* w : whileOn) w->setVisible(p.enabled);
    // The end only matters with a start: enabled with no startMinute hides the row, enabled with
    // startMinute 0 shows it, since has_value() tests presence and not the number.
    endRow->setVisible(p.enabled && p.startMinute.has_value());
    const QStringList lines = this->parts().diskState.recentSleepLog();
    // An unchanged log keeps its labels, so a refresh does not destroy and remake them for
    // nothing.
    if (lines == *shownLines) return;
    *shownLines = lines;
    // takeAt() hands the item over but does not delete its widget, so both are deleted here, the
    // widget first because it is reached through the item. The loop ends when the emptied layout
    // returns null.
    while (QLayoutItem* item = logColumn->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    for (const QString& line : lines) {
      auto* l = new QLabel(line, log_);
      l->setFont(mono);
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, Theme::secondary());
      l->setPalette(pal);
      logColumn->addWidget(l);
    }
    log_->setVisible(!lines.isEmpty());
  });
  refresh();
}
