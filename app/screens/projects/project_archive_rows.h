#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class ArchivesModel;
class CardsModel;
class DisksModel;
class LibraryModel;
class SettingsModel;
class QLabel;
class QPushButton;

// The archive lines of the project panel: "Fin de projet…", the project's archive status and mark, and the row of
// the archive job, whatever project it is for. Read from the parts at each redraw.
class ProjectArchiveRows : public QWidget {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    CardsModel& cards;
    LibraryModel& library;
    DisksModel& disks;
    ArchivesModel& archives;
  };

  explicit ProjectArchiveRows(const Parts& parts, QWidget* parent = nullptr);

  // "✓ Archivé et vérifié le …" or "Archivé le …, mais …"; nothing without a mark.
  static std::optional<QString> markText(const QString& dateText, const QString& disk, qint64 year, qint64 files,
                                         bool changedSince);
  // The mark's archive, its disk plugged in, no longer holds the project's folder.
  static QString archiveGoneText(const QString& dateText, const QString& disk, qint64 year);
  void refresh();

 private:
  Parts parts_;
  QWidget* project_;
  QPushButton* endOfProject_;
  QLabel* status_;
  QLabel* mark_;
  QPushButton* job_;
  QString refreshedFor_;  // the project, and the date of its mark, whose archive status was last asked for
};
