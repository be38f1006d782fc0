#pragma once

#include "app/library/clip_availability.h"
#include "app/library/clip_detail_texts.h"
#include "core/database/file_row.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class PreviewPlayer;

// The clip detail's state and actions for the selected files: the first one described, keyword edits applied to
// all. Every library read and write and every existence check run on the pool; a result that arrives for a file
// no longer shown is dropped. Main thread.
class ClipDetailController : public QObject {
  Q_OBJECT

 public:
  // What the controller reads and asks of the application; the screens build it from the model's parts, tests put
  // stand-ins here. Main thread.
  struct Services {
    std::function<std::shared_ptr<AppDatabase>()> db;
    std::function<QList<VolumeIdentity>()> volumes;
    // The work disks: the settings' work roles and the running event's work disk.
    std::function<QSet<QString>()> workDisks;
    // The disks other computers of the team hold, with who holds each.
    std::function<QMap<QString, QString>()> holders;
    std::function<QSet<QString>()> hiddenTeamVolumes;
    std::function<bool(const QString& uuid)> isSleeping;
    // "en veille", "chez …" or "débranché".
    std::function<QString(const QString& uuid)> offLabel;
    std::function<bool(const QString& uuid)> scanning;
    // The file whose detail is on screen; whether the lightbox is.
    std::function<void(std::optional<qint64> id)> setDetailShownFileID;
    std::function<bool()> lightboxActive;
    // The shared player of library clips (see PlayerModel::player).
    std::function<std::shared_ptr<PreviewPlayer>(std::optional<qint64> id, const QString& path)> player;
    std::function<void(const VolumeIdentity& disk)> startScan;
    // Mounts the sleeping disk again, then runs the continuation (at once when it no longer sleeps).
    std::function<void(const QString& uuid, const QString& reason, std::function<void()> then)> wake;
    // Bars a word from the automatic keywords (the settings are saved).
    std::function<void(const QString& word)> blockKeyword;
    std::function<void(const QString& path)> reveal;
    std::function<void(const QString& path)> open;
    // Opens the file with the maker's raw player; nothing when it is not installed.
    std::function<void(const QString& path)> openWithRawPlayer;
    // Runs `changed` whenever any of these values may differ, and `volumesChanged` (before it) when the list of
    // mounted disks did; both stop with `receiver`.
    std::function<void(QObject* receiver, const std::function<void()>& changed,
                       const std::function<void()>& volumesChanged)>
        watch;
  };

  explicit ClipDetailController(Services services, QObject* parent = nullptr);
  ~ClipDetailController() override;

  // The rows to show: `row` first among `selected`. A new file loads again; the same file only takes the rows.
  void show(const FileRow& row, const QList<FileRow>& selected);
  // The pane came on screen / went away: the shown file is told to the model; going away pauses the player
  // unless the lightbox is on screen.
  void appeared();
  void disappeared();

  const FileRow& row() const { return row_; }
  // A file was given and its reads have come back once: until then the pane has nothing true to show.
  bool ready() const { return ready_; }
  const QList<FileRow>& selected() const { return selected_; }
  const QStringList& keywords() const { return keywords_; }
  // The copies with their disks' mounted state as it is now.
  QList<FileRow> copies() const;
  const std::shared_ptr<PreviewPlayer>& player() const { return player_; }
  // The player view came on screen without a player: it takes the model's for the available place (no redraw is
  // asked: the caller shows it).
  void ensurePlayer();

  const QString& newKeyword() const { return newKeyword_; }
  void setNewKeyword(const QString& text);
  QStringList suggestions() const;
  bool askDisk() const { return askDisk_; }
  void dismissAsk();

  // Read afresh at every call.
  ClipAvailability::Context context() const;
  std::optional<QString> availablePath() const;
  std::optional<FileRow> lostRow() const;
  ClipAvailability::DiskMessage diskMessage() const;
  QList<ClipDetailTexts::CopyLine> copyLines() const;
  bool lostDiskScanning() const;
  // The shown file's disk is being read: its facts not read yet may still come.
  bool factsBeingRead() const;

  // --- Actions
  void load();
  void add();
  void addSuggestion(const QString& keyword);
  void remove(const QString& keyword);
  // "Ne plus proposer ce mot": barred from the automatic keywords, then removed.
  void block(const QString& keyword);
  void rescanLostDisk();
  void openNearestFolder();
  void revealInFileManager();
  void openWithRawPlayer();

 signals:
  void changed();
  // A keyword was added or removed: the library searches again.
  void keywordsEdited();

 private:
  struct Loaded;
  void loaded(int ticket, Loaded result);
  void volumesChanged();
  void recheckExisting(std::function<void()> then);
  void edit(std::function<void(AppDatabase&, const QList<qint64>&)> change);
  QList<qint64> selectedIDs() const;
  void takePlayer(std::shared_ptr<PreviewPlayer> next);

  Services services_;
  FileRow row_;
  QList<FileRow> selected_;
  QStringList keywords_;
  QStringList libraryKeywords_;
  QList<FileRow> copies_;
  QSet<qint64> damaged_;  // those a disk check found bad
  QSet<QString> existing_;
  std::shared_ptr<PreviewPlayer> player_;
  QString newKeyword_;
  bool askDisk_ = false;
  bool given_ = false;  // show() was called
  bool ready_ = false;
  bool onScreen_ = false;
  int ticket_ = 0;                        // raised at every load started
  int checkTicket_ = 0;                   // raised at every existence check started
  QList<std::function<void()>> waiting_;  // run when the newest existence check is in
};
