#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// Where the keyboard goes when the control holding it goes away for a while: Qt hands it to the next control when
// a button is disabled or hidden, and to nothing when the control is deleted, so a keyboard user is left far from
// what they pressed.
namespace KeyboardFocus {

// A button that is disabled or hidden while it works: once it is enabled and shown again the keyboard comes back to
// it, or goes to `instead` when that shows in its place first (the step's next button, the result), unless the user
// has moved the keyboard meanwhile. Both live as long as each other; main thread.
void returnTo(QWidget* button, QWidget* instead = nullptr);

// A button that stops what runs takes the keyboard only when the user moves it there: handed to it by a screen's
// opening or by a control that went away, the next Space would press it. It then calls `elsewhere`, which gives the
// keyboard to something harmless. Main thread.
void onlyByChoice(QWidget* button, std::function<void()> elsewhere);

// Made before the controls under `root` are made again (rows redrawn): the one that had the keyboard is found among
// the new ones by its name and its parents' names (object and accessible names) and takes it back once they show.
class Rebuild {
 public:
  explicit Rebuild(QWidget* root);
  ~Rebuild();
  Rebuild(const Rebuild&) = delete;
  Rebuild& operator=(const Rebuild&) = delete;

 private:
  QPointer<QWidget> root_;
  QPointer<QWidget> old_;
  QStringList path_;
};

}  // namespace KeyboardFocus
