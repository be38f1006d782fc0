/*
 * Switches between two faces: the selected project with its disk, or a search field over a list of
 * projects and a create button. refresh picks the face from the selection and editing_, then
 * rebuilds the rows from the query; typing and clicks call it directly, while model signals go
 * through schedule. The keyboard path rests on stops(), the order of field, rows and create
 * button, which eventFilter walks. Rows are thrown away at each rebuild, so focus, filters and Tab
 * order are set up anew each time.
 */
#include "app/screens/projects/project_field.h"

#include "app/model/backups_model.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/project_search.h"
#include "core/volumes/twin_disks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QFont sized(QFont f, int size, bool bold = false) {
  f.setPixelSize(size);
  f.setBold(bold);
  return f;
}

QString colour(const QColor& c) { return QStringLiteral("color: %1;").arg(Theme::css(c)); }

// The limit counts mounted and unplugged projects together, after ordering.
constexpr int kShown = 40;

// A button whose text goes on to further lines where the panel is too narrow for it, instead of being cut at the
// panel's edge; a project named in one long word is broken where the line ends. Its icon stays by the first line.
class BreakingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  bool hasHeightForWidth() const override { return true; }
  // Height of the wrapped text, but at least one line or the icon, plus padding on both sides.
  // With a 16-pixel icon and a width of 200, the text gets 200 - 22 = 178 pixels; if its lines
  // take 34, the button is 38 high. The 1 keeps the text width positive in a button narrower than
  // its icon.
  int heightForWidth(int width) const override {
    const int lines = BreakingText::height(text(), font(), std::max(1, width - textLeft()));
    return std::max({lines, fontMetrics().height(), iconSize().height()}) + 2 * kPadding;
  }
  // The width at which the whole text stands on one line; a narrower layout is answered through
  // heightForWidth.
  QSize sizeHint() const override {
    const int width = textLeft() + fontMetrics().horizontalAdvance(text()) + 1;
    return {width, heightForWidth(width)};
  }
  // Room for about eight characters, so that a long project name does not hold the panel wide.
  QSize minimumSizeHint() const override {
    return {textLeft() + fontMetrics().averageCharWidth() * 8,
            std::max(fontMetrics().height(), iconSize().height()) + 2 * kPadding};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are taken out of the option, so the style draws just the background and the
    // focus fill. Both are painted by hand below, since the style would not wrap the text.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, option);  // the style sheet's fill under the keyboard
    const QRect inside = rect().adjusted(0, kPadding, 0, -kPadding);
    const QSize icon = iconSize();
    // Centres the icon on the first line, not on the whole text: a 15-pixel line and an 11-pixel
    // icon put it 2 pixels down. An icon taller than the line starts at the top.
    const int iconTop = inside.top() + std::max(0, (fontMetrics().height() - icon.height()) / 2);
    QPushButton::icon().paint(&p, QRect(QPoint(inside.left(), iconTop), icon), Qt::AlignCenter,
                              isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The text is drawn by this painter and not by the style, so its colour, the disabled one too,
    // has to be chosen here.
    p.setPen(isEnabled() ? Theme::accent() : Theme::secondary());
    BreakingText::draw(p, inside.adjusted(textLeft(), 0, 0, 0), text(), font());
  }

 private:
  static constexpr int kPadding = 2;
  // Used for measuring and for painting alike: if the two differed, the text would wrap at another
  // width than the one its height was computed for.
  int textLeft() const { return iconSize().width() + 6; }
};

}  // namespace

ProjectField::ProjectField(const Parts& parts, int maxHeight, QWidget* parent)
    : QWidget(parent), parts_(parts), maxHeight_(maxHeight) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  chosen_ = new QWidget(this);
  auto* row = new QHBoxLayout(chosen_);
  row->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel(chosen_);
  icon->setPixmap(Icons::pixmap(QStringLiteral("folder.fill"), 13, Theme::accent(), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  chosenName_ = new BreakingLabel(QString(), chosen_);
  chosenName_->setObjectName(QStringLiteral("chosenProject"));
  chosenName_->setFont(sized(font(), 13, true));
  chosenName_->setStyleSheet(colour(Theme::accent()));
  // A long name goes on to further lines rather than pushing « Changer » out of the panel, a name in one word too.
  row->addWidget(chosenName_, 1);
  chosenDisk_ = new QLabel(chosen_);
  chosenDisk_->setObjectName(QStringLiteral("chosenDisk"));
  chosenDisk_->setFont(sized(font(), 11));
  chosenDisk_->setStyleSheet(colour(Theme::secondary()));
  row->addWidget(chosenDisk_);
  row->addStretch(1);
  change_ = new QPushButton(QStringLiteral("Changer"), chosen_);
  change_->setObjectName(QStringLiteral("changeProject"));
  change_->setFlat(true);
  change_->setCursor(Qt::PointingHandCursor);
  change_->setFont(sized(font(), 11));
  change_->setStyleSheet(QStringLiteral("QPushButton { border: none; %1 }").arg(colour(Theme::accent())));
  row->addWidget(change_);
  column->addWidget(chosen_);

  search_ = new QWidget(this);
  auto* searchColumn = new QVBoxLayout(search_);
  searchColumn->setContentsMargins(0, 0, 0, 0);
  searchColumn->setSpacing(4);
  query_ = new QLineEdit(search_);
  query_->setObjectName(QStringLiteral("projectSearch"));
  query_->setPlaceholderText(QStringLiteral("Projet : tape pour chercher (ex. fore)…"));
  query_->setAccessibleName(QStringLiteral("Projet"));
  // This filter brings in the field's FocusIn, with which the keyboard handling begins.
  query_->installEventFilter(this);
  searchColumn->addWidget(query_);
  scroll_ = new QScrollArea(search_);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);  // no Tab stop: it follows the focused project row
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  auto* holder = new QWidget(scroll_);
  holder->setAutoFillBackground(false);
  list_ = new QVBoxLayout(holder);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  create_ = new BreakingButton(holder);
  create_->setObjectName(QStringLiteral("createProject"));
  create_->setFlat(true);
  create_->setCursor(Qt::PointingHandCursor);
  create_->setFont(sized(font(), 12, true));
  create_->setIcon(Icons::icon(QStringLiteral("plus.circle.fill"), Theme::accent()));
  create_->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding-top: 2px; %1 }"
                                        "QPushButton:focus { background: %2; border-radius: 4px; }")
                             .arg(colour(Theme::accent()), Theme::css(Theme::field())));
  create_->installEventFilter(this);
  {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    create_->setSizePolicy(policy);
  }
  scroll_->viewport()->installEventFilter(this);  // a new width gives the create button's lines a new height
  // The application-wide filter, put in place on FocusIn, is taken off as soon as the focus goes
  // to a widget outside stops(). The filters on the single widgets stay.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!stops().contains(now)) qApp->removeEventFilter(this);
  });
  list_->addWidget(create_);
  list_->addStretch(1);
  scroll_->setWidget(holder);
  holder->setAutoFillBackground(false);  // the scroll area turns it on
  searchColumn->addWidget(scroll_);
  column->addWidget(search_);

  change_->setAccessibleName(QStringLiteral("Changer de projet"));
  // editing_ is set first, so refresh shows the search though a project is selected. refresh is
  // called by hand because clearing an empty field sends no textChanged. The focus comes last: a
  // hidden field could not take it.
  connect(change_, &QPushButton::clicked, this, [this] {
    editing_ = true;
    query_->clear();
    refresh();
    query_->setFocus();
  });
  connect(query_, &QLineEdit::textChanged, this, &ProjectField::refresh);
  connect(create_, &QPushButton::clicked, this, [this] {
    // Focus and text are read before the field is cleared: clearing runs refresh at once through
    // textChanged, which may hide this button and so take its focus away.
    const bool keyboard = create_->hasFocus();
    const QString typed = query_->text();
    query_->clear();
    editing_ = false;
    parts_.projects.createProject(typed, std::nullopt, std::nullopt);
    refresh();
    // The keyboard goes on at the change button, if a project is selected by now; after a mouse
    // click the focus is left alone.
    if (keyboard && !chosen_->isHidden()) change_->setFocus(Qt::OtherFocusReason);
  });
  ProjectsModel& projects = parts_.projects;
  // Changes from the models go through schedule, while the handlers above call refresh directly
  // because their next step needs the new face.
  for (auto signal : {&ProjectsModel::projectItemsChanged, &ProjectsModel::singleDiskProjectsChanged})
    connect(&projects, signal, this, &ProjectField::schedule);
  connect(&parts_.cards, &CardsModel::selectedProjectChanged, this, &ProjectField::schedule);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &ProjectField::schedule);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &ProjectField::schedule);
  refresh();
}

// Asks whether the search was hidden explicitly, so the answer holds even while the panel around
// it is not on screen.
bool ProjectField::searching() const { return !search_->isHidden(); }

// The one place that defines the keyboard order. A hidden or disabled create button is left out,
// so it can be neither reached nor clicked by the keys below.
QList<QWidget*> ProjectField::stops() const {
  QList<QWidget*> out{query_};
  for (QPushButton* r : rows_) out << r;
  if (!create_->isHidden() && create_->isEnabled()) out << create_;
  return out;
}

// Down and Up walk from the field through the rows to the create button, Return picks: the rows come before the
// create button, so a search typed and confirmed picks the listed project rather than making a new one.
bool ProjectField::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // false lets the viewport handle its own resize as well.
  if (type == QEvent::Resize && watched == scroll_->viewport()) {
    fitHeight();
    return false;
  }
  if (type == QEvent::FocusIn && stops().contains(qobject_cast<QWidget*>(watched))) {
    // Ahead of any application-wide key handler installed before (the card panel's Return imports): a key pressed on
    // a row is the row's. Installing again puts this filter first.
    qApp->installEventFilter(this);
    return false;
  }
  if (type != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // With the filter on the application, events of other objects pass here too. What is not a
  // widget becomes null, gets no place in stops() and goes on untouched.
  auto* w = qobject_cast<QWidget*>(watched);
  const QList<QWidget*> order = stops();
  const int at = int(order.indexOf(w));
  // Keypad keys carry their own modifier, as the arrow keys do on macOS, so it is ignored. With
  // Shift, Control or another modifier the key is left to the widget.
  if (at < 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QWidget::eventFilter(watched, event);
  switch (key->key()) {
    // With two rows and a usable create button the places are 0 for the field, 1 and 2 for the
    // rows, 3 for the button. Down at 3 and Up at 0 move nothing but are still consumed, so no
    // other handler acts on them.
    case Qt::Key_Down:
      if (at + 1 < order.size()) order[at + 1]->setFocus(Qt::TabFocusReason);
      return true;
    case Qt::Key_Up:
      if (at > 0) order[at - 1]->setFocus(Qt::BacktabFocusReason);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return in the search field itself is no button and passes on; on a row or the create
      // button it acts as a click and stops here.
      if (auto* b = qobject_cast<QPushButton*>(w)) {
        b->click();
        return true;
      }
      return QWidget::eventFilter(watched, event);
    default: return QWidget::eventFilter(watched, event);
  }
}

void ProjectField::schedule() { redraw_.request(); }

void ProjectField::refresh() {
  const std::optional<QString>& selected = parts_.cards.selectedProject();
  const QList<ProjectSearch::Item>& items = parts_.projects.projectItems();
  // editing_ outweighs the selection, so the search can be open while a project is still selected.
  // It is ended by picking or creating a project.
  const bool chosenFace = selected && !editing_;
  chosen_->setVisible(chosenFace);
  search_->setVisible(!chosenFace);
  if (chosenFace) {
    chosenName_->setText(*selected);
    QString disk;
    // A selected project that is not in the list leaves the disk empty, and its label is hidden.
    for (const ProjectSearch::Item& i : items)
      if (i.name == *selected) {
        disk = i.disk;
        break;
      }
    chosenDisk_->setText(disk);
    chosenDisk_->setVisible(!disk.isEmpty());
    // The rows of the last search stay behind the hidden face; the next refresh that shows the
    // search replaces them.
    return;
  }

  // Mounted projects first, each group in the filter's order; the first 40 only.
  const QList<ProjectSearch::Item> matching = ProjectSearch::filter(items, query_->text());
  QList<ProjectSearch::Item> ordered;
  for (const ProjectSearch::Item& i : matching)
    if (i.mounted) ordered.append(i);
  for (const ProjectSearch::Item& i : matching)
    if (!i.mounted) ordered.append(i);
  // Cut after the ordering, so unplugged projects give way first: 30 mounted and 25 unplugged
  // matches show the 30 and the first 10 of the others.
  ordered = ordered.mid(0, kShown);

  // A row that had the focus hands it to the row drawn at its place.
  const int focusedRow = int(rows_.indexOf(qobject_cast<QPushButton*>(QApplication::focusWidget())));
  // The focused place was noted above because hiding a row moves the focus away from it.
  for (QPushButton* r : std::as_const(rows_)) {
    r->removeEventFilter(this);
    r->hide();
    // Not deleted at once: a click on a row runs through here while that very button is still
    // sending its signal.
    r->deleteLater();
  }
  rows_.clear();
  const QSet<QString>& single = parts_.projects.singleDiskProjects();
  // Counts the insert position, so the rows stand in order above the create button and the
  // stretch.
  int at = 0;
  for (const ProjectSearch::Item& item : std::as_const(ordered)) {
    auto* rowButton = new QPushButton(scroll_->widget());
    rowButton->setObjectName(QStringLiteral("projectRow"));
    rowButton->setFlat(true);
    rowButton->setCursor(Qt::PointingHandCursor);
    rowButton->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; background: transparent; }"
                                            "QPushButton:focus { background: %1; border-radius: 4px; }")
                                 .arg(Theme::css(Theme::field())));
    rowButton->setFocusPolicy(Qt::StrongFocus);
    rowButton->installEventFilter(this);
    // The row's texts are labels inside the button, so the button itself needs a name to be read
    // out. "Foret" on an unplugged "SSD1" gives "Foret, SSD1 · débranché".
    rowButton->setAccessibleName(item.name + QStringLiteral(", ") +
                                 (item.mounted ? item.disk : item.disk + QStringLiteral(" · débranché")));
    auto* line = new QHBoxLayout(rowButton);
    line->setContentsMargins(0, 2, 0, 2);
    const bool one = single.contains(item.name);
    auto* icon = new QLabel(rowButton);
    icon->setPixmap(Icons::pixmap(item.mounted ? QStringLiteral("folder") : QStringLiteral("externaldrive.badge.xmark"),
                                  12, one ? Theme::orange() : Theme::secondary(), devicePixelRatioF()));
    if (one) helpAide(icon, QStringLiteral("Une seule copie : ce projet n'existe plus que sur un disque"));
    line->addWidget(icon);
    auto* name = new QLabel(item.name, rowButton);
    name->setObjectName(QStringLiteral("projectName"));
    name->setFont(sized(font(), 12));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::text(), item.mounted ? 1.0 : 0.5)));
    line->addWidget(name, 1);
    auto* disk = new QLabel(item.mounted ? item.disk : item.disk + QStringLiteral(" · débranché"), rowButton);
    disk->setObjectName(QStringLiteral("projectDisk"));
    disk->setFont(sized(font(), 10));
    disk->setStyleSheet(colour(Theme::secondary()));
    line->addWidget(disk);
    // A push button takes its own hint from its text and icon, both empty here, so the layout's
    // height is set as the minimum.
    rowButton->setMinimumHeight(line->sizeHint().height());
    // A copy for the lambdas below, which outlive the local list.
    const QString project = item.name;
    connect(rowButton, &QPushButton::clicked, this, [this, project, rowButton] {
      // Read before the field is cleared, as that already rebuilds the rows and hides this one.
      const bool keyboard = rowButton->hasFocus();
      query_->clear();
      editing_ = false;
      parts_.cards.setSelectedProject(project);
      refresh();
      if (keyboard && !chosen_->isHidden()) change_->setFocus(Qt::OtherFocusReason);
    });
    // The second copy of a project whose card imports are held on one disk only.
    rowButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rowButton, &QWidget::customContextMenuRequested, this, [this, project, rowButton](const QPoint& at) {
      // Asked when the menu is requested, so the count is current. It is a separate test from the
      // orange icon, which comes from singleDiskProjects().
      if (parts_.projects.singleCopies(project) <= 0) return;
      QMenu menu(rowButton);
      QAction* twice = menu.addAction(QStringLiteral("Faire la double sauvegarde"));
      // exec returns null when the menu is dismissed, which does not equal the action, so nothing
      // starts.
      if (menu.exec(rowButton->mapToGlobal(at)) == twice) parts_.backups.doubleBackup(project);
    });
    list_->insertWidget(at++, rowButton);
    rowButton->show();  // at once: the next key may already move the focus to it
    rows_.append(rowButton);
  }

  // No name means there is nothing to create, and the button is hidden. Otherwise its label also
  // names the work disk, when there is one.
  const std::optional<QString> name = ProjectSearch::createName(items, query_->text());
  create_->setVisible(name.has_value());
  if (name) {
    QString label = QStringLiteral("Créer le projet « ") + *name + QStringLiteral(" »");
    if (const std::optional<VolumeIdentity> work = parts_.disks.work())
      label += QStringLiteral(" sur ") + TwinDisks::besidePlugged(work->name, work->uuid, parts_.disks.volumes());
    create_->setText(label);
    // Without a mounted work disk the button stays visible but disabled, and stops() leaves it
    // out.
    create_->setEnabled(!parts_.disks.mountedWork().isEmpty());
  }
  // Comes after the create button's text and visibility are settled, since both enter the sum.
  fitHeight();
  // Tab too goes from the field through the rows, then to the create button.
  QWidget* previous = query_;
  for (QPushButton* r : std::as_const(rows_)) {
    QWidget::setTabOrder(previous, r);
    previous = r;
  }
  QWidget::setTabOrder(previous, create_);
  // Clamped to the last row: if row 4 had the focus and three rows remain, row 2 gets it. With no
  // rows left, the focus is not set here.
  if (focusedRow >= 0 && !rows_.isEmpty()) rows_.value(std::min(focusedRow, int(rows_.size()) - 1))->setFocus();
}

void ProjectField::fitHeight() {
  // The new rows are not shown yet, so the list's own hint would leave them out: the height is summed here.
  int wanted = 0;
  // Spacing is counted once per row, which covers the gap before the create button. Three rows of
  // 20 with a spacing of 2 give 66, and a create button of 22 makes 88.
  for (QPushButton* r : std::as_const(rows_)) wanted += r->sizeHint().height() + list_->spacing();
  if (!create_->isHidden()) {
    const int width = scroll_->viewport()->width();
    // Before the viewport has a width, the one-line hint stands in; the resize event later brings
    // the wrapped height.
    wanted += width > 0 ? create_->heightForWidth(width) : create_->sizeHint().height();
  }
  // A sum of 88 under a maxHeight_ of 70 gives 70, and the list scrolls. A sum of 0 hides the area
  // altogether.
  scroll_->setFixedHeight(std::min(maxHeight_, wanted));
  scroll_->setVisible(wanted > 0);
}
