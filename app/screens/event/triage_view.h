#pragma once

#include "app/screens/library/clip_parts.h"

#include "app/event/event_shot_list.h"
#include "app/screens/event/event_parts.h"
#include "app/screens/shell/coalesced_call.h"

#include <QWidget>

#include <memory>
#include <optional>

class ClipTiles;
class ClipsLoader;
class LibraryThumbnails;
class PlayerView;
class PreviewPlayer;
class QButtonGroup;
class BesideOrBelow;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;
class ScrubThumbnail;
class TriageMarks;

// Quick triage of the running event: one clip at a time, large and playing, kept (S) or rejected (X) with one key,
// after which the next comes up; U takes the mark off, the arrows move, space plays or pauses. The keys are the
// window's shortcuts, so a text field that has the focus keeps its typing. A folder pane narrows the clips to one
// folder of the project, a filter chooses unmarked, kept, rejected or all clips, and a strip shows the list. Marks
// go through the triage marks; the clips are read on the pool. Shows nothing while no event runs.
class TriageView : public QWidget {
  Q_OBJECT

 public:
  // `clips` is taken over: the thumbnails, the player and the disks' roots come through it.
  TriageView(const EventParts& parts, ClipParts clips, TriageMarks& marks, QWidget* parent = nullptr);
  ~TriageView() override;

  static const QStringList& filterTexts();

  // The clips of the folder chosen, then those the filter passes, and the clip on screen.
  QList<FileRow> scoped() const;
  QList<FileRow> shown() const;
  std::optional<FileRow> current() const;
  int index() const { return index_; }
  const QList<FileRow>& rows() const { return rows_; }
  const QHash<qint64, QString>& marks() const { return marks_; }

  // What the screen shows, for its tests.
  QTreeWidget* folderPane() const { return folders_; }
  QLabel* folderTitle() const { return folderTitle_; }
  QButtonGroup* filterButtons() const { return filter_; }
  QLabel* countsLabel() const { return counts_; }
  QLabel* breadcrumbLabel() const { return breadcrumb_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* emptyLabel() const { return empty_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* detailLabel() const { return detail_; }
  QLabel* counterLabel() const { return counter_; }
  QLabel* badgeLabel() const { return badge_; }
  QLabel* captionLabel() const { return caption_; }
  QPushButton* button(const QString& text) const;
  QWidget* shortcutsRow() const { return shortcuts_; }
  QListView* strip() const { return strip_; }
  PlayerView* playerView() const { return playerView_; }
  const std::shared_ptr<PreviewPlayer>& player() const { return player_; }
  ClipsLoader& loader() const { return *loader_; }

  void move(int step);
  void mark(const FileRow& row, const std::optional<QString>& mark);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The screen's parts, built once: the folder pane, the header, then the clip's preview, controls, keys, help and
  // strip.
  void build();
  void buildFolderPane(QWidget* pane);
  void buildHeader(QVBoxLayout* column);
  QWidget* buildPreview(QWidget* parent);
  QWidget* buildControls();
  void bindKeys();
  QWidget* buildShortcutsHelp();
  QWidget* buildStrip();
  void reloadIfNeeded();
  void loaded(const EventVantel::Clips& clips);
  void setShow(int show);
  void clampIndex();
  void loadPlayer();
  void togglePlay();
  void refresh();
  void refreshFolders();
  void refreshPreview(const std::optional<FileRow>& current);
  std::optional<QString> sourceOf(const FileRow& row) const;
  QString projectPath(const FileRow& row) const;

  EventParts parts_;
  ClipParts clips_;
  TriageMarks& triage_;
  LibraryThumbnails* thumbnails_{nullptr};
  ClipsLoader* loader_;
  CoalescedCall redraw_;

  QList<FileRow> rows_;
  QHash<qint64, QString> marks_;
  int show_ = 0;
  int index_ = 0;
  std::optional<QString> folder_;
  std::shared_ptr<PreviewPlayer> player_;
  std::optional<qint64> playerFor_;  // the clip the player was last loaded for (-2: none yet)
  bool playerLoaded_ = false;
  QString loadedKey_;
  QStringList shownTree_;
  int photoTicket_ = 0;

  QWidget* content_ = nullptr;
  QTreeWidget* folders_ = nullptr;
  QLabel* folderTitle_ = nullptr;
  BesideOrBelow* controlRow_ = nullptr;
  QButtonGroup* filter_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* breadcrumb_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* clip_ = nullptr;  // preview, controls, shortcuts and strip
  QStackedWidget* preview_ = nullptr;
  PlayerView* playerView_ = nullptr;
  QLabel* photo_ = nullptr;
  ScrubThumbnail* scrub_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* badge_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* counter_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* reject_ = nullptr;
  QPushButton* keep_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* next_ = nullptr;
  QWidget* shortcuts_ = nullptr;
  QListView* strip_ = nullptr;
  ClipTiles* stripTiles_ = nullptr;
  QShortcut* space_ = nullptr;
};
