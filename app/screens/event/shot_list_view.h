#pragma once

#include "app/screens/library/clip_parts.h"

#include "app/event/event_controller.h"
#include "app/event/event_shot_list.h"
#include "app/screens/event/event_parts.h"
#include "app/screens/shell/coalesced_call.h"

#include <QWidget>

#include <optional>

class ClipDetailView;
class ClipTiles;
class ColourDot;
class ClipsLoader;
class LibraryThumbnails;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ShotTileDelegate;
class TriageMarks;

// The running event's shot list: its clips as tiles with their copies on Travail, Sauvegarde and Archive and their
// marks, narrowed to one folder of the event, a search and a filter, with the detail of the clip picked. Writes
// nothing itself; the clips are read on the pool whenever the folder, the library, the event's cards or the search
// change. Shows nothing while no event runs. State is the screen's own and goes with it.
class ShotListView : public QWidget {
  Q_OBJECT

 public:
  // `clips` is taken over: the thumbnails, the detail pane and its player read through it. With `marks`, the list
  // is read again once the triage marks still being written are in the library.
  ShotListView(const EventParts& parts, ClipParts clips, TriageMarks* marks = nullptr, QWidget* parent = nullptr);
  ~ShotListView() override;

  // The filter choices, in the order of the control.
  static const QStringList& filterTexts();
  // The rows the filter keeps, in order.
  QList<FileRow> filtered() const;

  // What the screen shows, for its tests.
  const QList<FileRow>& rows() const { return rows_; }
  const std::optional<QString>& folder() const { return folder_; }
  QListView* grid() const { return grid_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* triageButton() const { return triage_; }
  QComboBox* filterMenu() const { return filterMenu_; }
  QButtonGroup* filterButtons() const { return filterButtons_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* summaryLabel() const { return summary_; }
  QLabel* emptyLabel() const { return empty_; }
  QWidget* folderColumn() const { return folderColumn_; }
  ClipDetailView* detail() const { return detail_; }
  ClipsLoader& loader() const { return *loader_; }
  // The presence lines, "Travail", "Sauvegarde" and "Archive" (hidden without an Archive disk).
  QWidget* presenceLine(const QString& label) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The screen's parts, built once: the folder list, the header, the grid of tiles and the detail column.
  void build();
  void buildFolderList(QWidget* pane);
  void buildHeader(QVBoxLayout* column);
  void buildGrid(QVBoxLayout* column);
  void buildDetail(QHBoxLayout* columns);
  void reloadIfNeeded();
  void reload();
  void loaded(const EventVantel::Clips& clips);
  void choose(const std::optional<QString>& folder);
  void setShow(int show);
  void refresh();
  void refreshFolders();
  void refreshHeader();
  void refreshTiles();
  void placeFilter();
  QString projectPath(const FileRow& row) const;

  EventParts parts_;
  ClipParts clips_;
  LibraryThumbnails* thumbnails_{nullptr};
  ClipsLoader* loader_;
  CoalescedCall redraw_;

  std::optional<QString> folder_;
  QList<FileRow> rows_;
  QHash<qint64, QString> marks_;
  int show_ = 0;
  QString query_;
  std::optional<FileRow> selected_;
  QString loadedKey_;
  bool loadedOnce_ = false;

  QWidget* content_ = nullptr;
  QWidget* folderColumn_ = nullptr;
  QVBoxLayout* folderList_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* filterRow_ = nullptr;
  QButtonGroup* filterButtons_ = nullptr;
  QComboBox* filterMenu_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* triage_ = nullptr;
  QWidget* presence_[3] = {};
  QLabel* presenceText_[3] = {};
  ColourDot* presenceDot_[3] = {};
  QLabel* summary_ = nullptr;
  QListView* grid_ = nullptr;
  ClipTiles* tiles_ = nullptr;
  ShotTileDelegate* delegate_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* detailColumn_ = nullptr;
  ClipDetailView* detail_ = nullptr;
  QList<EventController::FolderState> shownFolders_;
  std::optional<QString> shownFolder_;
};
