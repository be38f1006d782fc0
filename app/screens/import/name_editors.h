#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class CardIntakeController;
class CardsModel;
class ImportScreenServices;
class NameBar;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SettingsModel;
class SymbolLabel;

// "Nom des fichiers": the copies' file-name template as chips, its presets, a palette, previews of real files of
// the card and the numbers already taken. Every change goes to the settings at once.
class RenameEditor : public QWidget {
  Q_OBJECT
 public:
  RenameEditor(SettingsModel& settings, CardsModel& cards, CardIntakeController& intake, ImportScreenServices& services,
               QWidget* parent = nullptr);
  void refresh();
  NameBar* bar() const { return bar_; }

  // "3 fichiers du même nom existent déjà (jusqu'à 0012)." for the numbers passed over, or nothing.
  static std::optional<QString> takenNote(const QList<int>& taken, qint64 digits);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void followTemplate();
  void applyCameraTemplate();

  SettingsModel& settings_;
  CardsModel& cards_;
  CardIntakeController& intake_;
  ImportScreenServices& services_;
  NameBar* bar_;
  QWidget* example_;
  QLabel* exampleFrom_;
  QLabel* exampleTo_;
  QWidget* taken_;
  QLabel* takenText_;
  QPushButton* takenButton_;
  QToolButton* optionsToggle_;
  QWidget* options_;
  QButtonGroup* digits_;
  QLineEdit* start_;
  QVBoxLayout* moreExamples_;
  std::optional<QString> lastPattern_;
  std::optional<QString> lastCamera_;
  bool writing_ = false;
};

// "Nom du dossier": the name of the folder the card's files go to inside the project, as chips.
class FolderNameEditor : public QWidget {
  Q_OBJECT
 public:
  FolderNameEditor(SettingsModel& settings, CardsModel& cards, CardIntakeController& intake,
                   ImportScreenServices& services, QWidget* parent = nullptr);
  void refresh();
  NameBar* bar() const { return bar_; }
  // What the bar writes becomes a folder name: no control character, no leading dot.
  static QString folderRules(const QString& name);

 private:
  SettingsModel& settings_;
  CardsModel& cards_;
  CardIntakeController& intake_;
  ImportScreenServices& services_;
  NameBar* bar_;
  SymbolLabel* example_;
};
