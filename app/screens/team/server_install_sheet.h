#pragma once

#include "core/team/server_install_runner.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;
class TeamController;

// The three-page sheet that installs the team directory on a Linux server over ssh (or removes it), then connects
// this computer to it. The server's host key is read and shown first; the password goes out only once the user has
// said it is their server. Every step has a time-out, so has the whole run, and "Arrêter" ends the running tool's
// whole process group. Nothing of the sheet is kept.
class ServerInstallSheet : public QDialog {
  Q_OBJECT

 public:
  struct Hooks {
    // The directory program and the installer, in the order they are copied; none when this build has neither.
    std::function<std::optional<QStringList>()> serverFiles = defaultServerFiles;
    // Connects this computer to the directory the installer's link names; answers with the problem, or nothing.
    std::function<void(const QString& link, std::function<void(const std::optional<QString>&)> answer)> connect;
    // Shows the folder of the server files in the file manager.
    std::function<void(const QString& folder)> reveal;
    QString toolsFolder = QStringLiteral("/usr/bin");
    int stepTimeoutMs = 15 * 60 * 1000;
    int runTimeoutMs = 40 * 60 * 1000;
    int hostKeyTimeoutMs = 20000;
  };

  // The installed program ("vantel-annuaire" beside the application) and "installer.sh" of its "serveur" folder.
  static std::optional<QStringList> defaultServerFiles();

  explicit ServerInstallSheet(Hooks hooks, QWidget* parent = nullptr);
  // The sheet for the team: a finished installation connects this computer to the new directory as its first
  // computer. Shown open, deleted once closed.
  static ServerInstallSheet* openForTeam(TeamController& team, QWidget* parent);
  // The same with these files and limits; its connection is the team's.
  static ServerInstallSheet* openForTeam(TeamController& team, QWidget* parent, Hooks hooks);
  ~ServerInstallSheet() override;

  int page() const { return page_; }
  bool running() const { return running_; }
  const QString& log() const { return log_; }
  const std::optional<QString>& problem() const { return problem_; }
  const std::optional<QString>& done() const { return done_; }

  // The controls, for the keyboard and the tests.
  QCheckBox* snapshotToggle() const { return snapshot_; }
  QLineEdit* hostField() const { return host_; }
  QLineEdit* userField() const { return user_; }
  QLineEdit* passwordField() const { return password_; }
  QLineEdit* domainField() const { return domain_; }
  QPushButton* nextButton() const { return next_; }  // "Suivant", "Installer" on the last page
  QPushButton* backButton() const { return back_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* removeButton() const { return remove_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* confirmKeyButton() const { return confirmKey_; }
  QPushButton* refuseKeyButton() const { return refuseKey_; }
  QLabel* hostKeyText() const { return keyText_; }

 protected:
  void reject() override;  // never while a run goes on

 private:
  enum class Action { install, uninstall };
  struct Shared;

  void build();
  QWidget* firstPage();
  QWidget* secondPage();
  QWidget* thirdPage();
  void refresh();
  ServerInstall::Target target() const;
  void start(Action action);
  void readHostKey(Action action);
  void confirmHostKey();
  void refuseHostKey();
  void runSteps(Action action);
  void finish(Action action, const ServerInstallRunner::Outcome& outcome);
  void end();
  void askRemoval();
  void showLog();

  Hooks hooks_;
  int page_ = 1;
  bool running_ = false;
  QString log_;
  std::optional<QString> problem_;
  std::optional<QString> done_;
  std::optional<ServerInstallRunner::HostKeys> keys_;  // read, shown, and confirmed once keysConfirmed_
  QString keysHost_;
  bool keysConfirmed_ = false;
  std::optional<Action> waiting_;  // the run that waits for the key's confirmation
  std::shared_ptr<Shared> shared_;
  bool runTimedOut_ = false;

  QList<QWidget*> capsules_;
  QLabel* stepCaption_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QCheckBox* snapshot_ = nullptr;
  QWidget* form_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* domain_ = nullptr;
  QLabel* ready_ = nullptr;
  QWidget* keyBox_ = nullptr;
  QLabel* keyText_ = nullptr;
  QPushButton* confirmKey_ = nullptr;
  QPushButton* refuseKey_ = nullptr;
  QPlainTextEdit* logView_ = nullptr;
  QLabel* doneLabel_ = nullptr;
  QLabel* problemLabel_ = nullptr;
  QLabel* manual_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* stop_ = nullptr;
  QTimer* logTimer_ = nullptr;
  QTimer* runTimer_ = nullptr;
};
