#pragma once

#include "app/library/library_folders.h"
#include "app/screens/library/clip_parts.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

class LibraryBrowserModel;
#include <QMessageBox>
class QPushButton;
class QToolButton;
class QVBoxLayout;

// What the folder views read: the state and its changes, the disks the pane offers, and the mounted disks.
class FolderBrowsing {
 public:
  FolderBrowsing(LibraryBrowserModel& browser, ClipParts clips) : browser_(browser), clips_(std::move(clips)) {}
  LibraryBrowserModel& browser() const { return browser_; }
  const ClipParts& clips() const { return clips_; }
  const LibraryState& state() const;
  std::optional<QSet<QString>> eventDisks() const;
  LibraryFolders::PaneContext context() const;
  void go(const LibraryFolders::Target& target) const;

 private:
  LibraryBrowserModel& browser_;
  ClipParts clips_;
};

// The side pane "Dossiers": the tree of the disks (or of the event's project), and the button that opens the
// browsed folder in the file manager.
class FolderPane : public QWidget {
  Q_OBJECT

 public:
  FolderPane(LibraryBrowserModel& browser, const ClipParts& clips, QWidget* parent = nullptr);

  QList<QPushButton*> rows() const { return rows_; }
  QPushButton* finderButton() const { return finder_; }
  QToolButton* hideButton() const { return hide_; }
  QMessageBox* diskAlert() const { return alert_; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void openInFileManager();
  void makeRows();
  void finishRefresh(const LibraryFolders::PaneContext& context);

  FolderBrowsing browsing_;
  QVBoxLayout* tree_;
  QList<QPushButton*> rows_;
  QList<LibraryFolders::TreeRow> shownRows_;  // what rows_ show
  QWidget* finderBlock_;
  QPushButton* finder_;
  QToolButton* hide_;
  QPointer<QMessageBox> alert_;
};

// The path bar above the results while a folder is set.
class FolderBreadcrumb : public QWidget {
  Q_OBJECT

 public:
  FolderBreadcrumb(LibraryBrowserModel& browser, const ClipParts& clips, QWidget* parent = nullptr);

  QToolButton* backButton() const { return back_; }
  QList<QPushButton*> crumbs() const { return crumbs_; }
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Too narrow for the whole path: the crumbs are shortened in their middle, the current folder last.
  void fit();

  FolderBrowsing browsing_;
  QToolButton* back_;
  QList<QPushButton*> crumbs_;
  QStringList names_;  // each crumb's whole text
  QList<QWidget*> parts_;
};

// The sub-folders of the browsed folder above its files: tiles in the grid form, chips in the list form.
class FolderTiles : public QWidget {
  Q_OBJECT

 public:
  FolderTiles(LibraryBrowserModel& browser, const ClipParts& clips, QWidget* parent = nullptr);

  QList<QWidget*> tiles() const { return tiles_; }
  void refresh();

 private:
  FolderBrowsing browsing_;
  QList<QWidget*> tiles_;
  QList<AppDatabase::Folder> shown_;
  bool grid_ = true;
};
