/*
 * Draws the lists of the event screen: the table of cards copying, waiting and imported, the files
 * to accept or refuse, the renamed files and the result of the closing. Each widget reads its
 * state from the event controller, the register from the other models as well, and redraws on
 * their signals. Decisions go back to the controller, and the lists change only once it reports
 * new state. The register and the differences compare a key with what they last drew and keep
 * their rows when it is the same; the moves and the closing result are made again at each redraw.
 * EventParts holds references, so what it points to must outlive these widgets.
 */
#include "app/screens/event/card_register.h"

#include "app/event/event_card_lists.h"
#include "app/event/event_controller.h"
#include "app/event/event_follow_up.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/event/event_dashboard.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/french_counts.h"
#include "core/database/app_database.h"
#include "platform/async.h"
#include "platform/file_manager.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A status light: a dot of the colour with a soft glow of it.
QWidget* light(const QColor& colour, QWidget* parent) {
  auto* dot = new ColourDot(colour, 22, QSize(22, 22), parent);
  dot->setObjectName(QStringLiteral("light"));
  // Kept as a property because the dot only paints its colour; CardRegister::lightColour() reads
  // it back from here.
  dot->setProperty("colour", colour.name());
  auto* glow = new QGraphicsDropShadowEffect(dot);
  QColor c = colour;
  // Only the glow is made translucent, on a copy; the dot keeps the full colour.
  c.setAlphaF(0.6);
  glow->setColor(c);
  glow->setOffset(0, 0);
  glow->setBlurRadius(4);
  // The widget takes ownership of the effect, and holds one at a time.
  dot->setGraphicsEffect(glow);
  return dot;
}

// Formatable is tested first, then error; every other state falls to orange, so a state added
// later shows as a warning until it is given its own case.
QColor lightOf(EventCard::State state) {
  if (EventCard::canFormat(state)) return Theme::greenDot();
  return state == EventCard::State::error ? Theme::red() : Theme::orange();
}

// Chooses as lightOf() does, with the text's green in place of the dot's. The two must change
// together, or a row's light and its wording would disagree.
QColor stateColour(EventCard::State state) {
  if (EventCard::canFormat(state)) return Theme::green();
  return state == EventCard::State::error ? Theme::red() : Theme::orange();
}

QString advice(EventCard::State state) { return cardAdvice(state); }

// The event project's imports: those copying now, and those waiting for their turn.
struct EventJobs {
  QList<ImportJob> running;
  QList<ImportJob> waiting;
};

// Without an event both lists stay empty. Imports of other projects are left out, and so is a job
// that is neither running nor waiting. Each list keeps the order of the imports model.
EventJobs eventJobs(const LibraryModel& library, const ImportsModel& imports) {
  EventJobs jobs;
  const std::optional<EventRecord>& event = library.event();
  if (!event) return jobs;
  for (const ImportJob& j : imports.jobs()) {
    if (j.project != event->project) continue;
    if (j.running())
      jobs.running << j;
    else if (j.step == ImportJob::Step::waiting)
      jobs.waiting << j;
  }
  return jobs;
}

// "3 cartes · 2 formatables".
QString countText(const QList<EventCard>& cards) {
  // The French plural starts at 2, so none and one both stay singular: "0 carte · 0 formatable",
  // "1 carte · 1 formatable". Each word is counted for itself: 3 cards with 1 green give "3 cartes
  // · 1 formatable".
  const qsizetype n = cards.size();
  const auto green =
      std::count_if(cards.cbegin(), cards.cend(), [](const EventCard& c) { return EventCard::canFormat(c.state); });
  return QString::number(n) + QStringLiteral(" carte") + (n >= 2 ? QStringLiteral("s") : QString()) +
         QStringLiteral(" · ") + QString::number(green) + QStringLiteral(" formatable") +
         (green >= 2 ? QStringLiteral("s") : QString());
}

// What the rows show, but a copy's progress: the grid is made again only when it changes.
QStringList rowsKey(const EventJobs& jobs, const QList<EventCard>& cards, const EventController& events) {
  // The letter in front says which kind of row it is, so a job going from waiting to running
  // changes the key even though its id and title stay the same. The step is included because the
  // row's state text depends on it. Anything a row comes to show must be added here, or it will
  // stay stale on screen.
  QStringList key;
  for (const ImportJob& j : jobs.running)
    key << QStringLiteral("r") + j.id.toString() + j.title + QString::number(int(j.step));
  for (const ImportJob& j : jobs.waiting)
    key << QStringLiteral("w") + j.id.toString() + j.title + QString::number(j.bytes);
  // The state text is part of the key because it can change while the card itself doesn't, for
  // instance when the disk of the second copy changes. The "\x01" tells a card without an operator
  // from one whose operator is an empty text.
  for (const EventCard& c : cards)
    key << QStringLiteral("c%1|%2|%3|%4|%5|%6|%7|%8")
               .arg(c.id)
               .arg(c.label, c.camera)
               .arg(c.files)
               .arg(c.bytes)
               .arg(c.importedAt.toMSecsSinceEpoch())
               .arg(events.stateText(c), c.cardOperator.value_or(QStringLiteral("\x01")));
  return key;
}

QPushButton* button(const QString& title, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setObjectName(name);
  return b;
}

// "… et 3 autre(s)", hidden when nothing is left out.
void setMore(QLabel* more, qsizetype hidden) {
  // The text is only written when there is something to count; a hidden label may keep an old one.
  more->setVisible(hidden >= 1);
  if (hidden >= 1) more->setText(QStringLiteral("… et ") + QString::number(hidden) + QStringLiteral(" autre(s)"));
}

}  // namespace

// --- Operator field

OperatorField::OperatorField(EventParts parts, const EventCard& card, QWidget* parent)
    : QLineEdit(parent), parts_(parts), cardId_(card.id) {
  setObjectName(QStringLiteral("operatorField"));
  setFrame(false);
  setPlaceholderText(QStringLiteral("opérateur"));
  setFixedWidth(90);
  setText(card.cardOperator.value_or(QString()));
  QPalette p = palette();
  p.setColor(QPalette::Text, Theme::secondary());
  setPalette(p);
  // Only Return saves the name. Leaving the field keeps the typed text in it without writing
  // anything.
  connect(this, &QLineEdit::returnPressed, this, &OperatorField::commit);
}

// Writes the name on a worker thread, then has the controller reload the cards. The work holds the
// database, the card's id and the name by value, and the controller by pointer, but never this
// field: a redraw may delete the field before the write is done.
void OperatorField::commit() {
  // The name exactly as typed, blanks included; an empty field clears it.
  const std::optional<QString> name = text().isEmpty() ? std::nullopt : std::optional<QString>(text());
  // The shared pointer keeps the database alive until the write has ended, even if the library
  // lets go of it meanwhile.
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  EventController* events = &parts_.events;
  // No library is open, so there is nothing to write to; the refresh alone brings the cards back
  // in line.
  if (!db) {
    events->refresh();
    return;
  }
  const qint64 id = cardId_;
  // A failed write is left unsaid: the reloaded cards show what the library holds.
  Async::run(
      events,
      [db, id, name] {
        try {
          db->setCardOperator(id, name);
        } catch (...) {
        }
        // The value says nothing about success. It only lets the reload below run after a failed
        // write as after a good one.
        return true;
      },
      [events](bool) { events->refresh(); });
}

// --- Register

CardRegister::CardRegister(EventParts parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  setObjectName(QStringLiteral("cardRegister"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(Theme::label(QStringLiteral("Cartes"), {.size = 16, .weight = QFont::Bold, .plain = true}, this), 0,
                    Qt::AlignVCenter);
  header->addStretch(1);
  count_ = Theme::label(QString(), {.size = 13, .colour = Theme::secondary(), .plain = true}, this);
  count_->setObjectName(QStringLiteral("cardCount"));
  header->addWidget(count_, 0, Qt::AlignVCenter);
  column->addLayout(header);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(14);
  grid_->setVerticalSpacing(10);
  // Without this the grid would spread its columns and lines over the whole width and height.
  grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addLayout(grid_);
  empty_ = Theme::label(QStringLiteral("Aucune carte importée depuis le début de l'événement. Branche une carte : elle "
                                       "s'importe sur Travail et Sauvegarde en même temps."),
                        {.size = 13, .colour = Theme::secondary(), .wrap = true, .plain = true}, this);
  empty_->setObjectName(QStringLiteral("emptyRegister"));
  column->addWidget(empty_);
  // Each of these signals redraws at once. That stays cheap during a copy, when jobsChanged can
  // come often, because redraw() stops at the progress texts as long as the rows' key is the same.
  connect(&parts_.events, &EventController::changed, this, &CardRegister::redraw);
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, &CardRegister::redraw);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &CardRegister::redraw);
  // The state texts name the second copy, which follows the role and the disks.
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &CardRegister::redraw);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &CardRegister::redraw);
  redraw();
}

// The name stored by light() has the form #rrggbb, so the colour comes back opaque.
QColor CardRegister::lightColour(const Row& row) { return QColor(row.light->property("colour").toString()); }

// Refreshes the count and the empty text each time, then either updates the progress in place or
// takes the grid down and builds it again. The rebuild runs in a fixed order: save the operator
// fields, clear the grid, clear the rows, write the titles, place the rows.
void CardRegister::redraw() {
  const EventJobs jobs = eventJobs(parts_.library, parts_.imports);
  const QList<EventCard>& cards = parts_.events.cards();
  count_->setText(countText(cards));
  // A job copying or waiting is already a row of its own, so the text only appears when there is
  // no card and no job of the event.
  empty_->setVisible(cards.isEmpty() && jobs.running.isEmpty() && jobs.waiting.isEmpty());

  // The grid is made again only when its rows change; a copy's progress changes its text in place.
  const QStringList key = rowsKey(jobs, cards, parts_.events);
  // With no job and no card the key is an empty list, equal to a drawnKey_ that was never set. The
  // test on rows_ lets the first drawing through all the same, so the column titles are there even
  // for an empty register.
  if (key == drawnKey_ && !rows_.isEmpty()) {
    redrawProgress();
    return;
  }
  drawnKey_ = key;
  // Must come before clearLayout(): the fields sit inside the cells that are about to be taken
  // down, and would go with them along with what is being typed.
  keepFields(cards);
  clearLayout(grid_);
  // place() derives the grid line from the size of rows_, so it has to be empty before the first
  // row is placed.
  rows_.clear();

  // The first title is empty: it stands above the lights. The order is that of the column numbers
  // used in place().
  const QStringList titles{QString(),
                           QStringLiteral("Carte"),
                           QStringLiteral("Caméra · opérateur"),
                           QStringLiteral("Fichiers"),
                           QStringLiteral("Progression"),
                           QStringLiteral("État")};
  for (int c = 0; c < titles.size(); ++c) grid_->addWidget(new SectionLabel(titles[c], this), 0, c, Qt::AlignLeft);
  // Copies under way come first, then the queue, then the imported cards.
  for (const ImportJob& j : jobs.running) place(runningRow(j));
  for (const ImportJob& j : jobs.waiting) place(waitingRow(j));
  for (const EventCard& c : cards) place(cardRow(c));
}

void CardRegister::keepFields(const QList<EventCard>& cards) {
  // The operator fields keep what is being typed: they move to the new rows of their cards.
  QMap<qint64, QPointer<OperatorField>> kept;
  for (const EventCard& c : cards)
    if (QPointer<OperatorField> f = fields_.value(c.id)) {
      // Moved from its old cell to the register itself, so that deleting the cell doesn't delete
      // the field. It stays hidden until cardRow() gives it its new place.
      f->setParent(this);
      f->hide();
      kept.insert(c.id, f);
    }
  // What is left belongs to cards no longer in the list. The pointer is null if the field has
  // already been deleted. deleteLater() waits for the event loop, so a call still running in the
  // field can finish.
  for (auto it = fields_.cbegin(); it != fields_.cend(); ++it)
    if (*it && !kept.contains(it.key())) (*it)->deleteLater();
  fields_ = kept;
}

QLabel* CardRegister::dash() {
  return Theme::label(QStringLiteral("—"), {.size = 13, .colour = Theme::secondary(), .plain = true}, this);
}

// The id is written without braces, and redrawProgress() compares it in the same form; changing
// one without the other would stop the progress from moving.
CardRegister::Row CardRegister::runningRow(const ImportJob& j) {
  Row row{QStringLiteral("running"), j.id.toString(QUuid::WithoutBraces)};
  row.light = light(Theme::orange(), this);
  row.title = Theme::label(j.title, {.size = 13, .plain = true}, this);
  row.who = dash();
  row.files = dash();
  // Only the starting text: redrawProgress() replaces it as the copy advances, without building
  // the row again.
  row.progress = Theme::label(EventDashboard::progressText(j.progress),
                              {.size = 12, .colour = Theme::secondary(), .plain = true}, this);
  // The step is part of the rows' key, so going over to verification rebuilds the row and this
  // text with it.
  row.state = Theme::label(j.step == ImportJob::Step::verifying ? QStringLiteral("En copie · vérification")
                                                                : QStringLiteral("En copie"),
                           {.size = 13, .weight = QFont::DemiBold, .colour = Theme::orange(), .plain = true}, this);
  return row;
}

CardRegister::Row CardRegister::waitingRow(const ImportJob& j) {
  Row row{QStringLiteral("waiting"), j.id.toString(QUuid::WithoutBraces)};
  row.light = light(Theme::secondary(), this);
  row.title = Theme::label(j.title, {.size = 13, .plain = true}, this);
  row.who = dash();
  // Only the total size is shown, without a number of files as on an imported card. The size is in
  // the rows' key, so a new value rebuilds the row.
  row.files = Theme::label(FrenchCounts::bytes(j.bytes), {.size = 12, .plain = true}, this);
  row.progress =
      Theme::label(QStringLiteral("dans la file"), {.size = 12, .colour = Theme::secondary(), .plain = true}, this);
  row.state = Theme::label(QStringLiteral("En attente"),
                           {.size = 13, .weight = QFont::DemiBold, .colour = Theme::secondary(), .plain = true}, this);
  return row;
}

// Builds the cells of an imported card. It is the only kind of row with an operator field and an
// advice line; in the others both stay unset, and place() tests for the advice.
CardRegister::Row CardRegister::cardRow(const EventCard& c) {
  Row row{QStringLiteral("card"), QString::number(c.id)};
  row.light = light(lightOf(c.state), this);
  row.title = Theme::label(c.label, {.size = 13, .weight = QFont::DemiBold, .plain = true}, this);
  auto* who = new QWidget(this);
  auto* h = new QHBoxLayout(who);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  QLabel* camera = Theme::label(c.camera, {.size = 13, .plain = true}, who);
  camera->setObjectName(QStringLiteral("camera"));
  h->addWidget(camera);
  // Finds the field that keepFields() saved for this card, with its text. A new one is made, and
  // remembered for the next rebuild, only when there is none.
  OperatorField* field = fields_.value(c.id);
  if (!field) {
    field = new OperatorField(parts_, c, who);
    fields_.insert(c.id, field);
  }
  // setParent() hides a widget, and a kept field was hidden before that too, so show() is needed
  // in both cases.
  field->setParent(who);
  field->show();
  h->addWidget(field);
  row.who = who;
  row.field = field;
  row.files = Theme::label(QString::number(c.files) + QStringLiteral(" · ") + FrenchCounts::bytes(c.bytes),
                           {.size = 12, .plain = true}, this);
  row.progress = Theme::label(QStringLiteral("importée à ") + EventFollowUp::hourText(c.importedAt),
                              {.size = 12, .colour = Theme::secondary(), .plain = true}, this);
  row.state =
      Theme::label(parts_.events.stateText(c),
                   {.size = 13, .weight = QFont::DemiBold, .colour = stateColour(c.state), .plain = true}, this);
  // Leaves the colour readable on the label, as light() does on the dot.
  row.state->setProperty("colour", stateColour(c.state).name());
  row.advice = Theme::label(advice(c.state), {.size = 11, .colour = Theme::secondary(), .plain = true}, this);
  return row;
}

// Puts the row's cells on the grid's next line, below the titles and the rows placed before it.
void CardRegister::place(const Row& row) {
  const int r = int(rows_.size()) + 1;
  grid_->addWidget(row.light, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid_->addWidget(row.title, r, 1, Qt::AlignLeft | Qt::AlignVCenter);
  grid_->addWidget(row.who, r, 2, Qt::AlignLeft | Qt::AlignVCenter);
  grid_->addWidget(row.files, r, 3, Qt::AlignLeft | Qt::AlignVCenter);
  grid_->addWidget(row.progress, r, 4, Qt::AlignLeft | Qt::AlignVCenter);
  // The state and its advice share one cell, one above the other, so that a card still takes a
  // single grid line.
  if (row.advice) {
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(row.state);
    v->addWidget(row.advice);
    grid_->addWidget(box, r, 5, Qt::AlignLeft | Qt::AlignVCenter);
  } else {
    grid_->addWidget(row.state, r, 5, Qt::AlignLeft | Qt::AlignVCenter);
  }
  // Each main cell carries the kind and the id of its row, so a widget found in the grid can be
  // traced back to its job or card. The id alone isn't enough to tell the kind: it is a UUID for
  // jobs and a number for cards.
  for (QWidget* w : {row.light, static_cast<QWidget*>(row.title), row.who, static_cast<QWidget*>(row.files),
                     static_cast<QWidget*>(row.progress), static_cast<QWidget*>(row.state)}) {
    w->setProperty("kind", row.kind);
    w->setProperty("rowId", row.id);
  }
  rows_ << row;
}

// Runs when the key is unchanged, so the same jobs are still running and each running row finds
// its own by id. Waiting rows and cards have no progress that moves, and are passed over.
void CardRegister::redrawProgress() {
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  for (const Row& row : rows_) {
    if (row.kind != QLatin1String("running")) continue;
    for (const ImportJob& j : jobs)
      if (j.id.toString(QUuid::WithoutBraces) == row.id)
        row.progress->setText(EventDashboard::progressText(j.progress));
  }
}

// --- Differences

ChangeRow::ChangeRow(EventParts parts, const QString& path, const QString& label, QWidget* parent)
    : QWidget(parent), path_(path) {
  setObjectName(QStringLiteral("changeRow"));
  // Lets a row be found by its file, since the label below may show the path shortened.
  setProperty("path", path);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  label_ = Theme::label(label + QStringLiteral(" : "), {.size = 12, .plain = true}, this);
  h->addWidget(label_, 0, Qt::AlignVCenter);
  // Cut in the middle, so the top folder and the file's name both stay readable in a narrow
  // window.
  auto* name = new ElidedLabel(path, Qt::ElideMiddle, this);
  name->setObjectName(QStringLiteral("path"));
  name->setFont(Theme::font(12, QFont::DemiBold));
  h->addWidget(name, 1, Qt::AlignVCenter);
  h->addSpacing(8);
  accept_ = button(QStringLiteral("Valider"), QStringLiteral("accept"), this);
  refuse_ = button(QStringLiteral("Refuser"), QStringLiteral("refuse"), this);
  h->addWidget(accept_, 0, Qt::AlignVCenter);
  h->addWidget(refuse_, 0, Qt::AlignVCenter);
  // parts is a parameter and ends with the constructor, so the buttons keep the address of the
  // controller it refers to, which lives on.
  EventController* events = &parts.events;
  // decide() takes a list; the braces make one of this single file. The row doesn't remove itself:
  // it goes when the controller's lists no longer hold its path.
  connect(accept_, &QPushButton::clicked, this, [events, path] { events->decide({path}, true); });
  connect(refuse_, &QPushButton::clicked, this, [events, path] { events->decide({path}, false); });
}

DifferencesPanel::DifferencesPanel(EventParts parts, QWidget* parent) : Panel(parent), parts_(parts) {
  setObjectName(QStringLiteral("differences"));
  auto* header = new QHBoxLayout;
  header->addWidget(Theme::label(QStringLiteral("À valider sur Sauvegarde"),
                                 {.size = 14, .weight = QFont::Bold, .plain = true}, this),
                    0, Qt::AlignVCenter);
  header->addStretch(1);
  acceptAll_ = button(QStringLiteral("Tout valider"), QStringLiteral("acceptAll"), this);
  refuseAll_ = button(QStringLiteral("Tout refuser"), QStringLiteral("refuseAll"), this);
  header->addWidget(acceptAll_, 0, Qt::AlignVCenter);
  header->addWidget(refuseAll_, 0, Qt::AlignVCenter);
  content()->addLayout(header);
  addWidget(Theme::label(QStringLiteral(
                             "Ces fichiers ont changé sur Travail, ou n'existent que sur la Sauvegarde (supprimés de "
                             "Travail, ou posés à la main sur la Sauvegarde). Valider : la Sauvegarde suit Travail. "
                             "Refuser : Travail reprend la version de la Sauvegarde. L'ancienne version n'est jamais "
                             "effacée, elle est rangée dans _SUPPRIMES."),
                         {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, this));
  list_ = new QVBoxLayout;
  list_->setSpacing(6);
  content()->addLayout(list_);
  more_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .plain = true}, this);
  more_->setObjectName(QStringLiteral("more"));
  addWidget(more_);
  // Both buttons send the lists as they are when clicked: the modified files first, then the missing ones.
  auto all = [this](bool accept) {
    // These are the full lists, including the files beyond the twelve of each kind that have a
    // row. Joining them makes a new list, so decide() doesn't work on a reference to the
    // controller's own lists.
    const EventController& ev = parts_.events;
    parts_.events.decide(ev.mirrorModified() + ev.mirrorDeleted(), accept);
  };
  connect(acceptAll_, &QPushButton::clicked, this, [all] { all(true); });
  connect(refuseAll_, &QPushButton::clicked, this, [all] { all(false); });
  connect(&parts_.events, &EventController::changed, this, &DifferencesPanel::redraw);
  redraw();
}

// Shows the panel when at least one list has a file, rebuilds the rows when the shown paths
// differ, and sets the buttons and the remaining count each time.
void DifferencesPanel::redraw() {
  const EventController& ev = parts_.events;
  const QStringList& modified = ev.mirrorModified();
  const QStringList& deleted = ev.mirrorDeleted();
  setVisible(!modified.isEmpty() || !deleted.isEmpty());
  // While the mirror is at work no decision can be given, neither for all the files nor for one.
  const bool busy = ev.mirrorBusy();
  acceptAll_->setEnabled(!busy);
  refuseAll_->setEnabled(!busy);
  // At most twelve files of each kind get a row, so a long list doesn't flood the screen; mid()
  // returns the whole list when it is shorter.
  const QStringList shownModified = modified.mid(0, 12);
  const QStringList shownDeleted = deleted.mid(0, 12);
  // The two letters mark where each list begins. Without them a file passing from modified to
  // missing could leave the key unchanged: "m, a.mov, d" becomes "m, d, a.mov", and the row gets
  // its new label.
  const QStringList key =
      QStringList{QStringLiteral("m")} + shownModified + QStringList{QStringLiteral("d")} + shownDeleted;
  // Keeping the rows when nothing changed avoids replacing a button under the pointer each time
  // the controller reports something else.
  if (key != drawn_) {
    drawn_ = key;
    clearLayout(list_);
    rows_.clear();
    for (const QString& p : shownModified)
      rows_ << new ChangeRow(parts_, p, QStringLiteral("Modifié sur Travail"), this);
    for (const QString& p : shownDeleted)
      rows_ << new ChangeRow(parts_, p, QStringLiteral("Absent de Travail, seulement sur la Sauvegarde"), this);
    for (ChangeRow* row : rows_) list_->addWidget(row);
  }
  // Outside the test above, because busy isn't part of the key: kept rows have to follow it too.
  // Disabling a row disables both of its buttons.
  for (ChangeRow* row : rows_) row->setEnabled(!busy);
  // With 15 modified and 2 missing files, 12 and 2 have a row, and 17 - 12 - 2 leaves "… et 3
  // autre(s)".
  setMore(more_, modified.size() + deleted.size() - shownModified.size() - shownDeleted.size());
}

// --- Moves

MovedPanel::MovedPanel(EventParts parts, QWidget* parent) : Panel(parent), parts_(parts) {
  setObjectName(QStringLiteral("moved"));
  auto* header = new QHBoxLayout;
  header->addWidget(Theme::label(QStringLiteral("Renommé sur Travail ?"),
                                 {.size = 14, .weight = QFont::Bold, .plain = true}, this),
                    0, Qt::AlignVCenter);
  header->addStretch(1);
  apply_ = button(QStringLiteral("Renommer aussi sur Sauvegarde et Archive"), QStringLiteral("applyMoves"), this);
  header->addWidget(apply_, 0, Qt::AlignVCenter);
  content()->addLayout(header);
  explanation_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, this);
  explanation_->setObjectName(QStringLiteral("movedExplanation"));
  addWidget(explanation_);
  list_ = new QVBoxLayout;
  list_->setSpacing(4);
  content()->addLayout(list_);
  more_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .plain = true}, this);
  more_->setObjectName(QStringLiteral("more"));
  addWidget(more_);
  // The controller is given no list: it works from the moves it holds itself, not from the rows
  // drawn here.
  connect(apply_, &QPushButton::clicked, &parts_.events, &EventController::applyMoves);
  connect(&parts_.events, &EventController::changed, this, &MovedPanel::redraw);
  redraw();
}

// The rows are plain labels with nothing typed or clicked in them, so they are made again each
// time without comparing with the last drawing.
void MovedPanel::redraw() {
  const EventController& ev = parts_.events;
  const QList<MirrorSync::Diff::Move>& moves = ev.mirrorMoved();
  setVisible(!moves.isEmpty());
  apply_->setEnabled(!ev.mirrorBusy());
  // The number is that of all the moves, not of the rows shown below.
  explanation_->setText(
      QStringLiteral("Ces ") + QString::number(moves.size()) +
      QStringLiteral(" fichier(s) sont déjà sur Sauvegarde, mais à un autre endroit ou dans un dossier qui a changé de "
                     "nom. Ils ne sont pas recopiés, pour ne pas remplir la Sauvegarde de doublons. Le bouton renomme "
                     "aussi les copies sur Sauvegarde et sur Archive (dès qu'elle est branchée), sans rien recopier ni "
                     "écraser."));
  clearLayout(list_);
  rows_.clear();
  // Eight rows at most: 10 moves give 8 rows and "… et 2 autre(s)".
  for (qsizetype i = 0; i < moves.size() && i < 8; ++i) {
    // Both paths share one line cut in the middle, which keeps the start of the old one and the
    // end of the new one.
    auto* row = new ElidedLabel(moves[i].from + QStringLiteral("  →  ") + moves[i].to, Qt::ElideMiddle, this);
    row->setObjectName(QStringLiteral("move"));
    row->setFont(Theme::font(12));
    list_->addWidget(row);
    rows_ << row;
  }
  setMore(more_, moves.size() - rows_.size());
}

// --- Closing result

ClosingResultView::ClosingResultView(EventParts parts, QWidget* parent)
    : QWidget(parent), parts_(parts), reveal_([](const QString& path) { FileManager::reveal(path); }) {
  setObjectName(QStringLiteral("closingResult"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(
      Theme::label(QStringLiteral("Événement terminé"), {.size = 16, .weight = QFont::Bold, .plain = true}, this));
  list_ = new QVBoxLayout;
  list_->setSpacing(4);
  column->addLayout(list_);
  report_ = button(QStringLiteral("Ouvrir le rapport"), QStringLiteral("openReport"), this);
  report_->setFlat(true);
  report_->setCursor(Qt::PointingHandCursor);
  report_->setStyleSheet(Theme::textButtonSheet(Theme::accent(), QStringLiteral("text-align: left; padding: 0;")));
  column->addWidget(report_, 0, Qt::AlignLeft);
  // The result is read at the click, not when the button is made, so the report opened is that of
  // the latest closing. Both the result and its report may be absent, and then nothing happens.
  connect(report_, &QPushButton::clicked, this, [this] {
    if (const std::optional<EventController::ClosingResult>& r = parts_.events.closingResult(); r && r->report)
      reveal_(*r->report);
  });
  connect(&parts_.events, &EventController::changed, this, &ClosingResultView::redraw);
  redraw();
}

// The view exists from the start and stays hidden until the controller has a closing result.
void ClosingResultView::redraw() {
  const std::optional<EventController::ClosingResult>& result = parts_.events.closingResult();
  setVisible(result.has_value());
  // Cleared before the early return, so the lines of a former result don't stay behind when there
  // is none any more.
  clearLayout(list_);
  lines_.clear();
  if (!result) return;
  // Adds one line and records it in lines_, with its colour as a property that can be read back.
  auto add = [this](const QString& s, const QColor& colour) {
    QLabel* l = Theme::label(s, {.size = 13, .colour = colour, .wrap = true, .plain = true}, this);
    l->setObjectName(QStringLiteral("closingLine"));
    l->setProperty("colour", colour.name());
    list_->addWidget(l);
    lines_ << l;
  };
  // The map keeps its disks in ascending name order: Archive before Sauvegarde.
  for (auto it = result->checks.cbegin(); it != result->checks.cend(); ++it) {
    // One line for each disk checked. A complete one with 120 files reads "Sauvegarde : 120
    // fichiers identiques à Travail ✓" in green; with 2 missing and 1 different it reads
    // "Sauvegarde : 2 manquant(s), 1 différent(s) – voir le rapport" in red.
    if (it->isComplete())
      add(it.key() + QStringLiteral(" : ") + QString::number(it->checked) +
              QStringLiteral(" fichiers identiques à Travail ✓"),
          Theme::green());
    else
      add(it.key() + QStringLiteral(" : ") + QString::number(it->missing.size()) + QStringLiteral(" manquant(s), ") +
              QString::number(it->different.size()) + QStringLiteral(" différent(s) – voir le rapport"),
          Theme::red());
  }
  // The cards come after the disks, in two lines by what may be done with them; a line without any
  // card is left out.
  if (!result->formatable.isEmpty())
    add(QStringLiteral("Cartes à formater : ") + result->formatable.join(QStringLiteral(", ")), Theme::green());
  if (!result->notFormatable.isEmpty())
    add(QStringLiteral("Ne pas formater : ") + result->notFormatable.join(QStringLiteral(", ")), Theme::orange());
  // Without a report there is nothing to open, so the button goes while the lines stay.
  report_->setVisible(result->report.has_value());
}
