#pragma once

#include "app/state/usage_profile.h"
#include "core/diagnostics/release_notes.h"

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

// The sheet over the main window: with notes, what the builds not seen yet bring and "Fermer"; without, the
// welcome in two pages (what the application does, then how the user works) that ends on the guided tour.
class ReleaseNotesSheet : public QDialog {
  Q_OBJECT
 public:
  struct Inputs {
    QList<ReleaseNote> notes;                      // empty: the welcome
    QString version;                               // "0.1.0 (412)"
    std::function<UsageProfile()> profile;         // the settings' usage profile
    std::function<void(UsageProfile)> setProfile;  // stored at once
    std::function<void()> startTour;               // after the sheet closed
  };

  explicit ReleaseNotesSheet(Inputs inputs, QWidget* parent = nullptr);

  bool notesMode() const { return !inputs_.notes.isEmpty(); }
  int step() const { return step_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  QPushButton* leftButton() const { return left_; }    // "Plus tard" / "Retour"; null in notes mode
  QPushButton* rightButton() const { return right_; }  // "Suivant" / "Commencer la visite" / "Fermer"
  // The profile tiles of the second welcome page, in order solo, team, event.
  QList<QPushButton*> profileTiles() const { return tiles_; }
  // Every text the sheet shows now, in reading order.
  QStringList shownTexts() const;

  static QString version(const QString& shortVersion, const QString& build);

 private:
  void buildNotes(QWidget* body);
  void buildWelcome(QWidget* body);
  void setStep(int step);
  void refreshTiles();
  void rightPressed();
  void leftPressed();

  Inputs inputs_;
  int step_ = 1;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QPushButton* left_ = nullptr;
  QPushButton* right_ = nullptr;
  QList<QPushButton*> tiles_;
  QList<UsageProfile> tileProfiles_;
};
