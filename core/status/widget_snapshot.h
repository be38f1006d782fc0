#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The small summary the application keeps in "widget.json" for the desktop widget, which only reads it: the file
// format is the whole contract between the two programs. Levels: 2 a problem, 1 a warning, 0 all is well, -1 plain
// information.
struct WidgetSnapshot {
  struct Line {
    QString text;
    qint64 level = 0;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Disk {
    QString role;  // "Travail", "Sauvegarde", "Archive"
    QString name;
    QString free;  // already formatted
    qint64 level = 0;
    friend bool operator==(const Disk&, const Disk&) = default;
  };

  bool event = false;
  QString title;
  qint64 level = 0;
  QString headline;
  std::optional<double> progress;
  std::optional<QString> progressLabel;
  QList<Line> lines;
  QList<Disk> disks;
  QDateTime updated;
  friend bool operator==(const WidgetSnapshot&, const WidgetSnapshot&) = default;

  // The same content but for the time of writing and the progress.
  bool sameContent(const WidgetSnapshot& other) const;

  QByteArray encode() const;
  // Nothing unless every required key is there with its type and the date has whole seconds and a zone.
  static std::optional<WidgetSnapshot> decode(const QByteArray& bytes);
  // Where both programs find the file: the application's support folder, "widget.json".
  static QString url();
  // Writes the file atomically, making its folder; throws FileError.
  void save() const;
  // What the widget shows when there is nothing to read.
  static const WidgetSnapshot& placeholder();
};
