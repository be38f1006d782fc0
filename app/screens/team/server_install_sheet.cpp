/*
 * Drives the installation or removal of the team server over SSH from a three-step dialog. start()
 * opens a run, readHostKey() fetches the server's key, and the run then waits until the user
 * confirms or refuses it; only after a confirmation does runSteps() send the password and the
 * steps to a worker thread. The worker's output comes back through Shared, polled by a timer, and
 * finish() turns the outcome into a message or goes on to connect the team. running_ stays set
 * from start() to end(), and refresh() derives what the widgets show from the current state.
 */
#include "app/screens/team/server_install_sheet.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/team/team_controller.h"
#include "common/platform_words.h"
#include "core/team/team_invitation.h"
#include "platform/async.h"
#include "platform/file_manager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <stop_token>

namespace {

const QString kStepFailed = QStringLiteral(
    "Une étape a échoué (connexion, mot de passe ou droits d'administrateur). Rien d'autre n'a été changé ici.");

// A fold closed at first: a title with a chevron, and what it holds below.
QWidget* fold(const QString& title, QWidget* content, QWidget* parent) {
  // The content may arrive without a parent, as the box adopts it here. The header, the content
  // and the connection's context all belong to the box, so the raw pointers in the lambda live as
  // long as the connection does.
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* header = new QToolButton(box);
  header->setObjectName(QStringLiteral("fold-") + title);
  header->setText(title);
  header->setCheckable(true);
  header->setAutoRaise(true);
  header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header->setIcon(Icons::icon(QStringLiteral("chevron.right"), Theme::secondary()));
  header->setCursor(Qt::PointingHandCursor);
  column->addWidget(header, 0, Qt::AlignLeft);
  content->setParent(box);
  content->hide();
  column->addWidget(content);
  QObject::connect(header, &QToolButton::toggled, box, [header, content](bool open) {
    header->setIcon(
        Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondary()));
    content->setVisible(open);
  });
  return box;
}

// Rounds up to whole minutes and never shows 0: 60000 ms gives 119999 / 60000 = 1, 60001 ms gives
// 120000 / 60000 = 2, and 0 ms is raised to 1.
QString minutes(int ms) { return QString::number(std::max(1, (ms + 59999) / 60000)); }

}  // namespace

// What the worker thread and the sheet share during a run: the output so far and the stop.
struct ServerInstallSheet::Shared {
  // Guards `output`, which the worker appends to while the sheet reads it. The worker holds its
  // own shared_ptr to this struct, so it can go on writing after the sheet has been destroyed.
  QMutex lock;
  QString output;
  // Needs no lock, since std::stop_source does its own synchronising.
  std::stop_source stop;
};

// Looks for the server program beside the application and for its script in two places, and
// answers only when both exist. The order of the result matters: callers take last() as the
// installer script.
std::optional<QStringList> ServerInstallSheet::defaultServerFiles() {
  const QString bin = QCoreApplication::applicationDirPath();
  const QString program = bin + QStringLiteral("/vantel-annuaire");
  for (const QString& folder :
       {bin + QStringLiteral("/../share/vantel-studio/serveur"), bin + QStringLiteral("/serveur")}) {
    // cleanPath resolves the "..": with the application in /opt/x/bin, the first candidate becomes
    // /opt/x/share/vantel-studio/serveur/installer.sh.
    const QString installer = QDir::cleanPath(folder + QStringLiteral("/installer.sh"));
    if (QFileInfo(program).isExecutable() && QFileInfo::exists(installer)) return QStringList{program, installer};
  }
  return std::nullopt;
}

ServerInstallSheet* ServerInstallSheet::openForTeam(TeamController& team, QWidget* parent) {
  return openForTeam(team, parent, Hooks());
}

ServerInstallSheet* ServerInstallSheet::openForTeam(TeamController& team, QWidget* parent, Hooks hooks) {
  // The connect hook is replaced whatever the caller passed, while the other hooks are kept. The
  // controller is held by a guarded pointer because an installation can outlast it.
  hooks.connect = [controller = QPointer<TeamController>(
                       &team)](const QString& link, const std::function<void(const std::optional<QString>&)>& answer) {
    if (!controller) return answer(QStringLiteral("Erreur inattendue : l'équipe n'est plus là."));
    controller->connect(link, QString(), [answer](const std::exception_ptr& error) {
      // A null exception pointer means success and becomes an empty optional, which is how
      // finish() recognises a connected team.
      answer(error ? std::optional<QString>(TeamController::message(error)) : std::nullopt);
    });
  };
  auto* sheet = new ServerInstallSheet(std::move(hooks), parent);
  // The sheet deletes itself when closed, so the returned pointer must not be kept beyond that.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  return sheet;
}

ServerInstallSheet::ServerInstallSheet(Hooks hooks, QWidget* parent) : QDialog(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("serverInstallSheet"));
  setWindowTitle(QStringLiteral("Installer Vantel Serveur"));
  setModal(true);
  setFixedSize(560, 520);
  // The widgets come first: filling a field while building already calls refresh(), which returns
  // early until next_ exists. The call at the end of this constructor is the first one that takes
  // effect.
  build();
  logTimer_ = new QTimer(this);
  logTimer_->setInterval(200);
  connect(logTimer_, &QTimer::timeout, this, &ServerInstallSheet::showLog);
  runTimer_ = new QTimer(this);
  runTimer_->setSingleShot(true);
  connect(runTimer_, &QTimer::timeout, this, [this] {
    if (!shared_) return;
    // Set before the stop is requested. The time limit and the stop button use the same stop
    // source, so this flag is all that tells finish() which of them ended the run.
    runTimedOut_ = true;
    shared_->stop.request_stop();
  });
  refresh();
}

ServerInstallSheet::~ServerInstallSheet() {
  if (shared_) shared_->stop.request_stop();  // the worker ends its tool's group and finds no sheet to answer
}

void ServerInstallSheet::reject() {
  // Escape, the window's close button and close_ all come through here, so none of them closes the
  // sheet during a run. That includes the wait for the key's confirmation and the final
  // connection.
  if (running_) return;
  QDialog::reject();
}

// Read afresh from the fields on each call. The form is disabled while running_ is set, so the key
// check and the steps that follow see the same target.
ServerInstall::Target ServerInstallSheet::target() const {
  return ServerInstall::Target(host_->text(), user_->text(), domain_->text());
}

void ServerInstallSheet::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(
      Theme::label(QStringLiteral("Installer Vantel Serveur"), {.size = 17, .weight = QFont::DemiBold}, this));

  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  for (int i = 0; i < 3; ++i) {
    auto* capsule = new QWidget(this);
    capsule->setObjectName(QStringLiteral("stepCapsule"));
    capsule->setFixedHeight(4);
    capsule->setAttribute(Qt::WA_StyledBackground);
    bar->addWidget(capsule, 1);
    capsules_.append(capsule);
  }
  column->addLayout(bar);
  stepCaption_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary()}, this);
  column->addWidget(stepCaption_);

  pages_ = new QStackedWidget(this);
  // The order of these three calls is the order of the steps: page_ counts from 1 and the stack
  // from 0.
  pages_->addWidget(firstPage());
  pages_->addWidget(secondPage());
  pages_->addWidget(thirdPage());
  column->addWidget(pages_, 1);

  auto* buttons = new QHBoxLayout;
  remove_ = new QPushButton(QStringLiteral("Retirer de ce serveur…"), this);
  remove_->setFlat(true);
  remove_->setCursor(Qt::PointingHandCursor);
  remove_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; } QPushButton:disabled { color: %2; }")
                             .arg(Theme::css(Theme::red()), Theme::css(Theme::secondary(), 0.5)));
  connect(remove_, &QPushButton::clicked, this, &ServerInstallSheet::askRemoval);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  stop_ = new QPushButton(QStringLiteral("Arrêter"), this);
  connect(stop_, &QPushButton::clicked, this, [this] {
    // This only asks. The sheet stays in its running state until the worker has returned and
    // finish() has run.
    if (shared_) shared_->stop.request_stop();
  });
  buttons->addWidget(stop_);
  close_ = new QPushButton(QStringLiteral("Fermer"), this);
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &ServerInstallSheet::reject);
  buttons->addWidget(close_);
  back_ = new QPushButton(QStringLiteral("Retour"), this);
  back_->setAutoDefault(false);
  connect(back_, &QPushButton::clicked, this, [this] {
    page_ = std::max(1, page_ - 1);
    refresh();
  });
  buttons->addWidget(back_);
  next_ = new QPushButton(QStringLiteral("Suivant"), this);
  next_->setDefault(true);
  connect(next_, &QPushButton::clicked, this, [this] {
    // The same button moves through the first two steps and starts the installation on the third,
    // so its label and its enabled state depend on page_.
    if (page_ < 3) {
      ++page_;
      refresh();
    } else {
      start(Action::install);
    }
  });
  buttons->addWidget(next_);
  column->addLayout(buttons);
}

QWidget* ServerInstallSheet::firstPage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(
      Theme::label(PlatformWords::apply(QStringLiteral(
                       "Vantel installe l'annuaire de l'équipe sur ton serveur Linux (Ubuntu ou Debian), puis "
                       "y relie ce Mac.")),
                   {.size = 13, .colour = Theme::secondary(), .wrap = true}, page));
  auto* warning = new QWidget(page);
  warning->setObjectName(QStringLiteral("snapshotWarning"));
  warning->setAttribute(Qt::WA_StyledBackground);
  // The selector names this one widget, which keeps the background off the icon and the label
  // inside it.
  warning->setStyleSheet(QStringLiteral("#snapshotWarning { background: %1; border-radius: 8px; }")
                             .arg(Theme::css(Theme::orange(), 0.12)));
  auto* row = new QHBoxLayout(warning);
  row->setContentsMargins(10, 10, 10, 10);
  auto* icon = new QLabel(warning);
  icon->setPixmap(Icons::pixmap(QStringLiteral("camera.badge.clock"), 14, Theme::orange(), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(
      Theme::label(QStringLiteral("Avant d'installer : fais un instantané (snapshot) de ton serveur chez ton "
                                  "hébergeur. Il remet tout comme avant si besoin."),
                   {.size = 12, .weight = QFont::DemiBold, .colour = Theme::orange(), .wrap = true}, warning),
      1);
  column->addWidget(warning);
  snapshot_ = new QCheckBox(QStringLiteral("J'ai fait l'instantané"), page);
  // The box has no other effect than to let refresh() enable next_ on the first step.
  connect(snapshot_, &QCheckBox::toggled, this, &ServerInstallSheet::refresh);
  column->addWidget(snapshot_);
  auto* changes = new QWidget;
  auto* lines = new QVBoxLayout(changes);
  lines->setContentsMargins(0, 4, 0, 0);
  lines->setSpacing(4);
  for (const QString& change : ServerInstall::changes())
    lines->addWidget(Theme::label(QStringLiteral("• ") + change, {.size = 11, .wrap = true}, changes));
  column->addWidget(fold(QStringLiteral("Ce qui change sur le serveur"), changes, page));
  column->addStretch(1);
  return page;
}

QWidget* ServerInstallSheet::secondPage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  form_ = new QWidget(page);
  auto* grid = new QFormLayout(form_);
  grid->setContentsMargins(0, 0, 0, 0);
  // Each field reports every change to refresh(), so the validity, the "ready" sentence, the
  // manual command and the hold on the server's key follow the typing.
  const auto field = [this](const QString& title, const QString& prompt, const QString& name) {
    auto* f = new QLineEdit(form_);
    f->setObjectName(name);
    f->setAccessibleName(title);
    f->setPlaceholderText(prompt);
    connect(f, &QLineEdit::textChanged, this, &ServerInstallSheet::refresh);
    return f;
  };
  host_ = field(QStringLiteral("Adresse du serveur"), QStringLiteral("203.0.113.10 ou serveur.exemple.fr"),
                QStringLiteral("host"));
  user_ = field(QStringLiteral("Identifiant"), QString(), QStringLiteral("user"));
  user_->setText(QStringLiteral("root"));
  password_ = field(QStringLiteral("Mot de passe (vide avec une clé SSH)"), QString(), QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  domain_ = field(QStringLiteral("Nom de domaine (facultatif)"), QStringLiteral("annuaire.exemple.fr"),
                  QStringLiteral("domain"));
  grid->addRow(QStringLiteral("Adresse du serveur"), host_);
  grid->addRow(QStringLiteral("Identifiant"), user_);
  grid->addRow(QStringLiteral("Mot de passe (vide avec une clé SSH)"), password_);
  // Adding domain_ to this form's layout moves it from form_ into the options. They end up inside
  // form_ through the fold, so the domain is disabled with the other fields during a run.
  auto* options = new QWidget;
  auto* optionsForm = new QFormLayout(options);
  optionsForm->setContentsMargins(0, 0, 0, 0);
  optionsForm->addRow(QStringLiteral("Nom de domaine (facultatif)"), domain_);
  grid->addRow(fold(QStringLiteral("Options"), options, form_));
  column->addWidget(form_);
  column->addWidget(
      Theme::label(QStringLiteral("L'identifiant et le mot de passe servent une seule fois : Vantel ne les "
                                  "garde pas."),
                   {.size = 11, .colour = Theme::secondary(), .wrap = true}, page));
  column->addStretch(1);
  return page;
}

QWidget* ServerInstallSheet::thirdPage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  ready_ = Theme::label(QString(), {.size = 13, .wrap = true}, page);
  // The sentence contains the host as typed, and plain text keeps the label from reading markup in
  // it.
  ready_->setTextFormat(Qt::PlainText);
  column->addWidget(ready_);
  column->addWidget(Theme::label(QStringLiteral("À la fin, ouvre dans l'espace client de ton hébergeur le port affiché "
                                                "(8791, ou le suivant s'il était pris)."),
                                 {.size = 11, .colour = Theme::secondary(), .wrap = true}, page));

  // The server's key, shown before any password leaves this computer.
  keyBox_ = new QWidget(page);
  keyBox_->setObjectName(QStringLiteral("hostKeyBox"));
  keyBox_->setAttribute(Qt::WA_StyledBackground);
  keyBox_->setStyleSheet(
      QStringLiteral("#hostKeyBox { background: %1; border-radius: 8px; }").arg(Theme::css(Theme::field())));
  auto* keyColumn = new QVBoxLayout(keyBox_);
  keyColumn->setContentsMargins(10, 10, 10, 10);
  keyColumn->setSpacing(6);
  keyText_ = Theme::label(QString(), {.size = 12, .wrap = true}, keyBox_);
  keyText_->setTextFormat(Qt::PlainText);
  // The user has to compare the fingerprints with those of the hosting provider, so they can be
  // selected and copied.
  keyText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  keyColumn->addWidget(keyText_);
  auto* keyButtons = new QHBoxLayout;
  keyButtons->addStretch(1);
  refuseKey_ = new QPushButton(QStringLiteral("Ce n'est pas mon serveur"), keyBox_);
  refuseKey_->setAutoDefault(false);
  connect(refuseKey_, &QPushButton::clicked, this, &ServerInstallSheet::refuseHostKey);
  keyButtons->addWidget(refuseKey_);
  confirmKey_ = new QPushButton(QStringLiteral("C'est bien mon serveur"), keyBox_);
  confirmKey_->setAutoDefault(false);
  connect(confirmKey_, &QPushButton::clicked, this, &ServerInstallSheet::confirmHostKey);
  keyButtons->addWidget(confirmKey_);
  keyColumn->addLayout(keyButtons);
  column->addWidget(keyBox_);

  logView_ = new QPlainTextEdit(page);
  logView_->setObjectName(QStringLiteral("installLog"));
  logView_->setReadOnly(true);
  logView_->setFixedHeight(140);
  QFont mono = Theme::font(11);
  mono.setFamily(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  logView_->setFont(mono);
  logView_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 6px; padding: 6px; }")
                              .arg(Theme::css(Theme::field())));
  column->addWidget(logView_);
  doneLabel_ = Theme::label(QString(), {.size = 12, .colour = Theme::green(), .wrap = true}, page);
  doneLabel_->setObjectName(QStringLiteral("installDone"));
  column->addWidget(doneLabel_);
  problemLabel_ = Theme::label(QString(), {.size = 12, .colour = Theme::orange(), .wrap = true}, page);
  problemLabel_->setObjectName(QStringLiteral("installProblem"));
  column->addWidget(problemLabel_);

  auto* manual = new QWidget;
  auto* manualColumn = new QVBoxLayout(manual);
  manualColumn->setContentsMargins(0, 0, 0, 0);
  manualColumn->setSpacing(6);
  manualColumn->addWidget(
      Theme::label(QStringLiteral("Copie le dossier de Vantel Serveur sur ton serveur, puis lance dans ce dossier :"),
                   {.size = 11, .colour = Theme::secondary(), .wrap = true}, manual));
  manual_ = new QLabel(manual);
  QFont commandFont = Theme::font(12);
  commandFont.setFamily(QStringLiteral("monospace"));
  commandFont.setStyleHint(QFont::Monospace);
  manual_->setFont(commandFont);
  manual_->setTextFormat(Qt::PlainText);
  manual_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  manualColumn->addWidget(manual_);
  auto* reveal =
      new QPushButton(PlatformWords::apply(QStringLiteral("Afficher Vantel Serveur dans le Finder")), manual);
  reveal->setAutoDefault(false);
  connect(reveal, &QPushButton::clicked, this, [this] {
    // Asked again at each click, since the files may have come or gone. The folder shown is that
    // of the installer script, the last entry, and nothing happens when there are no files.
    const std::optional<QStringList> files = hooks_.serverFiles ? hooks_.serverFiles() : std::nullopt;
    if (!files || files->isEmpty()) return;
    const QString folder = QFileInfo(files->last()).absolutePath();
    if (hooks_.reveal)
      hooks_.reveal(folder);
    else
      FileManager::open(folder);
  });
  manualColumn->addWidget(reveal, 0, Qt::AlignLeft);
  column->addWidget(fold(QStringLiteral("Je préfère installer moi-même"), manual, page));
  column->addStretch(1);
  return page;
}

// Brings the widgets in line with page_, running_, waiting_, the key and the messages. It changes
// no state except to drop a key that no longer matches the host, so it can be called as often as
// needed, and it must be called after a change to any of these members.
void ServerInstallSheet::refresh() {
  if (!next_) return;  // still being built
  // On step 2 the capsules 0 and 1 are in the accent and capsule 2 stays grey.
  for (int i = 0; i < capsules_.size(); ++i)
    capsules_[i]->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;")
            .arg(i + 1 <= page_ ? Theme::css(Theme::accent()) : Theme::css(Theme::secondary(), 0.3)));
  stepCaption_->setText(QStringLiteral("Étape ") + QString::number(page_) + QStringLiteral(" sur 3"));
  pages_->setCurrentIndex(std::clamp(page_, 1, 3) - 1);

  // A confirmed key holds for the host it was read from only.
  if (keys_ && target().host != keysHost_) {
    // Another user name or domain keeps the confirmed key, as only the host is compared.
    keys_.reset();
    keysConfirmed_ = false;
    waiting_.reset();
  }
  const bool valid = target().isValid();
  // This hook runs at each refresh, so at each keystroke too, and has to stay cheap. Without it
  // the installation and the removal are both disabled.
  const bool files = hooks_.serverFiles && hooks_.serverFiles().has_value();
  const bool third = page_ >= 3;
  form_->setEnabled(!running_);
  ready_->setText(PlatformWords::apply(QStringLiteral("Prêt : Vantel va installer l'annuaire sur ")) + host_->text() +
                  PlatformWords::apply(QStringLiteral(" et relier ce Mac.")));
  manual_->setText(ServerInstall::manualCommand(domain_->text()));
  // Visible only between the arrival of a key and the user's answer, which is when waiting_ holds
  // the action to resume.
  keyBox_->setVisible(third && keys_ && !keysConfirmed_ && waiting_);
  logView_->setVisible(!log_.isEmpty());
  doneLabel_->setVisible(done_.has_value());
  doneLabel_->setText(done_.value_or(QString()));
  problemLabel_->setVisible(problem_.has_value());
  problemLabel_->setText(problem_.value_or(QString()));

  remove_->setVisible(third);
  remove_->setEnabled(!running_ && valid && files);
  // While the sheet waits for the user's answer about the key nothing is at work, so there is
  // nothing to stop.
  stop_->setVisible(running_ && !waiting_);
  close_->setEnabled(!running_);
  back_->setVisible(page_ >= 2);
  back_->setEnabled(!running_);
  if (third) {
    next_->setText(running_ ? QStringLiteral("Installation…") : QStringLiteral("Installer"));
    next_->setEnabled(!running_ && valid && files);
  } else {
    next_->setText(QStringLiteral("Suivant"));
    // The first step needs the snapshot box ticked and the second a valid target; the last one,
    // above, also needs the server files and no run in progress.
    next_->setEnabled(page_ == 1 ? snapshot_->isChecked() : valid);
  }
}

void ServerInstallSheet::start(Action action) {
  // Checked here as well as through the disabled buttons, because the removal question calls
  // start() from a box of its own.
  if (running_ || !hooks_.serverFiles || !hooks_.serverFiles()) return;
  running_ = true;
  problem_.reset();
  done_.reset();
  log_.clear();
  logView_->clear();
  // A key confirmed earlier in this sheet is used again for the same host, so a second attempt or
  // a removal goes straight to the steps. A change of host has already cleared it in refresh().
  if (keys_ && keysConfirmed_)
    runSteps(action);
  else
    readHostKey(action);
  refresh();
}

void ServerInstallSheet::readHostKey(Action action) {
  // The worker gets copies of the runner, the target and the time limit, and so touches no widget
  // from its own thread.
  const ServerInstallRunner runner(hooks_.toolsFolder);
  const ServerInstall::Target t = target();
  const int timeout = hooks_.hostKeyTimeoutMs;
  Async::run(
      this, [runner, t, timeout] { return runner.hostKeys(t, timeout); },
      [this, action, host = t.host](const std::optional<ServerInstallRunner::HostKeys>& keys) {
        if (!keys) {
          problem_ = QStringLiteral("Le serveur « ") + host +
                     QStringLiteral(
                         " » ne donne pas sa clé SSH (il ne répond pas, ou ssh n'y tourne pas). Vérifie "
                         "l'adresse. Rien n'a été envoyé.");
          // No key means no run: end() frees the form and the close button again.
          end();
          return;
        }
        keys_ = keys;
        keysHost_ = host;
        keysConfirmed_ = false;
        // Keeps the requested action for confirmHostKey(). running_ is still set, so the host
        // can't be edited between reading its key and confirming it.
        waiting_ = action;
        keyText_->setText(QStringLiteral("Clé SSH du serveur « ") + host + QStringLiteral(" » :\n") +
                          keys->fingerprints.join(u'\n') +
                          QStringLiteral("\nCompare-la avec celle que donne ton hébergeur. Le mot de passe ne part "
                                         "qu'une fois la clé reconnue."));
        refresh();
        // Comes after refresh(), which has just made the key's box visible.
        confirmKey_->setFocus();
      });
}

void ServerInstallSheet::confirmHostKey() {
  // A second click finds waiting_ empty and does nothing, so one confirmation starts one run.
  if (!keys_ || !waiting_) return;
  keysConfirmed_ = true;
  // Copied out first, because the reset on the next line destroys the stored value.
  const Action action = *waiting_;
  waiting_.reset();
  runSteps(action);
  refresh();
}

void ServerInstallSheet::refuseHostKey() {
  // Forgetting the key makes the next attempt read it and ask again.
  keys_.reset();
  keysConfirmed_ = false;
  waiting_.reset();
  problem_ = QStringLiteral("Installation annulée : la clé du serveur n'est pas reconnue. Rien n'a été envoyé.");
  end();
}

// Expects running_ to be set and the key to be confirmed. All that the worker needs is copied into
// locals before it starts, so later changes to the sheet don't reach a run in progress.
void ServerInstallSheet::runSteps(Action action) {
  const std::optional<QStringList> files = hooks_.serverFiles();
  if (!files || files->isEmpty() || !keys_) {
    // The files were there in start() but are asked for again and may have gone since; without
    // end() the sheet would stay locked.
    end();
    return;
  }
  const ServerInstall::Target t = target();
  const QList<ServerInstall::Step> steps =
      action == Action::install ? ServerInstall::steps(t, *files) : ServerInstall::uninstallSteps(t, files->last());
  // Each run gets a new one, because a stop source that was asked to stop stays so and would end
  // the next run at once.
  shared_ = std::make_shared<Shared>();
  runTimedOut_ = false;
  const std::shared_ptr<Shared> shared = shared_;
  const ServerInstallRunner runner(hooks_.toolsFolder);
  const ServerInstallRunner::HostKeys keys = *keys_;
  // A copy, so clearing the field later takes nothing away from the steps.
  const QString password = password_->text();
  const int stepTimeout = hooks_.stepTimeoutMs;
  logTimer_->start();
  // Limits the run as a whole, while stepTimeout limits each step within it.
  runTimer_->start(hooks_.runTimeoutMs);
  Async::run(
      this,
      [runner, steps, keys, password, shared, stepTimeout] {
        return runner.run(
            steps, keys, password,
            [shared](const QString& text) {
              const QMutexLocker hold(&shared->lock);
              // Runs on the worker thread, hence the lock and no call to a widget; showLog() picks
              // the text up at its next tick, 200 ms apart.
              shared->output += text;
            },
            shared->stop.get_token(), stepTimeout);
      },
      [this, action](const ServerInstallRunner::Outcome& outcome) { finish(action, outcome); });
}

void ServerInstallSheet::showLog() {
  if (!shared_) return;
  QString output;
  {
    // Held only for the copy, so the worker never waits while the log is being drawn.
    const QMutexLocker hold(&shared_->lock);
    output = shared_->output;
  }
  // Without new text the view is left alone, which lets the user scroll back between two outputs.
  if (output == log_) return;
  log_ = output;
  logView_->setPlainText(log_);
  logView_->moveCursor(QTextCursor::End);
  // The log view is hidden while empty, so the first output has to make it appear.
  refresh();
}

void ServerInstallSheet::finish(Action action, const ServerInstallRunner::Outcome& outcome) {
  logTimer_->stop();
  runTimer_->stop();
  // From here the stop button has no run to reach; the worker's own reference keeps the struct
  // alive if it still needs it.
  shared_.reset();
  // The outcome's text replaces the last polled copy, which may miss what came after the final
  // tick.
  log_ = outcome.output;
  logView_->setPlainText(log_);
  logView_->moveCursor(QTextCursor::End);
  const bool runTimedOut = runTimedOut_;
  runTimedOut_ = false;
  // The order of these cases matters. The overall time limit works by asking for a stop, so it is
  // tested before `cancelled`, or the user would read that they had stopped the run. The
  // particular causes come before the general failure for the same reason.
  if (runTimedOut) {
    problem_ = QStringLiteral("L'installation a duré plus de ") + minutes(hooks_.runTimeoutMs) +
               QStringLiteral(" min : elle est arrêtée. Regarde le journal ci-dessus.");
  } else if (outcome.cancelled) {
    problem_ = QStringLiteral(
        "Arrêté. Le serveur est peut-être à moitié installé : relance l'installation, ou "
        "retire-la.");
  } else if (outcome.outputCut) {
    problem_ = QStringLiteral(
        "Le serveur a écrit plus de 4 Mo pendant une étape : elle est arrêtée. Regarde le début du journal "
        "ci-dessus.");
  } else if (outcome.timedOut) {
    problem_ = QStringLiteral("Une étape n'a pas répondu en ") + minutes(hooks_.stepTimeoutMs) +
               QStringLiteral(" min : elle est arrêtée. Regarde le journal ci-dessus.");
  } else if (!outcome.ok && outcome.failedStep >= 0 && outcome.exitCode != 0) {
    // A step ran and ended with an error code, unlike the next case, which is reported as a tool
    // that could not be started.
    problem_ = kStepFailed;
  } else if (!outcome.ok) {
    problem_ = QStringLiteral("Erreur inattendue : ssh ou scp n'a pas pu être lancé.");
  } else if (action == Action::uninstall) {
    // A removal gives no link, so it has to be settled before the output is searched for one.
    done_ = QStringLiteral("Vantel Serveur est retiré de ce serveur. Ses données sont gardées (voir le journal).");
  } else if (const std::optional<QString> link = ServerInstall::parse(outcome.output); !link) {
    problem_ = QStringLiteral("L'installation n'a pas donné d'adresse ni de code. Regarde le journal ci-dessus.");
  } else if (hooks_.connect) {
    password_->clear();  // the run is over: the password is not needed to connect
    refresh();
    const QString& line = *link;
    // The answer may come after the sheet has closed or been destroyed, so it goes through a
    // guarded pointer and carries its own copy of the link.
    hooks_.connect(line, [self = QPointer<ServerInstallSheet>(this), line](const std::optional<QString>& problem) {
      if (!self) return;
      if (problem) {
        self->problem_ = problem;
      } else {
        const std::optional<TeamInvitation::Connection> c = TeamInvitation::parseConnection(line);
        // QUrl gives -1 when the address names no port, and the message then shows 8791; an
        // address ending in :8792 shows 8792.
        const int port = c ? c->server.port() : -1;
        self->done_ = PlatformWords::apply(
                          QStringLiteral("Vantel Serveur est installé et ce Mac est connecté. Port utilisé : ")) +
                      QString::number(port > 0 ? port : 8791) +
                      QStringLiteral(". Ouvre-le (TCP) dans le pare-feu de ton hébergeur si ce n'est pas déjà fait.");
      }
      // On this path end() waits for the connection's answer, which keeps the sheet locked until
      // then; the return below skips the immediate one.
      self->end();
    });
    return;
  }
  end();
}

// Runs in this sheet finish here, whether they succeeded, failed or were refused at the key. It
// unlocks the form and empties the password, so a new attempt with a password needs it typed
// again, while the messages and the log stay for the user to read.
void ServerInstallSheet::end() {
  running_ = false;
  waiting_.reset();
  password_->clear();
  refresh();
}

void ServerInstallSheet::askRemoval() {
  if (running_) return;
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Retirer Vantel Serveur de ce serveur ?"),
                              QStringLiteral("Retirer Vantel Serveur de ce serveur ?"), QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("removeServerQuestion"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setInformativeText(PlatformWords::apply(QStringLiteral(
      "Son service, son utilisateur, son programme et sa propre règle de pare-feu sont retirés. Ses données sont "
      "gardées dans un dossier daté sur le serveur. Rien d'autre n'est touché. Les Mac de l'équipe ne pourront plus "
      "se mettre à jour.")));
  QPushButton* removeButton = box->addButton(QStringLiteral("Retirer"), QMessageBox::DestructiveRole);
  box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  box->setDefaultButton(qobject_cast<QPushButton*>(box->buttons().last()));
  // The removal takes the same way as an installation, including the question about the key if
  // none is confirmed for this host.
  connect(removeButton, &QPushButton::clicked, this, [this] { start(Action::uninstall); });
  // Returns at once; the box deletes itself when it is closed.
  box->open();
}
