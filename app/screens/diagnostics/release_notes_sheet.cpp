/*
 * Shows either the release notes or a two-page welcome, chosen by whether the list of notes is
 * empty. The constructor builds the shared header and footer, then has buildNotes or buildWelcome
 * fill the body. In the welcome, setStep is the one place that switches the page and the button
 * texts together, and leftPressed and rightPressed decide from step_ what a click does. The usage
 * profile isn't stored here: refreshTiles reads it back through the inputs, so the tiles show what
 * the settings hold.
 */
#include "app/screens/diagnostics/release_notes_sheet.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/edition.h"
#include "common/platform_words.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A bullet row: the accent symbol in a 22-wide box, 12 before the text, top-aligned.
QWidget* point(const QString& symbol, const QString& s, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* icon = new QLabel(w);
  icon->setFixedWidth(22);
  icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Drawn for the screen's pixel ratio, so the symbol stays sharp on high-density displays.
  icon->setPixmap(Icons::pixmap(symbol, 14, Theme::accent(), w->devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* label = Theme::label(s, {.size = 13, .colour = QColor(), .wrap = true}, w);
  label->setObjectName(QStringLiteral("pointText"));
  // The stretch gives the text the width left by the icon, and the label wraps within it.
  row->addWidget(label, 1);
  return w;
}

// Return presses this button, as it is the dialog's default; the colours mark it as the main
// action.
void prominent(QPushButton* b) {
  b->setDefault(true);
  b->setStyleSheet(QStringLiteral("QPushButton { background: ") + Theme::css(Theme::accent()) +
                   QStringLiteral("; color: white; border-radius: 6px; padding: 5px 14px; }"));
}

}  // namespace

// For example, "1.2.0" and "57" give "1.2.0 (57)".
QString ReleaseNotesSheet::version(const QString& shortVersion, const QString& build) {
  return shortVersion + QStringLiteral(" (") + build + u')';
}

// `inputs` is moved from before the body runs, so the body and notesMode() must read inputs_.
ReleaseNotesSheet::ReleaseNotesSheet(Inputs inputs, QWidget* parent) : QDialog(parent), inputs_(std::move(inputs)) {
  // Heard and titled as the welcome it is, not as the application's window.
  const QString welcome = QStringLiteral("Bienvenue dans ") + Edition::name;
  setWindowTitle(welcome);
  setAccessibleName(welcome);
  setFixedSize(540, 460);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(28, 28, 28, 28);
  col->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  auto* icon = new QLabel(this);
  icon->setFixedSize(56, 56);
  const QIcon appIcon = QApplication::windowIcon();
  // Without a window icon set on the application, a drawn symbol takes its place at the same size.
  icon->setPixmap(appIcon.isNull() ? Icons::pixmap(QStringLiteral("film"), 56, Theme::accent(), devicePixelRatioF())
                                   : appIcon.pixmap(56, 56));
  header->addWidget(icon);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = Theme::label(welcome, {.size = 24, .weight = QFont::Bold, .colour = QColor(), .wrap = true}, this);
  subtitle_ = Theme::label(notesMode() ? QStringLiteral("Version ") + inputs_.version +
                                             QStringLiteral(" · voici ce qui est nouveau")
                                       : QStringLiteral("Du tournage au montage, sans perdre un plan."),
                           {.size = 13, .colour = Theme::secondary(), .wrap = true}, this);
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  header->addLayout(titles, 1);
  col->addLayout(header);

  auto* body = new QWidget(this);
  // The body takes the spare height, which keeps the footer at the bottom of the fixed-size sheet.
  col->addWidget(body, 1);
  auto* footer = new QHBoxLayout;
  // In notes mode left_, pages_ and the tiles are never created, so code reached in both modes
  // must allow for null pointers.
  if (notesMode()) {
    buildNotes(body);
    footer->addWidget(Theme::label(QStringLiteral("La visite guidée reste dans Aide › Visite guidée."),
                                   {.size = 11, .colour = Theme::secondary(), .wrap = true}, this));
    footer->addStretch(1);
    right_ = new QPushButton(QStringLiteral("Fermer"), this);
  } else {
    buildWelcome(body);
    // Created without text: setStep writes it, as it changes with the page.
    left_ = new QPushButton(this);
    // Keeps Return on the right button even when this one has the focus.
    left_->setAutoDefault(false);
    footer->addWidget(left_);
    footer->addStretch(1);
    right_ = new QPushButton(this);
    connect(left_, &QPushButton::clicked, this, &ReleaseNotesSheet::leftPressed);
  }
  prominent(right_);
  footer->addWidget(right_);
  col->addLayout(footer);
  connect(right_, &QPushButton::clicked, this, &ReleaseNotesSheet::rightPressed);
  // Comes last because it writes to left_, right_ and pages_, which must all exist by then.
  if (!notesMode()) setStep(1);
}

void ReleaseNotesSheet::buildNotes(QWidget* body) {
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(body);
  // The content follows the width of the viewport, so long notes wrap instead of running off
  // sideways.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // An always visible bar keeps the text width the same for short and long notes, and shows that
  // the area scrolls.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget(scroll);
  auto* notes = new QVBoxLayout(content);
  notes->setContentsMargins(0, 0, 0, 0);
  notes->setSpacing(18);
  // as_const keeps the loop from detaching the shared Qt list.
  for (const ReleaseNote& note : std::as_const(inputs_.notes)) {
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* heading = Theme::label(note.title + QStringLiteral(" · ") + note.date,
                                 {.size = 14, .weight = QFont::DemiBold, .colour = QColor(), .wrap = true}, content);
    heading->setObjectName(QStringLiteral("noteHeading"));
    block->addWidget(heading);
    for (const QString& item : note.items) block->addWidget(point(QStringLiteral("sparkle"), item, content));
    notes->addLayout(block);
  }
  // Pushes short notes to the top instead of spreading them over the height.
  notes->addStretch(1);
  scroll->setWidget(content);
  layout->addWidget(scroll);
}

// Fills tiles_ and tileProfiles_ side by side: index i in one belongs to index i in the other, and
// refreshTiles relies on it.
void ReleaseNotesSheet::buildWelcome(QWidget* body) {
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(body);
  layout->addWidget(pages_);

  auto* first = new QWidget(pages_);
  auto* firstCol = new QVBoxLayout(first);
  firstCol->setContentsMargins(0, 0, 0, 0);
  firstCol->setSpacing(16);
  firstCol->addWidget(point(QStringLiteral("sdcard"),
                            QStringLiteral("Copie chaque carte caméra sur deux disques et vérifie chaque fichier."),
                            first));
  firstCol->addWidget(point(QStringLiteral("magnifyingglass"),
                            QStringLiteral("Retrouve n'importe quel plan, même sur un disque débranché."), first));
  firstCol->addWidget(point(QStringLiteral("lock.shield"),
                            PlatformWords::apply(QStringLiteral(
                                "Tout reste sur ton Mac : rien n'est envoyé sur Internet sans que tu le décides.")),
                            first));
  firstCol->addStretch(1);
  // The order of insertion matters: this page gets index 0 and the next one index 1, the values
  // setStep uses.
  pages_->addWidget(first);

  auto* second = new QWidget(pages_);
  auto* secondCol = new QVBoxLayout(second);
  secondCol->setContentsMargins(0, 0, 0, 0);
  secondCol->setSpacing(16);
  secondCol->addWidget(Theme::label(QStringLiteral("Comment travailles-tu ?"),
                                    {.size = 15, .weight = QFont::DemiBold, .colour = QColor(), .wrap = true}, second));
  secondCol->addWidget(
      Theme::label(QStringLiteral("Ça ne change aucun réglage : c'est pour te proposer la bonne suite. Tu "
                                  "pourras le changer dans les Réglages."),
                   {.size = 11, .colour = Theme::secondary(), .wrap = true}, second));
  // The order of this table is the order of the tiles on the page and of profileTiles().
  const struct {
    UsageProfile profile;
    const char* symbol;
    QString title;
    QString line;
  } tiles[] = {
      {UsageProfile::solo, "person", QStringLiteral("Je travaille seul"),
       QStringLiteral("Je tourne et je monte moi-même.")},
      {UsageProfile::team, "person.2", QStringLiteral("Je travaille en équipe"),
       PlatformWords::apply(QStringLiteral("Plusieurs Mac, une bibliothèque partagée."))},
      {UsageProfile::event, "bolt", QStringLiteral("Je filme des événements"),
       QStringLiteral("Plusieurs caméras, un ordinateur central.")},
  };
  for (const auto& t : tiles) {
    auto* tile = new QPushButton(second);
    // A focused tile must not take Return away from the right button.
    tile->setAutoDefault(false);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, since the title is a child label, so a screen reader
    // needs this name.
    tile->setAccessibleName(t.title);
    // A choice of one: a screen reader says which tile is the chosen one.
    tile->setCheckable(true);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    auto* symbol = new QLabel(tile);
    symbol->setFixedWidth(28);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(Icons::pixmap(QString::fromLatin1(t.symbol), 18, Theme::accent(), devicePixelRatioF()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title =
        Theme::label(t.title, {.size = 14, .weight = QFont::DemiBold, .colour = QColor(), .wrap = true}, tile);
    auto* line = Theme::label(t.line, {.size = 12, .colour = Theme::secondary(), .wrap = true}, tile);
    texts->addWidget(title);
    texts->addWidget(line);
    auto* check = new QLabel(tile);
    check->setObjectName(QStringLiteral("tileCheck"));
    check->setPixmap(Icons::pixmap(QStringLiteral("checkmark.circle.fill"), 16, Theme::accent(), devicePixelRatioF()));
    row->addWidget(symbol);
    row->addLayout(texts, 1);
    row->addWidget(check);
    // A click on a label passes through to the tile; otherwise the label would be the widget under
    // the mouse.
    for (QLabel* l : {symbol, title, line, check}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button takes its size hint from its own text, empty here, and not from the layout
    // inside it, so the height is set by hand.
    tile->setMinimumHeight(60);
    secondCol->addWidget(tile);
    tiles_.append(tile);
    tileProfiles_.append(t.profile);
    // A click toggles a checkable button before this runs. refreshTiles then sets the checked
    // state from the stored profile, so a second click on the chosen tile doesn't leave it
    // unchecked. The profile is captured by value because `t` ends with the loop.
    connect(tile, &QPushButton::clicked, this, [this, p = t.profile] {
      if (inputs_.setProfile) inputs_.setProfile(p);
      refreshTiles();
    });
  }
  secondCol->addStretch(1);
  pages_->addWidget(second);
  refreshTiles();
}

// Without a profile function the current value is `unset`, which matches no tile. With `event`,
// the tile at index 2 is checked and tinted, and the other two are reset.
void ReleaseNotesSheet::refreshTiles() {
  const UsageProfile current = inputs_.profile ? inputs_.profile() : UsageProfile::unset;
  for (qsizetype i = 0; i < tiles_.size(); ++i) {
    const bool selected = tileProfiles_[i] == current;
    tiles_[i]->setProperty("selected", selected);
    tiles_[i]->setChecked(selected);
    tiles_[i]->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 10px; "
                                            "background: ") +
                             (selected ? Theme::css(Theme::accent(), 0.15) : Theme::css(Theme::tile())) +
                             QStringLiteral("; }"));
    // The result of findChild is used directly, so each tile must contain a label with this name.
    tiles_[i]->findChild<QLabel*>(QStringLiteral("tileCheck"))->setVisible(selected);
  }
}

// Step 1 shows index 0; another value shows index 1. Steps count from 1, pages from 0.
void ReleaseNotesSheet::setStep(int step) {
  step_ = step;
  // Notes mode has no pages and no left button to update.
  if (!pages_) return;
  pages_->setCurrentIndex(step == 1 ? 0 : 1);
  left_->setText(step == 1 ? QStringLiteral("Plus tard") : QStringLiteral("Retour"));
  right_->setText(step == 1 ? QStringLiteral("Suivant") : QStringLiteral("Commencer la visite"));
  right_->setDefault(true);
  refreshTiles();
}

// On the first page the left button closes the sheet as rejected; on the second it goes back.
void ReleaseNotesSheet::leftPressed() {
  if (step_ == 1)
    reject();
  else
    setStep(1);
}

void ReleaseNotesSheet::rightPressed() {
  // Tested before the step, because step_ stays 1 in notes mode and "Fermer" would otherwise try
  // to turn a page.
  if (notesMode()) {
    accept();
  } else if (step_ == 1) {
    setStep(2);
  } else {
    // The sheet is closed first, so the tour starts on the window behind it and not under a
    // dialog.
    accept();
    if (inputs_.startTour) inputs_.startTour();
  }
}

// isVisibleTo(this) leaves out labels on the page not shown, yet also works before the sheet
// itself is on screen. Icon labels and tiles have no text and are skipped; tile titles are found
// as labels.
QStringList ReleaseNotesSheet::shownTexts() const {
  QStringList texts;
  for (QLabel* l : findChildren<QLabel*>())
    if (l->isVisibleTo(this) && !l->text().isEmpty()) texts << l->text();
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->isVisibleTo(this) && !b->text().isEmpty()) texts << b->text();
  return texts;
}
