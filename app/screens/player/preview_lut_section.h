#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class SettingsModel;

// The settings block of the Log preview, under its block header: which colour table the player shows footage
// through, chosen in a file dialog or removed.
class PreviewLUTSection : public QWidget {
  Q_OBJECT

 public:
  static const QString icon;   // "camera.filters"
  static const QString title;  // "Aperçu des images Log"
  static const QString line;

  explicit PreviewLUTSection(SettingsModel& settings, QWidget* parent = nullptr);

  QLabel* fileName() const { return name_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* removeButton() const { return remove_; }
  QLabel* message() const { return message_; }

 private:
  void refresh();
  void chosen(const QString& path);

  SettingsModel& settings_;
  QLabel* name_;
  QPushButton* choose_;
  QPushButton* remove_;
  QLabel* message_;
};
