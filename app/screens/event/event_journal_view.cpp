/*
 * Draws the journal as one panel per day, with a row for each entry: time, coloured dot, text.
 * Given the event's parts, three signals lead to follow(), which picks the log to show and hands
 * it to set(); without them the caller feeds set() itself. set() does the drawing and keeps the
 * log it drew last, so that a signal which brings an equal log rebuilds nothing.
 */
#include "app/screens/event/event_journal_view.h"

#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/journal_days.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "common/french_dates.h"
#include "common/platform_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {

// A level outside 0 to 2 falls back to the secondary colour, so that its row still gets a dot.
QColor levelColour(int level) {
  switch (level) {
    case 0: return Theme::greenDot();
    case 1: return Theme::orange();
    case 2: return Theme::red();
    default: return Theme::secondary();
  }
}

QWidget* lineRow(const EventLogEntry& e, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("line"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  // The system fonts here draw their digits at one width already: the times line up.
  auto* time = new QLabel(FrenchDates::hourMinute(e.date), row);
  time->setFont(Theme::font(12, QFont::DemiBold));
  Theme::setColour(time, Theme::secondary());
  // The fixed width starts the dots and texts at the same place in every row, however wide the
  // time is.
  time->setFixedWidth(56);
  h->addWidget(time, 0, Qt::AlignTop);
  // The dot sits on the first line of the text.
  auto* dot = new ColourDot(levelColour(e.level), 8, QSize(8, 18), row);
  dot->setObjectName(QStringLiteral("level"));
  // The dot's colour is kept as text too, in the "#rrggbb" form that QColor::name() gives.
  dot->setProperty("colour", levelColour(e.level).name());
  h->addWidget(dot, 0, Qt::AlignTop);
  auto* text = Theme::label(e.text, {13, QFont::Normal, Theme::text(), true, true}, row);
  text->setObjectName(QStringLiteral("text"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  h->addWidget(text, 1);
  return row;
}

}  // namespace

EventJournalView::EventJournalView(QWidget* parent) : QWidget(parent) {
  const ScrollingPage page = scrollingPage(this, QMargins(28, 24, 28, 24), 16);
  page.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* header = new QVBoxLayout;
  header->setSpacing(2);
  header->addWidget(Theme::label(QStringLiteral("Journal de l'événement"), {24, QFont::Bold}, page.page));
  header->addWidget(Theme::label(PlatformWords::apply(
                                     QStringLiteral("Tout ce qui s'est passé depuis le début : cartes, copies, disques "
                                                    "branchés ou débranchés, décisions. Gardé sur le Mac.")),
                                 {12, QFont::Normal, Theme::secondary(), true}, page.page));
  page.column->addLayout(header);
  // page_ and days_ have to be filled before the set() that ends this constructor: it draws the
  // line for an empty journal into them.
  page_ = page.page;
  days_ = new QVBoxLayout;
  days_->setSpacing(16);
  page.column->addLayout(days_);
  page.column->addStretch(1);
  set({});
}

// The delegated constructor runs first, so the layout exists when follow() draws into it.
EventJournalView::EventJournalView(EventParts parts, QWidget* parent) : EventJournalView(parent) {
  // EventParts holds references and cannot be assigned, hence emplace. It comes before the
  // connections because follow() dereferences parts_ without a check.
  parts_.emplace(std::move(parts));
  connect(&parts_->events, &EventController::logChanged, this, &EventJournalView::follow);
  connect(&parts_->share, &EventShare::statusChanged, this, &EventJournalView::follow);
  connect(&parts_->settings, &SettingsModel::settingsChanged, this, &EventJournalView::follow);
  follow();
}

void EventJournalView::follow() {
  set(shownJournal(parts_->settings.settings().eventRole, parts_->share.status(), parts_->events.log()));
}

void EventJournalView::set(const QList<EventLogEntry>& log) {
  // The count lets the first call through: an empty log equals the empty shown_, yet the line for
  // an empty journal is not drawn yet.
  if (log == shown_ && days_->count() > 0) return;
  shown_ = log;
  clearLayout(days_);
  QWidget* page = page_;
  if (log.isEmpty()) {
    auto* none = Theme::label(QStringLiteral("Rien pour l'instant."), {13, QFont::Normal, Theme::secondary()}, page);
    none->setObjectName(QStringLiteral("empty"));
    days_->addWidget(none);
    return;
  }
  for (const JournalDay& day : journalDays(log)) {
    auto* panel = new Panel(page);
    panel->setObjectName(QStringLiteral("day"));
    panel->addWidget(new SectionLabel(FrenchDates::fullDay(day.day), panel));
    for (const EventLogEntry& e : day.lines) panel->addWidget(lineRow(e, panel));
    days_->addWidget(panel);
  }
}
