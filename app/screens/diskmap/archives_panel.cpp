/*
 * Draws the archive cards and their foldable groups from three pieces of state: the cards last
 * given, the keys of the open groups, and the rows read for them. show() takes new cards, toggle()
 * opens or closes a group, and both end in rebuild(), which throws the widgets away and builds
 * them anew from that state. reloaded() drops the rows and asks for those of the open groups
 * again. Rows arrive later through the readGroup function, whose answer is stored and drawn by one
 * more rebuild().
 */
#include "app/screens/diskmap/archives_panel.h"

#include "app/screens/diskmap/disk_map_widgets.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using ScreenWidgets::label;

namespace {
// The uuid and the group are joined by a newline so that the pair can serve as one key: without a
// separator, "A" with "B1" and "AB" with "1" would both give "AB1".
QString keyOf(const QString& uuid, const QString& group) { return uuid + u'\n' + group; }
}  // namespace

// The services are kept by reference and called from button clicks, so they must outlive the
// panel; readGroup is moved in and owned.
ArchivesPanel::ArchivesPanel(const DiskMap::Services& services, ReadGroup readGroup, QWidget* parent)
    : Panel(parent), services_(services), readGroup_(std::move(readGroup)) {
  setObjectName(QStringLiteral("archivesPanel"));
  auto* head = new QWidget(this);
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* icon = new QLabel(head);
  icon->setPixmap(Icons::pixmap(QStringLiteral("archivebox"), 16, Theme::accent(), devicePixelRatioF()));
  row->addWidget(icon);
  row->addWidget(label(QStringLiteral("Mes archives"), 14, QFont::Bold, Theme::text(), head));
  row->addStretch(1);
  row->addWidget(label(QStringLiteral("Projets terminés, rangés par année ou par saison"), 11, QFont::Normal,
                       Theme::secondary(), head));
  addWidget(head);
  // The cards get a container of their own, so that rebuild() can empty cardsBox_ without touching
  // the head line above.
  auto* cards = new QWidget(this);
  cardsBox_ = new QVBoxLayout(cards);
  cardsBox_->setContentsMargins(0, 0, 0, 0);
  cardsBox_->setSpacing(10);
  addWidget(cards);
}

void ArchivesPanel::show(const QList<Card>& cards) {
  if (cards == shown_) return;
  shown_ = cards;
  rebuild();
}

void ArchivesPanel::reloaded() {
  // Rows are forgotten even for closed groups, which toggle() reads again when they open. The old
  // widgets stay on screen until the next rebuild().
  rows_.clear();
  for (const Card& c : shown_)
    for (const AppDatabase::Folder& g : c.groups)
      if (open_.contains(keyOf(c.card.uuid, g.name))) readOpen(keyOf(c.card.uuid, g.name), c, g.name);
}

void ArchivesPanel::toggle(const QString& uuid, const QString& group) {
  const QString key = keyOf(uuid, group);
  // remove() tells whether the key was there, so one call both tests for an open group and closes
  // it.
  if (open_.remove(key)) {
    rebuild();
    return;
  }
  // Marked open before the read is asked, because the answer in readOpen() redraws only for a key
  // found in open_. The rebuild() below then turns the chevron at once, with the rows still to
  // come or left from an earlier opening.
  open_.insert(key);
  for (const Card& c : shown_)
    if (c.card.uuid == uuid) readOpen(key, c, group);
  rebuild();
}

QList<AppDatabase::Folder> ArchivesPanel::openRows(const QString& uuid, const QString& group) const {
  return rows_.value(keyOf(uuid, group));
}

void ArchivesPanel::readOpen(const QString& key, const Card& card, const QString& group) {
  // The card's prefix, the group and a slash make the path asked for: prefix "Archives/" and group
  // "2023" give "Archives/2023/". The answer works from a copy of the key, as the card and the
  // group are references that may be gone by then.
  readGroup_(card.card.uuid, card.card.prefix + group + u'/', [this, key](const QList<AppDatabase::Folder>& rows) {
    // Kept even if the group was closed while the read ran; then there is nothing to redraw.
    rows_.insert(key, rows);
    if (open_.contains(key)) rebuild();
  });
}

void ArchivesPanel::rebuild() {
  // Held from before the clear to the end of the method, so that it spans the loss of the old
  // widgets and the making of the new ones.
  const KeyboardFocus::Rebuild keep(this);
  DiskMapWidgets::clear(cardsBox_);
  for (const Card& c : shown_) {
    auto* card = new RoundedBox(10, Theme::tile(), Theme::border(), this);
    card->setObjectName(QStringLiteral("archiveCard-") + c.card.uuid);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new DiskMapWidgets::Dot(c.card.mounted, card));
    QLabel* name = label(c.card.name, 13, QFont::DemiBold, Theme::text(), card);
    name->setObjectName(QStringLiteral("archiveName"));
    head->addWidget(name);
    QLabel* status = label(c.card.status, 11, QFont::Normal, Theme::secondary(), card);
    status->setObjectName(QStringLiteral("archiveStatus"));
    head->addWidget(status);
    if (c.card.wake) {
      auto* wake = new QPushButton(QStringLiteral("Réveiller"), card);
      wake->setObjectName(QStringLiteral("wakeButton"));
      wake->setFont(Theme::font(11));
      const QString uuid = c.card.uuid;
      connect(wake, &QPushButton::clicked, this, [this, uuid] { services_.wakeIfSleeping(uuid); });
      head->addWidget(wake);
    }
    head->addStretch(1);
    if (c.card.end == DiskMapTexts::ArchiveCard::End::reading) {
      QLabel* reading = label(c.card.endText, 11, QFont::Normal, Theme::accent(), card);
      reading->setObjectName(QStringLiteral("archiveReading"));
      head->addWidget(reading);
    } else if (c.card.end == DiskMapTexts::ArchiveCard::End::button && c.mounted) {
      auto* read = new QPushButton(c.card.endText, card);
      read->setObjectName(QStringLiteral("archiveScan"));
      helpAide(read, DiskMapTexts::archiveScanHelp());
      // The test on c.mounted above is what allows this dereference; a card whose end is a button
      // but which has no mounted volume shows nothing here.
      const VolumeIdentity mounted = *c.mounted;
      connect(read, &QPushButton::clicked, this, [this, mounted] { services_.startScan(mounted); });
      head->addWidget(read);
    }
    col->addLayout(head);

    if (c.emptyLine) {
      col->addWidget(label(*c.emptyLine, 11, QFont::Normal, Theme::secondary(), card));
    } else {
      for (const AppDatabase::Folder& g : c.groups) {
        const QString key = keyOf(c.card.uuid, g.name);
        const bool open = open_.contains(key);
        auto* header = new QToolButton(card);
        header->setObjectName(QStringLiteral("archiveGroup-") + g.name);
        // Heard as the group it opens, pressed while open.
        header->setAccessibleName(g.name);
        header->setCheckable(true);
        header->setChecked(open);
        header->setAutoRaise(true);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setIcon(
            Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondary()));
        header->setCursor(Qt::PointingHandCursor);
        auto* line = new QWidget(card);
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->addWidget(header);
        lineRow->addWidget(label(g.name, 12, QFont::Bold, Theme::text(), line));
        lineRow->addStretch(1);
        lineRow->addWidget(label(FrenchCounts::bytes(g.bytes), 11, QFont::Normal, Theme::secondary(), line));
        const QString uuid = c.card.uuid, group = g.name;
        connect(header, &QToolButton::clicked, this, [this, uuid, group] { toggle(uuid, group); });
        col->addWidget(line);
        if (!open) continue;
        // Empty until the read answers, so a group opened for the first time shows its header
        // alone.
        for (const AppDatabase::Folder& sub : rows_.value(key)) {
          auto* subRow = new QWidget(card);
          auto* r = new QHBoxLayout(subRow);
          r->setContentsMargins(24, 0, 0, 0);
          r->setSpacing(6);
          auto* folder = new QLabel(subRow);
          folder->setPixmap(Icons::pixmap(QStringLiteral("folder"), 12, Theme::secondary(), devicePixelRatioF()));
          r->addWidget(folder);
          r->addWidget(label(sub.name, 12, QFont::Normal, Theme::text(), subRow));
          r->addStretch(1);
          r->addWidget(
              label(QString::number(sub.files) + QStringLiteral(" fichiers · ") + FrenchCounts::bytes(sub.bytes), 11,
                    QFont::Normal, Theme::secondary(), subRow));
          subRow->setObjectName(QStringLiteral("archiveFolder"));
          col->addWidget(subRow);
        }
      }
    }
    cardsBox_->addWidget(card);
  }
}
