#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "app/diskmap/disk_map_texts.h"
#include "app/screens/shell/panel.h"
#include "core/database/app_database.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

class QVBoxLayout;

// "Mes archives": one card per archive disk, plugged in or not, with the top folders the library knows of it,
// each opening onto its project folders; a sleeping disk can be woken and a plugged-in one read from its card.
class ArchivesPanel : public Panel {
  Q_OBJECT

 public:
  struct Card {
    DiskMapTexts::ArchiveCard card;
    std::optional<VolumeIdentity> mounted;
    std::optional<QString> emptyLine;  // when it has no groups
    QList<AppDatabase::Folder> groups;
    friend bool operator==(const Card&, const Card&) = default;
  };
  using ReadGroup = std::function<void(const QString& uuid, const QString& prefix,
                                       std::function<void(QList<AppDatabase::Folder>)> done)>;

  ArchivesPanel(const DiskMap::Services& services, ReadGroup readGroup, QWidget* parent = nullptr);

  void show(const QList<Card>& cards);
  // The library was read again: open groups are read again too.
  void reloaded();
  const QList<Card>& cards() const { return shown_; }
  // Opens or closes the group, as a click on its header does.
  void toggle(const QString& uuid, const QString& group);
  QList<AppDatabase::Folder> openRows(const QString& uuid, const QString& group) const;

 private:
  void rebuild();
  void readOpen(const QString& key, const Card& card, const QString& group);

  const DiskMap::Services& services_;  // the view's
  ReadGroup readGroup_;
  QList<Card> shown_;
  QSet<QString> open_;
  QHash<QString, QList<AppDatabase::Folder>> rows_;
  QVBoxLayout* cardsBox_;
};
