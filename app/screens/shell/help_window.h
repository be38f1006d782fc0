#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The help window "aide": a search field, the guided tour, the release notes and the help-mode switch, the
// glossary of every function and the questions and answers; the search narrows both at every keystroke.
class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> showTour;          // opens the main window, then the tour in it
    std::function<void()> showReleaseNotes;  // opens the main window, then every release note
  };

  explicit HelpWindow(Actions actions, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return search_; }
  QPushButton* tourButton() const { return tour_; }
  QPushButton* notesButton() const { return notes_; }
  QPushButton* helpModeButton() const { return helpMode_; }
  // What the page shows now: the glossary's titles (empty when its panel is absent), the topics' titles, and the
  // nothing-found line (empty when absent).
  QStringList glossaryTitles() const { return glossaryTitles_; }
  QStringList topicTitles() const { return topicTitles_; }
  QString nothingFound() const;

  // Shows the window, or brings it to the front when it is open.
  void present();

 private:
  void rebuild();
  void refreshHelpMode();

  Actions actions_;
  QLineEdit* search_;
  QPushButton* tour_;
  QPushButton* notes_;
  QPushButton* helpMode_;
  QWidget* results_;
  QVBoxLayout* resultsLayout_;
  QLabel* nothing_ = nullptr;
  QStringList glossaryTitles_;
  QStringList topicTitles_;
};
