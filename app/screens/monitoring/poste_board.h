#pragma once

#include "app/monitoring/suivi_records.h"

#include <QAbstractButton>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class SuiviDisks;

// One project folder of an editing station: how many of the central computer's files are here, and on a click the
// names of those still missing. Its folded state is its own, kept while the board is drawn again.
class PosteFolderRow : public QWidget {
  Q_OBJECT
 public:
  PosteFolderRow(PosteState::FolderCount folder, QStringList missing, QWidget* parent = nullptr);
  void set(const PosteState::FolderCount& folder, const QStringList& missing);

  bool isOpen() const { return open_; }
  QAbstractButton* button() const { return button_; }

  // "2-RUSHS/A001" is "A001", "7-PHOTOS/BRUTES/JOUR 1" is "Photos · JOUR 1".
  static QString displayName(const QString& folderId);

 private:
  void redraw();

  PosteState::FolderCount folder_;
  QStringList missing_;
  bool open_ = false;
  QAbstractButton* button_;
  QWidget* list_;
};

// The board of an editing station: whether its disk holds every file of the event project, what arrives on it now,
// each folder's count, the files changed on another computer, and its disk. It only draws the state it is given.
class PosteBoard : public QWidget {
  Q_OBJECT
 public:
  explicit PosteBoard(QWidget* parent = nullptr);
  void set(const PosteState& state);

  QWidget* hero() const { return hero_; }
  QList<PosteFolderRow*> folderRows() const;
  SuiviDisks* disks() const { return disks_; }

 private:
  void drawHero(const PosteState& s);
  void drawArrivals(const PosteState& s);
  void drawFolders(const PosteState& s);
  void drawChanged(const PosteState& s);

  QWidget* hero_;
  QLabel* heroIcon_;
  QLabel* headline_;
  QLabel* subline_;
  QWidget* arrivals_;
  QVBoxLayout* arrivalRows_;
  QWidget* folders_;
  QVBoxLayout* folderRows_;
  QMap<QString, PosteFolderRow*> rows_;
  QWidget* changed_;
  QVBoxLayout* changedRows_;
  SuiviDisks* disks_;
};
