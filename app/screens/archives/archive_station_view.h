#pragma once

#include "app/archives/station_box.h"
#include "app/screens/import/import_parts.h"
#include "core/volumes/volume_identity.h"

#include <QWidget>

class ImportScreenServices;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ArchiveStationSetup;

// The archive station: a large box that says what happens now and what to do, the box to put the card in, the
// queue of cards and the day's journal; its one-time set-up while the station is off. Shows the model's state only.
class ArchiveStationView : public QWidget {
  Q_OBJECT

 public:
  // The station reads what the import screens read: the settings, the disks, the library's imports, the cards' queue
  // and the card intake's reading.
  ArchiveStationView(const ImportParts& parts, ImportScreenServices& services, QWidget* parent = nullptr);

  // What one redraw reads from the model.
  struct Shown {
    QList<ImportJob> jobs;
    QStringList reading;
    std::optional<VolumeIdentity> disk;  // the station disk, when mounted
    std::optional<qint64> free;
    QList<IngestRecord> ingests;  // the library's latest, newest first
  };
  // Draws the station from those values (the model's at each redraw).
  void showState(const Shown& shown);

  StationBox::Box shownBox() const { return box_; }
  static QColor colour(StationBox::Colour colour);

 private:
  void refresh() { draw(true); }
  // `read`: also read the disk's space and the library's imports again in the background.
  void draw(bool read);
  // The station disk's free space and the library's latest imports, read on the pool; the screen draws the last.
  void readInBackground(const std::optional<VolumeIdentity>& disk);

  ImportParts parts_;
  std::optional<QString> freeFor_;  // the disk root the last free space is of
  std::optional<qint64> free_;
  QList<IngestRecord> ingests_;
  bool reading_ = false;
  bool readAgain_ = false;
  ImportScreenServices& services_;
  QWidget* station_;
  class Panel* boxPanel_;
  ArchiveStationSetup* setup_;
  QWidget* setupRow_;
  QLabel* project_;
  QLabel* diskLine_;
  QLabel* circle_;
  class QGraphicsDropShadowEffect* glow_;
  QLabel* title_;
  QLabel* sentence_;
  QLabel* boxLine_;
  QLabel* summary_;
  QLabel* noCards_;
  QVBoxLayout* rows_;
  QPushButton* stop_;
  StationBox::Box box_;
};
