/*
 * Lets the user decide where in a project an import goes. FolderBrowser walks the project's
 * sub-folders on the work disk and hands back a path relative to the project. RushFolderPicker
 * edits the folder setting of photos or of videos and sounds, through a menu, a sheet or that
 * browser, and ImportBaseField picks one base for the whole import. The two fields write their
 * choice to the models and redraw in refresh() when a model signals a change. Disk work goes
 * through Async::run, and a listing that comes back for a folder no longer wanted is dropped.
 */
#include "app/screens/import/folder_browser.h"

#include "app/import/card_intake_controller.h"
#include "app/screens/import/screen_widgets.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/folder_setting.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/project_match.h"
#include "core/ingest/project_name.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <utility>

using namespace ScreenWidgets;

namespace {

QString counted(int n) { return QString::number(n) + (n == 1 ? QStringLiteral(" rush") : QStringLiteral(" fichiers")); }

// The project folder on the work disk, or none without a mounted work disk or with an unsafe project name.
std::optional<QString> projectRoot(const DisksModel& disks, const QString& project) {
  // Tested first because the name is joined to the disk's root path as it stands.
  if (!ProjectName::existingFolder(project)) return std::nullopt;
  const std::optional<Destination> work = disks.destination(disks.work());
  if (!work) return std::nullopt;
  // No trailing slash: a work disk at /mnt/work and a project Mariage give /mnt/work/Mariage, and
  // callers add their own separator before going deeper.
  return work->rootPath + QLatin1Char('/') + project;
}

QPushButton* plainButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; text-align: left; }")
                       .arg(Theme::css(Theme::accent())));
  return b;
}

}  // namespace

// --- FolderBrowser

QString FolderBrowser::title(bool photos, bool all) {
  // `all` wins over `photos`: when one place is chosen for the whole import, the kind of file no
  // longer matters to the title.
  if (all) return QStringLiteral("Où mettre tout l'import ?");
  return QStringLiteral("Où mettre les ") + (photos ? QStringLiteral("photos") : QStringLiteral("vidéos et sons")) +
         QStringLiteral(" ?");
}

FolderBrowser::FolderBrowser(const DisksModel& disks, QString project, const QString& start, bool photos, bool all,
                             std::function<void(const QString&)> choose, QWidget* parent)
    : QDialog(parent),
      disks_(disks),
      project_(std::move(project)),
      photos_(photos),
      all_(all),
      choose_(std::move(choose)) {
  // `start` and the text handed to `choose` are both relative to the project folder, with "/"
  // between names. The widgets are all built before the setPath() at the end, because redraw()
  // uses the trail, the rows, both lines of text and the choose button.
  setObjectName(QStringLiteral("folderBrowser"));
  setWindowTitle(title(photos, all));
  setFixedWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(label(title(photos, all), 14, QFont::DemiBold, Theme::text(), this));
  trail_ = new QWidget(this);
  trail_->setObjectName(QStringLiteral("trail"));
  // Given the widget as parent, the layout installs itself on it. No pointer is kept: redraw()
  // gets it back with trail_->layout() and casts it to QHBoxLayout, so its type must change in
  // both places.
  new QHBoxLayout(trail_);
  trail_->layout()->setContentsMargins(0, 0, 0, 0);
  trail_->layout()->setSpacing(4);
  column->addWidget(trail_);

  auto* scroll = new QScrollArea(this);
  scroll->setFixedHeight(220);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; border-radius: 8px; }")
          .arg(Theme::css(Theme::field())));
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("folderList"));
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(8, 8, 8, 8);
  rows_->setSpacing(2);
  scroll->setWidget(list);
  column->addWidget(scroll);

  hereLine_ = label(QString(), 11, QFont::Normal, Theme::secondary(), this);
  hereLine_->setObjectName(QStringLiteral("hereLine"));
  column->addWidget(hereLine_);

  newFolder_ = new QPushButton(Icons::icon(QStringLiteral("folder.badge.plus"), Theme::text()),
                               QStringLiteral("Nouveau dossier ici…"), this);
  newFolder_->setObjectName(QStringLiteral("newFolderHere"));
  column->addWidget(newFolder_, 0, Qt::AlignLeft);
  creating_ = new QWidget(this);
  auto* createRow = new QHBoxLayout(creating_);
  createRow->setContentsMargins(0, 0, 0, 0);
  newName_ = new QLineEdit(creating_);
  newName_->setObjectName(QStringLiteral("newFolderName"));
  newName_->setPlaceholderText(QStringLiteral("Nom du nouveau dossier (ex. Concert 1)"));
  createButton_ = new QPushButton(QStringLiteral("Créer"), creating_);
  createButton_->setObjectName(QStringLiteral("create"));
  // Push buttons in a dialog are auto-default, so one that has the focus would take Return over
  // from the dialog's default button.
  createButton_->setAutoDefault(false);
  auto* cancelCreate = new QPushButton(QStringLiteral("Annuler"), creating_);
  cancelCreate->setAutoDefault(false);
  createRow->addWidget(newName_, 1);
  createRow->addWidget(createButton_);
  createRow->addWidget(cancelCreate);
  creating_->hide();
  column->addWidget(creating_);
  createError_ = wrappingLabel(QString(), 12, QFont::Normal, Theme::red(), this);
  createError_->setObjectName(QStringLiteral("createError"));
  createError_->hide();
  column->addWidget(createError_);
  connect(newFolder_, &QPushButton::clicked, this, [this] {
    newFolder_->hide();
    creating_->show();
    newName_->setFocus();
  });
  connect(cancelCreate, &QPushButton::clicked, this, [this] {
    newName_->clear();
    createError_->hide();
    creating_->hide();
    newFolder_->show();
  });
  // The test is made on the cleaned name, the one create() will use, so text that cleans down to
  // nothing cannot be submitted.
  connect(newName_, &QLineEdit::textChanged, this,
          [this] { createButton_->setEnabled(!FolderSetting::cleanName(newName_->text()).isEmpty()); });
  newName_->installEventFilter(this);  // its Return creates; it must not reach the default button too
  connect(createButton_, &QPushButton::clicked, this, &FolderBrowser::create);
  // The field starts empty and textChanged has not fired yet, so the first state is set by hand.
  createButton_->setEnabled(false);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  destination_ = label(QString(), 11, QFont::Normal, Theme::secondary(), this);
  destination_->setObjectName(QStringLiteral("destinationLine"));
  destination_->setFont(QFont(QStringLiteral("monospace"), 11));
  destination_->setWordWrap(true);
  column->addWidget(destination_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  chooseButton_ = new QPushButton(QStringLiteral("Choisir ce dossier"), this);
  chooseButton_->setObjectName(QStringLiteral("chooseFolder"));
  chooseButton_->setDefault(true);
  connect(chooseButton_, &QPushButton::clicked, this, [this] {
    // The project folder itself cannot be chosen here: redraw() disables the button for an empty
    // path, and this check holds if the click arrives all the same. A path of 2-RUSHS then Concert
    // 1 is handed over as "2-RUSHS/Concert 1".
    if (path_.isEmpty()) return;
    const QString chosen = path_.join(QLatin1Char('/'));
    accept();
    if (choose_) choose_(chosen);
  });
  buttons->addWidget(cancel);
  buttons->addWidget(chooseButton_);
  column->addLayout(buttons);

  // Empty parts are dropped, so an empty `start` opens at the project folder, and a doubled or
  // trailing slash does not make a nameless step in the trail.
  setPath(start.split(QLatin1Char('/'), Qt::SkipEmptyParts));
}

// Worked out again on each call rather than stored, so a work disk that goes away while the dialog
// is open gives none here. list() then comes back with no names and create() does nothing.
std::optional<QString> FolderBrowser::currentFolder() const {
  std::optional<QString> root = projectRoot(disks_, project_);
  if (!root) return std::nullopt;
  for (const QString& name : path_) *root += QLatin1Char('/') + name;
  return root;
}

void FolderBrowser::setPath(const QStringList& path) {
  // list() goes before redraw() because it empties the old names and counts at once. The first
  // redraw shows the new trail without the rows of the folder just left, and a second one follows
  // when the listing arrives.
  path_ = path;
  list();
  redraw();
}

void FolderBrowser::list() {
  // Marks the content as unknown, which is not the same as empty: redraw() says that there is no
  // sub-folder only when listed_ is true or when there is no folder to list.
  listed_ = false;
  subfolders_.clear();
  counts_.clear();
  here_ = 0;
  const std::optional<QString> folder = currentFolder();
  // Each call takes the next number. If the user opens A with ticket 4, then B with ticket 5, and
  // A's slow answer comes in last, 4 no longer equals listing_ and B's rows stay.
  const int ticket = ++listing_;
  struct Listing {
    QStringList names;
    QHash<QString, int> counts;
    int here = 0;
  };
  Async::run(
      this,
      [folder]() {
        // Works on its own copy of the folder path and returns everything by value. It touches no
        // member, so the dialog's fields are written only by the second function.
        Listing l;
        if (!folder) return l;
        l.names = FolderSetting::subfolders(*folder);
        for (const QString& n : l.names) l.counts.insert(n, FolderSetting::mediaCount(*folder + QLatin1Char('/') + n));
        l.here = FolderSetting::mediaCount(*folder);
        return l;
      },
      [this, ticket](const Listing& l) {
        if (ticket != listing_) return;  // the user walked on meanwhile
        subfolders_ = l.names;
        counts_ = l.counts;
        here_ = l.here;
        listed_ = true;
        redraw();
      });
}

// Rebuilds the trail and the rows from the fields alone, with no disk listing of its own, so it is
// cheap enough to run both before and after one.
void FolderBrowser::redraw() {
  QLayout* trail = trail_->layout();
  while (QLayoutItem* item = trail->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The button being clicked can be among those removed, since its click leads to setPath()
      // and then here. Deleting it at once would destroy the sender inside its own signal, so it
      // is hidden now and deleted later by the event loop. Deleting the layout item below does not
      // delete the widget.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QPushButton* top = plainButton(project_, trail_);
  top->setIcon(Icons::icon(QStringLiteral("folder.fill"), Theme::accent()));
  connect(top, &QPushButton::clicked, this, [this] { setPath({}); });
  trail->addWidget(top);
  for (qsizetype i = 0; i < path_.size(); ++i) {
    auto* chevron = new QLabel(trail_);
    chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron.right"), 9, Theme::secondary(), devicePixelRatioF()));
    trail->addWidget(chevron);
    QPushButton* step = plainButton(path_[i], trail_);
    step->setObjectName(QStringLiteral("trail:") + QString::number(i));
    // Keeps the steps up to and including the one clicked: in a/b/c, a click on b has i = 1 and
    // leaves a/b. The index is captured by value because the loop goes on.
    connect(step, &QPushButton::clicked, this, [this, i] { setPath(path_.mid(0, i + 1)); });
    trail->addWidget(step);
  }
  static_cast<QHBoxLayout*>(trail)->addStretch(1);

  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (subfolders_.isEmpty()) {
    // While a listing is under way the text is empty, so that a slow disk does not make a full
    // folder look empty for a moment.
    rows_->addWidget(label(listed_ || !currentFolder() ? QStringLiteral("Aucun sous-dossier ici.") : QString(), 12,
                           QFont::Normal, Theme::secondary()));
  }
  for (const QString& name : std::as_const(subfolders_)) {
    // Made without a parent: adding it to rows_ gives it to the list widget, which owns it from
    // then on.
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("row:") + name);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    row->setFixedHeight(24);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap(QStringLiteral("folder"), 13, Theme::accent(), devicePixelRatioF()));
    h->addWidget(icon);
    h->addWidget(label(name, 13, QFont::Normal, Theme::text(), row), 1);
    if (counts_.value(name) > 0)
      h->addWidget(label(counted(counts_.value(name)), 11, QFont::Normal, Theme::secondary(), row));
    auto* chevron = new QLabel(row);
    chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron.right"), 9, Theme::secondary(), devicePixelRatioF()));
    h->addWidget(chevron);
    // The labels lie on top of the button and would be what the mouse hits. Made transparent to
    // it, they let a click anywhere on the row reach the button.
    for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(row, &QPushButton::clicked, this, [this, name] { setPath(path_ + QStringList{name}); });
    rows_->addWidget(row);
  }
  rows_->addStretch(1);

  // At the top of the project nothing can be chosen, so the line about the present folder is
  // hidden there.
  setShown(hereLine_, !path_.isEmpty());
  hereLine_->setText(here_ < 1 ? QStringLiteral("Ce dossier ne contient pas encore de vantel.")
                               : QStringLiteral("Dans ce dossier : ") + counted(here_) +
                                     QStringLiteral(" déjà là (ils ne bougent pas)."));
  // The path goes through the same expand() as the picker's preview(), so the line shows the
  // folder template that results from the choice and not just the folders walked through. At the
  // top of the project only the project's name is shown.
  QString where = QStringLiteral("Les fichiers iront dans : ") + project_;
  if (!path_.isEmpty())
    where += QLatin1Char('/') + IngestPlanner::expand(path_.join(QLatin1Char('/')), photos_).folderTemplate;
  destination_->setText(where);
  chooseButton_->setEnabled(!path_.isEmpty());
}

bool FolderBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == newName_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return is the main key and Enter the keypad's. Both are swallowed even when create() refuses
    // the name; passed on, they would press the dialog's default button and close it with the
    // present folder chosen.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      create();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FolderBrowser::create() {
  const QString name = FolderSetting::cleanName(newName_->text());
  if (name.isEmpty()) return;
  const std::optional<QString> folder = currentFolder();
  if (!folder) return;
  const QString made = *folder + QLatin1Char('/') + name;
  // Return calls this function from eventFilter() without going through the button, so the
  // button's disabled state has to be tested here as well.
  if (!createButton_->isEnabled()) return;  // one being made already
  createButton_->setEnabled(false);
  createError_->hide();
  // Made off the main thread (a network disk may be slow); the browser enters the folder only once it exists.
  Async::run(
      this,
      [made]() -> std::optional<QString> {
        // The error is caught inside the work and returned as text, so the second function gets a
        // plain value: none for success, a reason for failure.
        try {
          FileIO::makeFolders(made);
          return std::nullopt;
        } catch (const FileError& e) {
          return e.description();
        }
      },
      [this, name, at = path_](const std::optional<QString>& failure) {
        // Judged on the text as it is now, not on the name sent. After a failure the typed name
        // stays in the field to be corrected and tried again; after a success, clearing the field
        // below turns the button off through textChanged.
        createButton_->setEnabled(!FolderSetting::cleanName(newName_->text()).isEmpty());
        if (failure) {
          createError_->setText(QStringLiteral("Impossible de créer le dossier « ") + name + QStringLiteral(" » : ") +
                                *failure + QStringLiteral("."));
          createError_->show();
          return;
        }
        newName_->clear();
        creating_->hide();
        newFolder_->show();
        // The folder has been made either way; only the step into it is given up, so that the
        // browser does not jump away from where the user now is.
        if (path_ != at) return;  // the user walked elsewhere meanwhile
        path_ << name;
        redraw();
        list();
      });
}

// --- RushFolderPicker

RushFolderPicker::RushFolderPicker(const ImportParts& parts, bool photos, QString camera, bool simple, bool hideLabel,
                                   QWidget* parent)
    : QWidget(parent), parts_(parts), photos_(photos), camera_(std::move(camera)), simple_(simple) {
  // The object name tells the photo picker from the video and sound picker, since both are this
  // one class and differ only by `photos`.
  setObjectName(photos ? QStringLiteral("photoFolderPicker") : QStringLiteral("rushFolderPicker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  if (!hideLabel)
    row->addWidget(label(photos ? QStringLiteral("Photos →") : QStringLiteral("Vidéos et sons →"), 13, QFont::DemiBold,
                         Theme::text(), this));
  menu_ = new QToolButton(this);
  menu_->setObjectName(QStringLiteral("folderMenu"));
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  menu_->setIcon(Icons::icon(photos ? QStringLiteral("photo.on.rectangle") : QStringLiteral("film"), Theme::text()));
  menu_->setMenu(new QMenu(menu_));
  // The menu is filled each time it opens, so its entries follow the setting, the card and the
  // folder listing of that moment and need no upkeep in between.
  connect(menu_->menu(), &QMenu::aboutToShow, this, &RushFolderPicker::fillMenu);
  row->addWidget(menu_);
  // The simple form leaves out these two buttons, the preview line and the template field. Nothing
  // is lost: the menu has entries for the first two and, in this form only, one for the template.
  if (!simple) {
    auto* add = new QPushButton(QStringLiteral("+ Nouveau dossier"), this);
    connect(add, &QPushButton::clicked, this, &RushFolderPicker::openNewFolder);
    auto* other = new QPushButton(QStringLiteral("Autre emplacement…"), this);
    connect(other, &QPushButton::clicked, this, &RushFolderPicker::openBrowser);
    row->addWidget(add);
    row->addWidget(other);
  }
  row->addStretch(1);
  column->addLayout(row);
  // Outside events the card panel has a day checkbox of its own.
  dayBox_ = new QCheckBox(QStringLiteral("Un sous-dossier par jour et caméra (ex. 2026-12-02_R5C)"), this);
  dayBox_->setObjectName(QStringLiteral("dayFolders"));
  dayBox_->setFont(Theme::font(12));
  connect(dayBox_, &QCheckBox::toggled, this, [this](bool on) {
    // A custom template that does not parse has no by-day part to switch, so the box does nothing
    // to it. The comparison avoids writing a setting that already says the same.
    if (const std::optional<FolderSetting::Parsed> p = FolderSetting::parsed(setting(), photos_); p && p->byDay != on)
      setSetting(FolderSetting::setFull(p->path, on));
  });
  column->addWidget(dayBox_);
  if (!simple) {
    previewLine_ = elidedLabel(QString(), 12, QFont::Normal, Theme::secondary(), Qt::ElideMiddle, this);
    previewLine_->setFont(QFont(QStringLiteral("monospace"), 12));
    column->addWidget(previewLine_);

    advanced_ = new QToolButton(this);
    advanced_->setObjectName(QStringLiteral("advancedTemplate"));
    advanced_->setText(QStringLiteral("Avancé : modèle de chemin"));
    advanced_->setFont(Theme::font(12));
    advanced_->setCheckable(true);
    advanced_->setAutoRaise(true);
    advanced_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_->setArrowType(Qt::RightArrow);
    advanced_->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(advanced_);
    advancedSection_ = new QWidget(this);
    auto* inside = new QVBoxLayout(advancedSection_);
    inside->setContentsMargins(18, 0, 0, 0);
    inside->setSpacing(4);
    templateField_ = new QLineEdit(setting(), advancedSection_);
    templateField_->setObjectName(QStringLiteral("templateField"));
    templateField_->setAccessibleName(QStringLiteral("Modèle de chemin"));
    templateField_->setPlaceholderText(photos ? IngestPlanner::defaultPhotoFolder : IngestPlanner::defaultRushFolder);
    // textEdited fires for typing only, not for setText(), so refresh() can fill the field without
    // the setting being written back.
    connect(templateField_, &QLineEdit::textEdited, this, [this](const QString& t) { setSetting(t); });
    inside->addWidget(templateField_);
    inside->addWidget(label(QStringLiteral("Morceaux possibles : {date}, {camera}, {cadreur}. Les sous-dossiers se "
                                           "séparent par « / »."),
                            11, QFont::Normal, Theme::secondary(), advancedSection_));
    advancedSection_->setVisible(false);
    column->addWidget(advancedSection_);
    connect(advanced_, &QToolButton::toggled, this, [this](bool open) {
      advanced_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
      advancedSection_->setVisible(open);
    });
  }
  // The setting, the event or project it belongs to and the disk whose folders are offered can all
  // change outside this widget, and refresh() reads every one of them again.
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &RushFolderPicker::refresh);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &RushFolderPicker::refresh);
  connect(&parts_.cards, &CardsModel::selectedProjectChanged, this, &RushFolderPicker::refresh);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &RushFolderPicker::refresh);
  refresh();
}

std::optional<QString> RushFolderPicker::currentProject() const {
  // An open event decides the project, ahead of the one selected for the card. With neither, the
  // result is none, and openBrowser() has nothing to open.
  if (parts_.library.event()) return parts_.library.event()->project;
  return parts_.cards.selectedProject();
}

// Read from the projects model at each call. No copy is kept here, so a callback that runs later
// sees the setting as it is then.
QString RushFolderPicker::setting() const { return parts_.projects.folder(currentProject(), photos_); }

void RushFolderPicker::setSetting(const QString& text) { parts_.intake.setFolder(text, photos_); }

QString RushFolderPicker::preview() const {
  // Fills the template with sample values: today's date, the camera or the word CAMÉRA when none
  // is known, and the word Cadreur. With camera R5C on 2 December 2026, Jour/{date}_{camera} reads
  // Jour/2026-12-02_R5C.
  QString t = IngestPlanner::expand(setting(), photos_).folderTemplate;
  t.replace(QStringLiteral("{date}"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  t.replace(QStringLiteral("{camera}"), camera_.isEmpty() ? QStringLiteral("CAMÉRA") : camera_);
  t.replace(QStringLiteral("{cadreur}"), QStringLiteral("Cadreur"));
  return t;
}

void RushFolderPicker::refresh() {
  const QString s = setting();
  const std::optional<FolderSetting::Parsed> p = FolderSetting::parsed(s, photos_);
  // Three cases for the button's text. A setting that parses shows its sub-folder, or the base
  // folder when it has none; one that does not parse is called a custom template if it holds a
  // "{", and is otherwise shown as written.
  QString title;
  if (p)
    title = p->sub.isEmpty() ? FolderSetting::baseFolder(photos_) : p->sub;
  else
    title = s.contains(QLatin1Char('{')) ? QStringLiteral("Modèle personnalisé") : s;
  if (menu_->text() != title) menu_->setText(title);
  helpAide(this, QStringLiteral("→ ") + preview());
  if (previewLine_) setText(previewLine_, QStringLiteral("→ ") + preview());
  // Shown only with an event open and a setting that parses, because there is no by-day part to
  // tick in a custom template.
  dayBox_->setVisible(p && parts_.library.event());
  if (p && dayBox_->isChecked() != p->byDay) {
    // The box follows the setting here, so its toggled signal is held back: the handler is meant
    // for a change made by the user.
    const QSignalBlocker quiet(dayBox_);
    dayBox_->setChecked(p->byDay);
  }
  // The text being typed is already the setting: the field is only redrawn from elsewhere.
  if (templateField_ && !templateField_->hasFocus() && templateField_->text() != s) templateField_->setText(s);

  // Cheap to call on every refresh, since it returns at once while the folder path is the same.
  listBaseFolder();
}

// None without a project, a mounted work disk or an acceptable project name. create() takes that
// as a sign that there is nowhere to make a folder yet.
std::optional<QString> RushFolderPicker::baseFolderPath() const {
  const std::optional<QString> project = currentProject();
  const std::optional<QString> root = project ? projectRoot(parts_.disks, *project) : std::nullopt;
  if (!root) return std::nullopt;
  return *root + QLatin1Char('/') + FolderSetting::baseFolder(photos_);
}

void RushFolderPicker::listBaseFolder() {
  // The base folder's own sub-folders, listed off the main thread when the project or disk changes.
  const QString folder = baseFolderPath().value_or(QString());
  // refresh() runs at every settings change, which includes each letter typed in a template field,
  // so the disk is read only when the path differs from the last one listed.
  if (folder == listedFor_) return;
  // Set before the work starts: it is both the mark that this folder is taken care of and the
  // value a late answer is compared with.
  listedFor_ = folder;
  existing_.clear();
  if (folder.isEmpty()) return;
  Async::run(
      this, [folder] { return FolderSetting::subfolders(folder); },
      [this, folder](QStringList names) {
        // An answer for a project or disk that is no longer the current one is dropped, so
        // existing_ does not offer folders from another place.
        if (folder != listedFor_) return;
        // Day folders are not offered as places to sort into; the by-day choice is carried
        // separately by the setting.
        names.removeIf([](const QString& n) { return FolderSetting::isDayFolder(n); });
        existing_ = names;
      });
}

void RushFolderPicker::fillMenu() {
  QMenu* menu = menu_->menu();
  menu->clear();
  const std::optional<FolderSetting::Parsed> p = FolderSetting::parsed(setting(), photos_);
  // The entries below change the folder and keep the by-day choice in force. A custom template has
  // none to keep, so by day is assumed.
  const bool byDay = p ? p->byDay : true;
  menu->addAction(QStringLiteral("Directement dans ") + MenuText::literal(FolderSetting::baseFolder(photos_)), this,
                  [this, byDay] { setSetting(FolderSetting::set(QString(), byDay, photos_)); });
  if (!existing_.isEmpty()) {
    menu->addSeparator();
    // Qt reads "&" in a menu text as a shortcut mark, hence the folder names go through
    // MenuText::literal, while the action keeps the plain name.
    for (const QString& name : std::as_const(existing_))
      menu->addAction(MenuText::literal(name), this,
                      [this, name, byDay] { setSetting(FolderSetting::set(name, byDay, photos_)); });
  }
  const std::optional<DetectedCard>& card = parts_.cards.card();
  const QStringList folders = parts_.intake.projectFolders(card);
  if (!folders.isEmpty()) {
    QSet<QString> marked;
    // The mark needs both a card, for its files, and a selected project, for its index. If either
    // is missing, or there is no index, the folders are still listed, without the mark.
    if (card && parts_.cards.selectedProject())
      if (const std::optional<ProjectMatch::Index> index =
              parts_.intake.projectIndex(*parts_.cards.selectedProject(), false))
        for (const QString& f : ProjectMatch::cameraFolders(*index, card->inspection.files)) marked.insert(f);
    menu->addSeparator();
    menu->addSection(QStringLiteral("Dossiers existants du projet"));
    // Only the first 15 are listed, to keep the menu short; the browser reaches the others. Such a
    // folder is set as it stands, without the by-day choice that the entries above carry over.
    for (const QString& f : folders.mid(0, 15))
      menu->addAction(MenuText::literal(f) +
                          (marked.contains(f) ? QStringLiteral("  · déjà des fichiers de cette caméra") : QString()),
                      this, [this, f] { setSetting(f); });
  }
  menu->addSeparator();
  menu->addAction(QStringLiteral("Choisir un autre emplacement dans le projet…"), this, &RushFolderPicker::openBrowser);
  menu->addAction(QStringLiteral("+ Nouveau dossier…"), this, &RushFolderPicker::openNewFolder);
  if (simple_) menu->addAction(QStringLiteral("Modèle de chemin personnalisé…"), this, &RushFolderPicker::openTemplate);
}

// `done` gets none on success or the reason of the failure, and may be empty. It can run before
// this function returns, when the name is empty or there is no base folder yet, so a caller must
// have its widgets ready before the call.
void RushFolderPicker::create(const QString& typed, const std::function<void(std::optional<QString>)>& done) {
  const QString name = FolderSetting::cleanName(typed);
  if (name.isEmpty()) {
    if (done) done(QStringLiteral("le nom est vide"));
    return;
  }
  const auto choose = [this, name] {
    // The setting is read when the folder is chosen, not when its making began, so a by-day choice
    // changed in the meantime is kept.
    const std::optional<FolderSetting::Parsed> p = FolderSetting::parsed(setting(), photos_);
    setSetting(FolderSetting::set(name, p ? p->byDay : true, photos_));
    listedFor_.clear();  // listed again with the new folder
  };
  const std::optional<QString> base = baseFolderPath();
  if (!base) {
    // No project folder to make it in yet: the import makes it with the project.
    choose();
    if (done) done(std::nullopt);
    return;
  }
  const QString folder = *base + QLatin1Char('/') + name;
  // Chosen only once the folder is there: the next cards must not be sent to a folder that could not be made.
  Async::run(
      this,
      [folder]() -> std::optional<QString> {
        try {
          FileIO::makeFolders(folder);
        } catch (const FileError& e) {
          return e.description();
        }
        // A return without an error is not taken as enough: if the path is not a folder
        // afterwards, the same kind of message is given as for a failed call, and the setting
        // stays as it was.
        if (!FileIO::isDirectory(folder)) return FileError::describe(ENOTDIR);
        return std::nullopt;
      },
      [choose, done](const std::optional<QString>& failure) {
        if (!failure) choose();
        if (done) done(failure);
      });
}

void RushFolderPicker::openNewFolder() {
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("newFolderSheet"));
  // open() returns at once, so the sheet cannot live on this function's stack: it is made on the
  // heap and deletes itself when closed.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(label(QStringLiteral("Nouveau dossier dans ") + FolderSetting::baseFolder(photos_), 14,
                          QFont::DemiBold, Theme::text(), sheet));
  auto* name = new QLineEdit(sheet);
  name->setObjectName(QStringLiteral("newFolderName"));
  name->setFixedWidth(360);
  name->setPlaceholderText(QStringLiteral("Ex. Concert 1 - Artiste X"));
  column->addWidget(name);
  column->addWidget(label(QStringLiteral("Les prochaines cartes iront dedans. Change de dossier entre deux concerts."),
                          12, QFont::Normal, Theme::secondary(), sheet));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), sheet);
  cancel->setAutoDefault(false);
  auto* make = new QPushButton(QStringLiteral("Créer"), sheet);
  make->setObjectName(QStringLiteral("create"));
  make->setDefault(true);
  make->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(make);
  column->addLayout(buttons);
  auto* error = wrappingLabel(QString(), 12, QFont::Normal, Theme::red(), sheet);
  error->setObjectName(QStringLiteral("createError"));
  error->hide();
  // The error label is added after the button row but inserted one place before the end, so that
  // it shows between the hint and the buttons.
  column->insertWidget(column->count() - 1, error);
  connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
  connect(name, &QLineEdit::textChanged, sheet,
          [name, make] { make->setEnabled(!FolderSetting::cleanName(name->text()).isEmpty()); });
  auto go = [this, name, make, error, sheet] {
    make->setEnabled(false);  // one being made already
    error->hide();
    // Kept for the message, because the field can be edited while the folder is being made and the
    // error must name the folder that was tried.
    const QString typed = FolderSetting::cleanName(name->text());
    // The sheet may be closed and deleted before the answer comes. The field, the button and the
    // error label are its children, so the one test on the guarded pointer covers all four.
    create(name->text(), [sheet = QPointer<QDialog>(sheet), name, make, error, typed](std::optional<QString> failure) {
      if (!sheet) return;
      if (!failure) {
        sheet->accept();
        return;
      }
      error->setText(QStringLiteral("Impossible de créer le dossier « ") + typed + QStringLiteral(" » : ") + *failure +
                     QStringLiteral("."));
      error->show();
      make->setEnabled(!FolderSetting::cleanName(name->text()).isEmpty());
    });
  };
  connect(make, &QPushButton::clicked, sheet, go);
  sheet->open();
}

void RushFolderPicker::openBrowser() {
  const std::optional<QString> project = currentProject();
  if (!project) return;
  const std::optional<FolderSetting::Parsed> p = FolderSetting::parsed(setting(), photos_);
  // Starts from the setting's folder path. A custom template that does not parse gives no path to
  // walk, so the browser then opens at the base folder.
  auto* browser = new FolderBrowser(
      parts_.disks, *project, p ? p->path : FolderSetting::baseFolder(photos_), photos_, false,
      [this](const QString& chosen) {
        // Read again at the moment of choosing, because the setting may have changed while the
        // browser was open. The by-day choice is kept, or assumed when there is none to read.
        const auto now = FolderSetting::parsed(setting(), photos_);
        setSetting(FolderSetting::setFull(chosen, now ? now->byDay : true));
      },
      this);
  browser->setAttribute(Qt::WA_DeleteOnClose);
  browser->open();
}

void RushFolderPicker::openTemplate() {
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("templateSheet"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);
  column->addWidget(label(QStringLiteral("Modèle de chemin (") +
                              (photos_ ? QStringLiteral("photos") : QStringLiteral("vidéos et sons")) +
                              QLatin1Char(')'),
                          14, QFont::DemiBold, Theme::text(), sheet));
  auto* field = new QLineEdit(setting(), sheet);
  field->setFixedWidth(420);
  field->setPlaceholderText(photos_ ? IngestPlanner::defaultPhotoFolder : IngestPlanner::defaultRushFolder);
  // The setting is written at each edit, so OK has nothing left to save, and closing the sheet in
  // another way keeps what was typed too.
  connect(field, &QLineEdit::textEdited, this, [this](const QString& t) { setSetting(t); });
  column->addWidget(field);
  column->addWidget(label(QStringLiteral("Morceaux possibles : {date}, {camera}, {cadreur}. Les sous-dossiers se "
                                         "séparent par « / »."),
                          11, QFont::Normal, Theme::secondary(), sheet));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), sheet);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, sheet, &QDialog::accept);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  sheet->open();
}

// --- ImportBaseField

ImportBaseField::ImportBaseField(const ImportParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  setObjectName(QStringLiteral("importBaseField"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  menu_ = new QToolButton(this);
  menu_->setObjectName(QStringLiteral("baseMenu"));
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  menu_->setIcon(Icons::icon(QStringLiteral("folder.badge.gearshape"), Theme::text()));
  menu_->setMenu(new QMenu(menu_));
  // Filled on opening, as in RushFolderPicker, so it shows the latest choices_. An empty base
  // stands for the root of the project.
  connect(menu_->menu(), &QMenu::aboutToShow, this, [this] {
    QMenu* m = menu_->menu();
    m->clear();
    m->addAction(QStringLiteral("Racine du projet (2-RUSHS, 7-PHOTOS…)"), this,
                 [this] { parts_.intake.setImportBase(QString()); });
    if (!choices_.isEmpty()) m->addSeparator();
    for (const QString& c : std::as_const(choices_))
      m->addAction(MenuText::literal(c), this, [this, c] { parts_.intake.setImportBase(c); });
    m->addSeparator();
    m->addAction(QStringLiteral("Autre emplacement dans le projet…"), this, [this] {
      const std::optional<QString> project = parts_.cards.selectedProject();
      if (!project) return;
      // `photos` is false and `all` true: one place is chosen for every kind of file. With no base
      // set, or with the root as base, the start is empty and the browser opens at the project
      // folder.
      auto* browser = new FolderBrowser(
          parts_.disks, *project, parts_.projects.importBase().value_or(QString()), false, true,
          [this](const QString& chosen) { parts_.intake.setImportBase(chosen); }, this);
      browser->setAttribute(Qt::WA_DeleteOnClose);
      browser->open();
    });
  });
  row->addWidget(menu_);
  rootSwitch_ = new QWidget(this);
  auto* segments = new QHBoxLayout(rootSwitch_);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(1);
  inBase_ = new QPushButton(rootSwitch_);
  inBase_->setObjectName(QStringLiteral("inBase"));
  atRoot_ = new QPushButton(QStringLiteral("Racine du projet"), rootSwitch_);
  atRoot_->setObjectName(QStringLiteral("atRoot"));
  for (QPushButton* b : {inBase_, atRoot_}) {
    b->setCheckable(true);
    b->setFont(Theme::font(12));
    segments->addWidget(b);
  }
  helpAide(rootSwitch_, QStringLiteral("Racine du projet : ranger là cette fois, sans perdre le dossier retenu."));
  auto choose = [this](bool inBase) {
    const std::optional<QString> project = parts_.cards.selectedProject();
    if (!project) return;
    parts_.settings.changeSettings([&](AppSettings& s) {
      // Removed before it may be added again, so a project is in the list once at most, however
      // often a button is pressed. Being in the list sends it to the root while the remembered
      // base stays untouched.
      s.rootInstead.removeAll(*project);
      if (!inBase) s.rootInstead.append(*project);
    });
  };
  connect(inBase_, &QPushButton::clicked, this, [choose] { choose(true); });
  connect(atRoot_, &QPushButton::clicked, this, [choose] { choose(false); });
  row->addWidget(rootSwitch_);
  row->addStretch(1);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &ImportBaseField::refresh);
  connect(&parts_.cards, &CardsModel::selectedProjectChanged, this, &ImportBaseField::refresh);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &ImportBaseField::refresh);
  refresh();
}

void ImportBaseField::refresh() {
  const std::optional<QString> project = parts_.cards.selectedProject();
  // Needs a selected project and no open event. The rest of the function names and lists that
  // project, so it stops here without one.
  setShown(this, project.has_value() && !parts_.library.event());
  if (!project) return;
  const std::optional<QString> base = parts_.projects.importBase();
  // Three states: no base at all means that separate choices apply, an empty base means the root,
  // and other text is the folder itself. Testing only for emptiness would confuse the first two.
  menu_->setText(!base             ? QStringLiteral("choix séparés ci-dessous")
                 : base->isEmpty() ? QStringLiteral("racine du projet")
                                   : *base);
  const QString remembered = parts_.projects.rememberedBase();
  // The switch has a meaning only when there is a remembered folder to set against the root.
  setShown(rootSwitch_, !remembered.isEmpty());
  inBase_->setText(QStringLiteral("Dans « ") + remembered + QStringLiteral(" »"));
  const bool inBase = !parts_.settings.settings().rootInstead.contains(*project);
  inBase_->setChecked(inBase);
  atRoot_->setChecked(!inBase);

  // The project's own folders, listed off the main thread.
  const std::optional<QString> root = projectRoot(parts_.disks, *project);
  const QString key = root.value_or(QString());
  // The same guard as in listBaseFolder(): settings changes bring refresh() here often, and the
  // disk is read only for a new root. An empty key stands for a missing disk or project folder.
  if (key == listedFor_) return;
  listedFor_ = key;
  // Emptied before the test on the root, so the folders of a disk that has gone are no longer
  // offered.
  choices_.clear();
  if (!root) return;
  Async::run(
      this, [folder = *root] { return FolderSetting::subfolders(folder); },
      [this, key](QStringList names) {
        if (key != listedFor_) return;
        // These folders are not offered as a base for a whole import. The comparison is exact and
        // case-sensitive, so a folder named 2-Rushs would still be listed. The list is built once,
        // at the first answer.
        static const QStringList standard{QStringLiteral("1-PROJET"),  QStringLiteral("2-RUSHS"),
                                          QStringLiteral("3-SONS"),    QStringLiteral("4-GRAPHISMES"),
                                          QStringLiteral("5-EXPORTS"), QStringLiteral("6-DOCUMENTS"),
                                          QStringLiteral("7-PHOTOS"),  QStringLiteral("8-PROXY"),
                                          QStringLiteral("_SUPPRIMES")};
        names.removeIf([](const QString& n) { return standard.contains(n); });
        choices_ = names;
      });
}
