/*
 * Builds a button laid out as a tile, with icon, title, disk name and free space, and fills its
 * menu from what the caller passes in. The constructor makes the widgets once; setChoice then
 * rewrites the texts and rebuilds the menu from nothing. A triggered entry changes nothing on the
 * tile itself: it emits chosen, and the tile reads differently after the caller's next setChoice.
 * The warning label is made here but placed by the caller, which decides who deletes it.
 */
#include "app/screens/projects/disk_choice.h"

#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "core/volumes/twin_disks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <utility>

DiskChoice::DiskChoice(QString title, std::optional<QString> noneLabel, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), noneLabel_(std::move(noneLabel)) {
  setPopupMode(QToolButton::InstantPopup);
  setCursor(Qt::PointingHandCursor);
  // As tall as its texts at the width it gets: a long disk name takes a second line.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setFocusPolicy(Qt::StrongFocus);
  // The keyboard's place: the accent border, twice as thick.
  setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 10px; }"
                               "QToolButton:focus { border: 2px solid %3; }"
                               "QToolButton::menu-indicator { image: none; width: 0; }")
                    .arg(Theme::css(Theme::tile()), Theme::css(Theme::border()), Theme::css(Theme::accent())));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(10);
  icon_ = new QLabel(this);
  icon_->setFixedSize(32, 32);
  icon_->setAlignment(Qt::AlignCenter);
  icon_->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(Theme::css(Theme::field())));
  row->addWidget(icon_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(Theme::label(title_, {.size = 11, .colour = Theme::secondary()}, this));
  // A disk's long name goes on to a second line in the narrow panel instead of being cut.
  name_ = new BreakingLabel(QString(), this);
  name_->setFont(Theme::font(13, QFont::Bold));
  Theme::setColour(name_, Theme::text());
  name_->setObjectName(QStringLiteral("diskName"));
  texts->addWidget(name_);
  free_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary()}, this);
  free_->setObjectName(QStringLiteral("diskFree"));
  texts->addWidget(free_);
  row->addLayout(texts, 1);
  auto* chevron = new QLabel(this);
  chevron->setPixmap(
      Icons::pixmap(QStringLiteral("chevron.up.chevron.down"), 10, Theme::secondary(), devicePixelRatioF()));
  chevron->setStyleSheet(QStringLiteral("background: transparent;"));
  row->addWidget(chevron);
  // Made without a parent, since it belongs in the caller's layout. It should be placed before a
  // setChoice that shows it: a label without a parent opens as a window of its own.
  warning_ = Theme::label(QStringLiteral("Aucun disque branché."), {.size = 11, .colour = Theme::orange()});
  warning_->setObjectName(QStringLiteral("noDiskWarning"));
  setMenu(new QMenu(this));
  menu()->setTitle(title_);
  setAccessibleName(title_);
}

// A warning no layout took has no parent to delete it.
DiskChoice::~DiskChoice() {
  // The QPointer turns null when a parent has already deleted the label, so this neither reads nor
  // deletes it twice.
  if (warning_ && !warning_->parent()) delete warning_;
}

QSize DiskChoice::sizeHint() const { return QSize(240, heightForWidth(240)); }

// The layout counts its margins and the lines the name needs at this width; sizeHint asks the same
// for 240 pixels.
int DiskChoice::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void DiskChoice::setChoice(const QList<VolumeIdentity>& disks, const std::optional<QString>& selection,
                           const FreeText& free, const QList<VolumeIdentity>& plugged) {
  // Marks come from the plugged disks when given, so a name reads the same in tiles that offer
  // different disks.
  const QHash<QString, QString> twins = TwinDisks::marks(plugged.isEmpty() ? disks : plugged);
  // Points into the caller's list, so it must not be kept beyond this call.
  const VolumeIdentity* current = nullptr;
  if (selection)
    for (const VolumeIdentity& d : disks)
      if (d.uuid == *selection) {
        current = &d;
        break;
      }
  icon_->setPixmap(Icons::pixmap(current ? QStringLiteral("externaldrive.fill") : QStringLiteral("externaldrive"), 18,
                                 current ? Theme::accent() : Theme::secondary(), devicePixelRatioF()));
  // A selection missing from the offered disks counts as no disk found and reads "Choisir un
  // disque…". "Une seule copie" needs both no selection and a none label.
  if (current)
    name_->setText(TwinDisks::among(current->name, current->uuid, twins));
  else
    name_->setText(!selection && noneLabel_ ? QStringLiteral("Une seule copie") : QStringLiteral("Choisir un disque…"));
  // Free space is asked only for a disk with a root path and when a function was given; otherwise
  // the line is emptied and hidden.
  const std::optional<QString> space = current && current->rootPath && free ? free(*current) : std::nullopt;
  free_->setText(space ? *space + QStringLiteral(" libres") : QString());
  free_->setVisible(space.has_value());
  // Its texts are labels inside it: a screen reader hears the title and the choice.
  setAccessibleName(title_ + QStringLiteral(" : ") + name_->text() +
                    (space ? QStringLiteral(", ") + free_->text() : QString()));
  warning_->setVisible(disks.isEmpty() && !noneLabel_);

  QMenu* m = menu();
  m->clear();
  values_.clear();
  for (const VolumeIdentity& d : disks) {
    const std::optional<QString> s = d.rootPath && free ? free(d) : std::nullopt;
    // A disk whose space is unknown stays in the menu, with "?" in place of the figure.
    QAction* a = m->addAction(MenuText::literal(TwinDisks::among(d.name, d.uuid, twins)) + QStringLiteral(" · ") +
                              s.value_or(QStringLiteral("?")) + QStringLiteral(" libres"));
    // Copied for the lambda, which runs long after the caller's list may be gone.
    const QString uuid = d.uuid;
    connect(a, &QAction::triggered, this, [this, uuid] { emit chosen(uuid); });
    values_.append(uuid);
  }
  if (noneLabel_) {
    m->addSeparator();
    QAction* a = m->addAction(*noneLabel_);
    connect(a, &QAction::triggered, this, [this] { emit chosen(std::nullopt); });
    values_.append(std::nullopt);
  }
  // A new name may need more or fewer lines, so the parent layout has to ask for the height again.
  updateGeometry();
}

QString DiskChoice::nameText() const { return name_->text(); }
QString DiskChoice::freeText() const {
  return free_->isVisible() || !free_->text().isEmpty() ? free_->text() : QString();
}

QStringList DiskChoice::entries() const {
  QStringList out;
  for (QAction* a : menu()->actions()) out.append(a->isSeparator() ? QString() : MenuText::shown(a->text()));
  return out;
}

void DiskChoice::pick(int index) {
  QList<QAction*> actions;
  for (QAction* a : menu()->actions())
    if (!a->isSeparator()) actions.append(a);
  // Dividers are not counted here, though entries() lists them. With two disks and a none label,
  // entries() has the none label at 3, after "" at 2, but pick(2) triggers it. An index out of
  // range does nothing.
  if (index >= 0 && index < actions.size()) actions[index]->trigger();
}
