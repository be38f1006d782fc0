/*
 * Draws the sidebar from a stored State, the current screen and the set of available screens. The
 * constructor builds every section once; each setter for these values stores its input and calls
 * refresh(), which sets texts and visibility again and rebuilds the navigation entries or the
 * Resolve rows only when their data differ from what is shown. The static functions turn state
 * into entries and wording without touching a widget. Clicks leave as signals, or through the
 * settings callback, and change nothing here until the owner sets new values.
 */
#include "app/screens/shell/sidebar.h"

#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "common/french_dates.h"
#include "common/platform_words.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Width of the whole sidebar, trailing line included. An entry hints at 212 of it, that is 236
// less the 12 margin on both sides, and its Expanding policy lets the layout settle the real
// width.
constexpr int kWidth = 236;

QColor unselectedText() { return QColor(180, 180, 187); }

// Labels read WindowText and tool buttons ButtonText; setting both lets one helper serve every
// kind of widget used here, and the rest of the palette is kept.
void setTextColour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::ButtonText, c);
  w->setPalette(p);
}

// One navigation entry: symbol and title across the column, a rounded field behind it while selected.
class ItemButton : public QAbstractButton {
 public:
  ItemButton(const Sidebar::Item& item, QWidget* parent) : QAbstractButton(parent), symbol_(item.symbol) {
    setText(item.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
  }

  void setSelected(bool selected) {
    selected_ = selected;
    setFont(Theme::font(13, selected ? QFont::DemiBold : QFont::Normal));
    update();
  }
  bool selected() const { return selected_; }

  // The taller of text and symbol decides the height, with 8 above and below: a font 15 high gives
  // 8 + 16 + 8 = 32, one 20 high gives 36.
  QSize sizeHint() const override { return QSize(kWidth - 24, 8 + qMax(fontMetrics().height(), 16) + 8); }

 protected:
  // A focused entry opens its screen by Return as by Space: a keyboard user reaches it by Tab and confirms.
  void keyPressEvent(QKeyEvent* event) override {
    // By default a button answers to Space. animateClick shows the press and then emits clicked,
    // so the keyboard ends in the same handler as the mouse; other keys go on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
      animateClick();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
      QPainterPath r;
      r.addRoundedRect(QRectF(rect()), 8, 8);
      p.fillPath(r, Theme::field());
    }
    if (hasFocus()) {  // the keyboard's place, whether selected or not
      p.setPen(QPen(Theme::accent(), 1.5));
      // The outline is drawn 1 inside the edge so that its 1.5 pen is not cut off by the widget's
      // bounds; the radius shrinks from 8 to 7 to stay parallel to the field.
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
    const QColor colour = selected_ ? Theme::text() : unselectedText();
    const int iconY = (height() - 16) / 2;
    p.drawPixmap(QRect(10, iconY, 16, 16), Icons::pixmap(symbol_, 16, colour, devicePixelRatioF()));
    p.setPen(colour);
    // Text starts at 34 (10 margin, 16 symbol, 8 gap) and stops 10 before the right edge: an entry
    // 212 wide leaves 168. Longer titles are elided with the current font, which is wider while
    // selected.
    const QRect textRect(10 + 16 + 8, 0, width() - 10 - 16 - 8 - 10, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
  }

 private:
  QString symbol_;
  bool selected_ = false;
};

// The application's image on its dark rounded tile.
class AppBadge : public QWidget {
 public:
  explicit AppBadge(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor::fromRgbF(0.165f, 0.165f, 0.184f));
    g.setColorAt(1, QColor::fromRgbF(0.078f, 0.078f, 0.086f));
    QPainterPath r;
    r.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(r, g);
    // The 16-pixel symbol sits 6 from each side of the 28-pixel tile: 6 + 16 + 6.
    p.drawPixmap(QRect(6, 6, 16, 16),
                 Icons::pixmap(QStringLiteral("sdcard.fill"), 16, Theme::accent(), devicePixelRatioF()));
  }
};

// `w` inset `sides` on the left and right, at its own width.
QWidget* padded(QWidget* w, int sides, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(sides, 0, sides, 0);
  // Adding `w` to the layout makes `box` its parent, so hiding the returned box hides `w` too.
  // That is how refresh() hides the team switch and the settings button.
  row->addWidget(w);
  row->addStretch(1);
  return box;
}

// The sidebar's content, laid out at its full height: in a short window it scrolls rather than squeezing its rows.
class WholeColumn : public QWidget {
 public:
  using QWidget::QWidget;
  // A resizable scroll area shrinks its widget down to the minimum size hint. Raising the minimum
  // height to the preferred one makes the area scroll from that point on; the width keeps its own
  // smaller minimum, since there is no horizontal scroll bar.
  QSize minimumSizeHint() const override {
    const QSize least = QWidget::minimumSizeHint();
    return {least.width(), std::max(least.height(), sizeHint().height())};
  }
};

QLabel* smallText(int size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFont(Theme::font(size));
  l->setWordWrap(true);
  setTextColour(l, colour);
  return l;
}

}  // namespace

QString Sidebar::screenHelp(Screen screen) {
  // Built at the first call and kept for the life of the process, platform wording included.
  // Screens without an entry, such as studio and stations, give an empty string.
  static const QHash<Screen, QString> help = {
      {Screen::importer,
       QStringLiteral("Copier une carte ou un dossier sur tes disques, vérifié fichier par fichier.")},
      {Screen::library, QStringLiteral("Retrouver un rush sur tous tes disques : mot, caméra, date, dossier.")},
      {Screen::mapping, QStringLiteral("Tes disques : lesquels sont lus, leur rôle, leur place libre.")},
      {Screen::backups,
       QStringLiteral("Quels projets ont une deuxième copie, et lesquels recopier sur ta Sauvegarde.")},
      {Screen::event,
       PlatformWords::apply(QStringLiteral("Le tournage : cartes, copies, Mac reliés et suivi en direct."))},
      {Screen::triage, QStringLiteral("Garder (S) ou écarter (X) chaque plan, dossier par dossier.")},
      {Screen::journal, QStringLiteral("Tout ce qui s'est passé pendant le tournage.")},
      {Screen::eventVantel, QStringLiteral("Les plans du tournage, rangés par dossier.")},
      {Screen::archiveStation, QStringLiteral("Archiver des cartes sur un disque, sans projet.")},
  };
  return help.value(screen);
}

QList<Sidebar::Item> Sidebar::items(const State& state) {
  // The order of the tests matters: an archive station gets its single entry even if a project is
  // set, and the role counts only when there is one. The same screen can light different entries:
  // triage lights "Tournage" outside a shoot, "Tri rapide" for a "monteur" and "Plans" for the
  // other roles.
  if (state.archiveStation)
    return {{Screen::archiveStation, QStringLiteral("Station d'archive"), "archivebox"_sym, {Screen::archiveStation}}};
  // Outside a shoot the screens of a shoot show the shoot's set-up: "Tournage" is the entry of what is shown.
  if (!state.eventProject)
    return {
        {Screen::importer, QStringLiteral("Importer"), "sdcard"_sym, {Screen::importer}},
        {Screen::library, QStringLiteral("Rechercher"), "magnifyingglass"_sym, {Screen::library}},
        {Screen::mapping, QStringLiteral("Mes disques"), "externaldrive"_sym, {Screen::mapping}},
        {Screen::backups, QStringLiteral("Sauvegardes"), "lock.shield"_sym, {Screen::backups}},
        {Screen::event,
         QStringLiteral("Tournage"),
         "bolt.fill"_sym,
         {Screen::event, Screen::studio, Screen::archiveStation, Screen::eventVantel, Screen::triage, Screen::journal,
          Screen::stations}},
    };
  if (state.eventRole == QLatin1String("monteur"))
    return {
        {Screen::event, QStringLiteral("Mon poste"), "desktopcomputer"_sym, {Screen::event}},
        {Screen::importer, QStringLiteral("Importer une carte"), "sdcard"_sym, {Screen::importer}},
        {Screen::library, QStringLiteral("Rechercher"), "magnifyingglass"_sym, {Screen::library}},
        {Screen::triage, QStringLiteral("Tri rapide"), "star"_sym, {Screen::triage}},
        {Screen::journal, QStringLiteral("Journal"), "list.bullet.rectangle"_sym, {Screen::journal}},
    };
  // Every role word other than "monteur" ends here. A screen found in no selectedOn list, such as
  // mapping during a shoot, leaves all entries unlit.
  return {
      {Screen::event,
       QStringLiteral("Suivi"),
       "gauge.with.dots.needle.67percent"_sym,
       {Screen::event, Screen::stations}},
      {Screen::importer, QStringLiteral("Importer une carte"), "sdcard"_sym, {Screen::importer}},
      {Screen::eventVantel,
       QStringLiteral("Plans"),
       "square.grid.2x2"_sym,
       {Screen::eventVantel, Screen::triage, Screen::library}},
      {Screen::journal, QStringLiteral("Journal"), "list.bullet.rectangle"_sym, {Screen::journal}},
  };
}

QString Sidebar::eventHeaderLine(const QString& eventRole) {
  if (eventRole == QLatin1String("monteur")) return QStringLiteral("POSTE DE MONTAGE");
  if (eventRole == QLatin1String("central")) return QStringLiteral("TOURNAGE · ORDINATEUR CENTRAL");
  return PlatformWords::apply(QStringLiteral("TOURNAGE · CE MAC SEUL"));  // "seul" and "stationArchive"
}

QString Sidebar::backupBanner(int count) {
  // The plural joins "import" and the verb in one piece: 1 gives "1 import attend la Sauvegarde",
  // 3 gives "3 imports attendent la Sauvegarde". Zero takes the singular, but refresh() hides the
  // banner then.
  return QString::number(count) + QStringLiteral(" import") +
         (count < 2 ? QStringLiteral(" attend") : QStringLiteral("s attendent")) + QStringLiteral(" la Sauvegarde");
}

QString Sidebar::describerLine(qint64 done, qint64 total) {
  // French grouping whatever the system's language: the text around it is French.
  const QLocale locale = FrenchDates::locale();
  // Each disk's copy of a clip is described on its own: the counts are of copies, and say so.
  return QStringLiteral("Description des fichiers : ") + locale.toString(done) + QStringLiteral(" / ") +
         locale.toString(total) + QStringLiteral(" copies");
}

QString Sidebar::resolveParts(const ResolvePending& pending) {
  // Zero or absent counts are left out, so "et" appears only between two real parts: 3 clips and 2
  // marks give "3 rush(es) et 2 couleur(s)", 3 clips without marks give "3 rush(es)", and nothing
  // pending gives an empty string.
  QStringList parts;
  if (pending.pendingClips > 0) parts << QString::number(pending.pendingClips) + QStringLiteral(" rush(es)");
  if (pending.marks && *pending.marks > 0) parts << QString::number(*pending.marks) + QStringLiteral(" couleur(s)");
  return parts.join(QStringLiteral(" et "));
}

Sidebar::Sidebar(QWidget* parent) : QWidget(parent) {
  setFixedWidth(kWidth);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Theme::panel());
  pal.setColor(QPalette::WindowText, Theme::text());
  setPalette(pal);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // A 1024 × 768 projector or a screen at 200 % is shorter than the sidebar with all its disks: it scrolls, and
  // follows the keyboard's place.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("sidebarScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Keeps the scroll area itself out of the Tab order, so the keyboard goes straight to the
  // widgets inside it.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Viewport and column both stay unfilled so that the panel colour of the sidebar shows through
  // them.
  scroll->viewport()->setAutoFillBackground(false);
  auto* column = new WholeColumn(scroll);
  column->setAutoFillBackground(false);
  scroll->setWidget(column);
  outer->addWidget(scroll);
  // Also after the layout has placed a row made with the focus (the entries rebuilt, a disk's group opened).
  followKeyboard(scroll, 0, 8);
  auto* edge = new QWidget(this);  // the 1-pixel line along the trailing edge
  edge->setFixedWidth(1);
  edge->setAutoFillBackground(true);
  QPalette edgePal = edge->palette();
  edgePal.setColor(QPalette::Window, Theme::border());
  edge->setPalette(edgePal);
  outer->addWidget(edge);

  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(12, 16, 12, 16);
  stack->setSpacing(20);

  // Header.
  auto* header = new QWidget(column);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(8, 4, 8, 0);
  headerRow->setSpacing(10);
  headerRow->addWidget(new AppBadge(header));
  auto* name = new QLabel(QStringLiteral("Vantel Studio"), header);
  name->setObjectName(QStringLiteral("appName"));
  name->setFont(Theme::font(15, QFont::Bold));
  headerRow->addWidget(name);
  headerRow->addStretch(1);
  stack->addWidget(header);

  // Navigation, with the event header above the items in a shoot.
  auto* nav = new QWidget(column);
  itemsLayout_ = new QVBoxLayout(nav);
  itemsLayout_->setContentsMargins(0, 0, 0, 0);
  itemsLayout_->setSpacing(2);
  eventHeader_ = new QWidget(nav);
  auto* eventLines = new QVBoxLayout(eventHeader_);
  eventLines->setContentsMargins(10, 0, 10, 6);
  eventLines->setSpacing(2);
  // The role whole, on two lines when the sidebar is too narrow for it ("TOURNAGE · CET ORDINATEUR SEUL").
  eventRoleLine_ = new QLabel(eventHeader_);
  eventRoleLine_->setObjectName(QStringLiteral("eventRole"));
  eventRoleLine_->setTextFormat(Qt::PlainText);
  eventRoleLine_->setWordWrap(true);
  QFont roleFont = Theme::font(10, QFont::Bold);
  roleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  eventRoleLine_->setFont(roleFont);
  setTextColour(eventRoleLine_, Theme::accent());
  eventProjectLine_ = new ElidedLabel(QString(), Qt::ElideMiddle, eventHeader_);
  eventProjectLine_->setFont(Theme::font(14, QFont::Bold));
  eventLines->addWidget(eventRoleLine_);
  eventLines->addWidget(eventProjectLine_);
  itemsLayout_->addWidget(eventHeader_);
  stack->addWidget(nav);

  // Disks.
  diskSection_ = new QWidget(column);
  diskSectionLayout_ = new QVBoxLayout(diskSection_);
  diskSectionLayout_->setContentsMargins(0, 0, 0, 0);
  diskSectionLayout_->setSpacing(8);
  auto* disksLabel = new SectionLabel(QStringLiteral("Disques"), diskSection_);
  disksLabel->setContentsMargins(10, 0, 10, 0);
  diskSectionLayout_->addWidget(disksLabel);
  diskSection_->hide();
  stack->addWidget(diskSection_);

  // Second copies waiting for the backup disk.
  backupSection_ = new QWidget(column);
  auto* backupColumn = new QVBoxLayout(backupSection_);
  backupColumn->setContentsMargins(0, 0, 0, 0);
  backupColumn->setSpacing(6);
  backupBanner_ = new QLabel(backupSection_);
  backupBanner_->setObjectName(QStringLiteral("backupBanner"));
  backupBanner_->setFont(Theme::font(12, QFont::DemiBold));
  backupBanner_->setWordWrap(true);
  backupBanner_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 10px;")
                                   .arg(Theme::css(Theme::orange()), Theme::css(Theme::bg())));
  backupProblem_ = smallText(11, Theme::orange(), backupSection_);
  backupColumn->addWidget(backupBanner_);
  backupColumn->addWidget(backupProblem_);
  stack->addWidget(backupSection_);

  // Takes the spare height, which holds the sections added after it at the bottom while the column
  // is shorter than the window.
  stack->addStretch(1);

  describer_ = smallText(11, Theme::secondary(), column);
  describer_->setContentsMargins(10, 0, 10, 0);
  stack->addWidget(describer_);

  resolveSection_ = new QWidget(column);
  resolveLayout_ = new QVBoxLayout(resolveSection_);
  resolveLayout_->setContentsMargins(0, 0, 0, 0);
  resolveLayout_->setSpacing(6);
  stack->addWidget(resolveSection_);

  teamSwitch_ = new QCheckBox(QStringLiteral("Disques de l'équipe"), column);
  teamSwitch_->setIcon(Icons::icon(QStringLiteral("person.2"), Theme::secondary()));
  teamSwitch_->setFont(Theme::font(12));
  setTextColour(teamSwitch_, Theme::secondary());
  helpAide(teamSwitch_,
           PlatformWords::apply(QStringLiteral(
               "Allumé : les disques des autres Mac aussi, en gris. Éteint : seulement les disques de ce Mac.")));
  // Reports only a value that differs from the model's. With showTeamDisks false, ticking the box
  // emits true; state_ stays as it was until the owner answers with setState, and a refresh before
  // that puts the box back.
  connect(teamSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    if (on != state_.showTeamDisks) emit showTeamDisksChanged(on);
  });
  teamSection_ = padded(teamSwitch_, 10, column);
  stack->addWidget(teamSection_);

  settings_ = new QToolButton(column);
  settings_->setIcon(Icons::icon(QStringLiteral("gearshape"), Theme::secondary()));
  settings_->setText(QStringLiteral("Réglages"));
  settings_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  settings_->setAutoRaise(true);
  settings_->setCursor(Qt::PointingHandCursor);
  setTextColour(settings_, Theme::secondary());
  // The callback is looked up at click time, so one given later through setOpenSettings is used
  // without connecting again.
  connect(settings_, &QToolButton::clicked, this, [this] {
    if (openSettings_) openSettings_();
  });
  settingsSection_ = padded(settings_, 10, column);
  stack->addWidget(settingsSection_);

  // Must stay after all the construction: refresh() writes to nearly every section, and most of
  // the widget pointers have no value before they are assigned above.
  refresh();
}

void Sidebar::setState(const State& state) {
  state_ = state;
  refresh();
}

void Sidebar::setScreen(Screen screen) {
  screen_ = screen;
  refresh();
}

void Sidebar::setAvailableScreens(const QSet<Screen>& screens) {
  available_ = screens;
  refresh();
}

void Sidebar::setOpenSettings(std::function<void()> openSettings) {
  openSettings_ = std::move(openSettings);
  refresh();
}

void Sidebar::setDiskList(QWidget* diskList) {
  // The sidebar owns the list it is given: the former one is deleted first, so a call has to bring
  // a different widget or null. Deleting null does nothing, and a null argument leaves the section
  // hidden.
  delete diskList_;
  diskList_ = diskList;
  if (diskList_) diskSectionLayout_->addWidget(diskList_);
  diskSection_->setVisible(diskList_ != nullptr);
}

void Sidebar::refresh() {
  // Event header.
  const bool inEvent = !state_.archiveStation && state_.eventProject.has_value();
  eventHeader_->setVisible(inEvent);
  if (inEvent) {
    eventRoleLine_->setText(eventHeaderLine(state_.eventRole));
    eventProjectLine_->setText(*state_.eventProject);
  }

  // Items: rebuilt only when the set changes, so an open help bubble survives a redraw.
  QList<Item> wanted = items(state_);
  // Until setAvailableScreens is called there is no set and every entry stays; an empty set, by
  // contrast, removes them all.
  if (available_)
    wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                                [this](const Item& i) { return !available_->contains(i.screen); }),
                 wanted.end());
  // Read before any rebuild, because deleting the focused button takes the focus away and the fact
  // that it was on an entry would be lost.
  QWidget* keyboard = QApplication::focusWidget();
  const bool onEntry = std::any_of(buttons_.cbegin(), buttons_.cend(), [&](const QWidget* b) { return b == keyboard; });
  // Item equality covers title, symbol and selectedOn as well as the screen, so a change in any of
  // them makes new buttons, while a mere change of screen does not.
  const bool rebuilt = wanted != shown_;
  if (rebuilt) {
    shown_ = wanted;
    rebuildItems();
  }
  // buttons_ and shown_ run in step: rebuildItems() makes exactly one ItemButton per shown item,
  // in the same order. Both the shared index and the cast depend on this.
  for (int i = 0; i < buttons_.size(); ++i)
    static_cast<ItemButton*>(buttons_[i])->setSelected(shown_[i].selectedOn.contains(screen_));
  // The keyboard on an entry while another screen comes by its shortcut, or while the entries are made again: it goes
  // to the entry lit now, so that Space never opens the screen just left.
  if (onEntry && (rebuilt || litFor_ != screen_))
    for (QAbstractButton* b : std::as_const(buttons_))
      if (static_cast<ItemButton*>(b)->selected()) b->setFocus(Qt::OtherFocusReason);
  // Updated only after the comparison above. With the focus on "Rechercher", a switch to the
  // importer moves it to "Importer" once; later refreshes with the same screen and entries leave
  // it wherever the user has tabbed.
  litFor_ = screen_;

  // The problem line lies inside this section, so it can be seen only while at least one backup is
  // pending.
  backupSection_->setVisible(state_.pendingBackupCount >= 1);
  backupBanner_->setText(backupBanner(state_.pendingBackupCount));
  backupProblem_->setVisible(state_.backupProblem.has_value());
  backupProblem_->setText(state_.backupProblem.value_or(QString()));

  describer_->setVisible(state_.describerStatus.has_value());
  if (state_.describerStatus)
    describer_->setText(describerLine(state_.describerStatus->first, state_.describerStatus->second));

  rebuildResolveRows();

  teamSection_->setVisible(state_.teamMember);
  {
    // Blocks toggled while the box is brought in line with the model, so that only the user's own
    // change is reported.
    const QSignalBlocker block(teamSwitch_);
    teamSwitch_->setChecked(state_.showTeamDisks);
  }
  settingsSection_->setVisible(bool(openSettings_));
}

// Deleting a button also takes it out of the layout. The event header is not in buttons_, so it
// stays first and the new entries are appended below it.
void Sidebar::rebuildItems() {
  for (QAbstractButton* b : buttons_) delete b;
  buttons_.clear();
  for (const Item& item : shown_) {
    auto* button = new ItemButton(item, this);
    // Copied for the lambda: `item` refers into shown_, which is replaced when the set of entries
    // next changes.
    const Screen target = item.screen;
    connect(button, &QAbstractButton::clicked, this, [this, target] { emit screenChosen(target); });
    HelpBubble::attach(button, QString(), screenHelp(item.screen), item.title);
    // Told apart from a button of the same name on the screen (the card's « Importer »): what the screen is for.
    button->setAccessibleDescription(screenHelp(item.screen));
    itemsLayout_->addWidget(button);
    button->show();  // now, so that the keyboard can be given to it at once
    buttons_.append(button);
  }
}

void Sidebar::rebuildResolveRows() {
  QList<ResolvePending> rows = state_.resolvePending;
  // Sorted on a copy, so the rows keep a steady order by project and a list that merely arrives in
  // another order does not cause a rebuild.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.project < b.project; });
  // shownResolve_ is absent before the first call and so equals no list, not even an empty one.
  // The first pass therefore always reaches the end and hides the section when there are no rows.
  if (shownResolve_ == rows) return;
  shownResolve_ = rows;
  // takeAt hands over the layout item, but the item does not own its widget, so both are deleted.
  // The row's label, text and button go with it as its children.
  while (QLayoutItem* li = resolveLayout_->takeAt(0)) {
    delete li->widget();
    delete li;
  }
  for (const ResolvePending& pending : rows) {
    const QString summary = pending.project + QStringLiteral(" : ") + resolveParts(pending);
    auto* row = new QWidget(resolveSection_);
    row->setToolTip(summary + QStringLiteral(" en attente, ajoutés à la prochaine ouverture du projet dans Resolve."));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(6);
    auto* symbol = new QLabel(row);
    symbol->setPixmap(Icons::pixmap(QStringLiteral("film"), 12, Theme::secondary(), devicePixelRatioF()));
    auto* text = new ElidedLabel(summary, Qt::ElideMiddle, row);
    text->setObjectName(QStringLiteral("resolveText"));
    text->setFont(Theme::font(11));
    setTextColour(text, Theme::secondary());
    auto* open =
        new QPushButton(Icons::icon(QStringLiteral("arrow.up.forward.app"), Theme::secondary()), QString(), row);
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setObjectName(QStringLiteral("openInResolve"));
    helpAide(open, QStringLiteral("Ouvrir maintenant dans Resolve"));
    // The lambda keeps its own copy of the name, as `pending` belongs to a local list that is gone
    // by the time of a click.
    const QString project = pending.project;
    connect(open, &QPushButton::clicked, this, [this, project] { emit openPendingInResolve(project); });
    line->addWidget(symbol);
    // The stretch gives the text all the spare width, and it elides in the middle when short of
    // room, so the button keeps its place at the end of the row.
    line->addWidget(text, 1);
    line->addWidget(open);
    resolveLayout_->addWidget(row);
  }
  resolveSection_->setVisible(!rows.isEmpty());
}
