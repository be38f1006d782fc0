// The connected team page of TeamSettings: hosting notices, the sync's status, the share's progress, inviting,
// the team's computers, the shared disks and the ways to stop.
#include "app/screens/team/team_settings.h"

#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "app/screens/team/team_form.h"
#include "app/screens/team/team_progress_view.h"
#include "app/screens/team/team_small_views.h"
#include "app/screens/team/team_stop_section.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "common/french_dates.h"
#include "common/platform_words.h"
#include "platform/file_manager.h"
#include "core/team/team_invitation.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The switch has no default, so the compiler can warn when a role is added without its words. A
// value outside the three falls through to the empty string. The same words serve the rows and the
// entries of the role menu.
QString roleLabel(TeamRole role) {
  switch (role) {
    case TeamRole::admin: return QStringLiteral("Administrateur");
    case TeamRole::membre: return QStringLiteral("Membre");
    case TeamRole::lecture: return QStringLiteral("Lecture seule");
  }
  return {};
}

// Fills a symbol-and-words line in place, so a refresh changes it without making widgets. The
// symbol is looked up by its object name "symbol" among the descendants of the text's parent. The
// text must therefore already have a parent; without such a label only the words, their colour and
// the property change.
void setStatus(QLabel* text, const QString& icon, const QString& words, const QColor& colour) {
  text->setText(words);
  Theme::setColour(text, colour);
  text->setProperty("symbol", icon);
  if (auto* symbol = text->parentWidget()->findChild<QLabel*>(QStringLiteral("symbol")))
    symbol->setPixmap(Icons::pixmap(icon, 16, colour, text->devicePixelRatioF()));
}

// The status line's symbol and colour for each state of the sync.
struct StatusLook {
  // Stays empty for a kind the switch in statusLook does not name.
  QString icon;
  // Orange is the starting colour: idle turns it green and syncing takes the text colour, while
  // offline, removed, both pauses and failed keep it. A new kind is orange until its case says
  // otherwise.
  QColor colour = Theme::orange();
};

// Gives the look alone; the words for the same kind come from TeamSettings::statusText. The two
// switches have to be extended together when a kind is added, or the line shows a symbol without
// words or the reverse.
StatusLook statusLook(TeamController::Status::Kind kind) {
  StatusLook look;
  switch (kind) {
    case TeamController::Status::Kind::idle:
      look.icon = "checkmark.circle"_sym;
      look.colour = Theme::green();
      break;
    case TeamController::Status::Kind::syncing:
      look.icon = "arrow.triangle.2.circlepath"_sym;
      look.colour = Theme::text();
      break;
    case TeamController::Status::Kind::offline: look.icon = "wifi.slash"_sym; break;
    case TeamController::Status::Kind::removed: look.icon = "xmark.octagon"_sym; break;
    case TeamController::Status::Kind::paused:
    case TeamController::Status::Kind::userPaused: look.icon = "pause.circle"_sym; break;
    case TeamController::Status::Kind::failed: look.icon = "exclamationmark.triangle"_sym; break;
  }
  return look;
}

}  // namespace

// Both times are passed in, so the result depends on no hidden clock, though it does depend on the
// computer's time zone from one day on. Each division drops the remainder: 90 seconds give "il y a
// 1 minute", 7199 seconds "il y a 1 heure".
QString TeamSettings::relativeDate(const QDateTime& when, const QDateTime& now) {
  // A date in the future, as when two clocks disagree, gives a negative span. It is raised to 0
  // and reads "à l'instant" instead of a negative count.
  const qint64 s = std::max<qint64>(0, when.secsTo(now));
  // French keeps the singular below two, so the plural starts at n = 2 and not at "other than 1".
  auto plural = [](qint64 n, const QString& one, const QString& many) {
    return QStringLiteral("il y a ") + QString::number(n) + u' ' + (n >= 2 ? many : one);
  };
  if (s < 60) return QStringLiteral("à l'instant");
  if (s < 3600) return plural(s / 60, QStringLiteral("minute"), QStringLiteral("minutes"));
  if (s < 86400) return plural(s / 3600, QStringLiteral("heure"), QStringLiteral("heures"));
  // Days of this computer's calendar on both sides: a UTC date against a local one is a day off near midnight.
  const qint64 days = when.toLocalTime().date().daysTo(now.toLocalTime().date());
  // At least 24 hours have passed here, but the words follow midnights, not hours. Monday 00:30 to
  // Tuesday 23:30 is 47 hours and one date apart, so "hier"; Monday 20:00 to Wednesday 02:00 is 30
  // hours and two dates apart, so "il y a 2 jours".
  if (days <= 1) return QStringLiteral("hier");
  if (days < 7) return plural(days, QStringLiteral("jour"), QStringLiteral("jours"));
  // Covers 7 to 30 days: 10 days give 10 / 7 = 1, "il y a 1 semaine", and 30 days give "il y a 4
  // semaines".
  if (days < 31) return plural(days / 7, QStringLiteral("semaine"), QStringLiteral("semaines"));
  // A month counts as 30 days, so 31 days give 1 and 364 days give 12. "mois" is the same in both
  // numbers, which is why plural is not used.
  if (days < 365) return QStringLiteral("il y a ") + QString::number(days / 30) + QStringLiteral(" mois");
  return plural(days / 365, QStringLiteral("an"), QStringLiteral("ans"));
}

// Builds the sentence from the controller's present state and keeps nothing. The "il y a" part is
// worked out at the time of the call, so a line on screen ages only when a refresh asks again.
// Without a configuration the host is empty and the date is left out.
QString TeamSettings::statusText(const TeamController& team) {
  const std::optional<TeamController::Config>& config = team.config();
  const QString host = config ? config->server.host() : QString();
  const std::optional<QDateTime> last = config ? config->lastSync : std::nullopt;
  const TeamController::Status& status = team.status();
  switch (status.kind) {
    case TeamController::Status::Kind::idle:
      return QStringLiteral("Connecté à ") + host +
             (last ? QStringLiteral(" · mis à jour ") + relativeDate(*last, QDateTime::currentDateTime()) : QString());
    case TeamController::Status::Kind::syncing: return QStringLiteral("Mise à jour de l'annuaire… (") + host + u')';
    case TeamController::Status::Kind::offline:
      return QStringLiteral("Annuaire hors ligne") +
             (last ? QStringLiteral(" · dernières infos de ") + FrenchDates::time(*last) : QString()) +
             PlatformWords::apply(
                 QStringLiteral(". Les changements attendent dans ce Mac et partiront au retour du réseau."));
    case TeamController::Status::Kind::removed:
      return PlatformWords::apply(
          QStringLiteral("Ce Mac a été retiré de l'équipe. Quitte l'équipe, puis demande une nouvelle invitation."));
    case TeamController::Status::Kind::paused:
      return QStringLiteral("En pause pendant l'événement : rien n'est envoyé ni reçu.");
    case TeamController::Status::Kind::userPaused:
      return QStringLiteral("En pause : rien n'est envoyé ni reçu. Tout reprend en cliquant sur « Reprendre ».");
    // The one kind whose words come from the controller itself, shown as they are.
    case TeamController::Status::Kind::failed: return status.text;
  }
  return {};
}

// Builds the fixed parts of the page and returns it without filling it: each section adds a
// function to connectedRefresh_, and refreshConnected runs them. The rows made there take
// connected_ as their parent, so connected_ has to be set before that first refresh.
QWidget* TeamSettings::makeConnected() {
  // The functions from an earlier page hold plain pointers to that page's labels and buttons. They
  // must go before the new sections add theirs, or the next refresh would write to the old
  // widgets.
  connectedRefresh_.clear();
  // The digests and the shown invitation describe what the old page displayed. If they were kept,
  // unchanged data would match them and the new page's empty slots would never be filled.
  computersDigest_.clear();
  progressDigest_.clear();
  shownInvitation_.reset();
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("teamConnected"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // The order of the calls is the order on the page. The first two notices exclude each other: the
  // first shows when the directory runs or has a problem, the second needs neither.
  addHostingNotice(column, page);
  addStoppedNotice(column, page);
  addStatus(column, page);
  addComputers(column, page);
  addSharedDisks(column, page);
  column->addWidget(new TeamStopSection(team_, page));
  return page;
}

// While the team's directory runs on this computer, or fails to.
void TeamSettings::addHostingNotice(QVBoxLayout* column, QWidget* page) {
  SettingsGroup* hostingGroup = nullptr;
  QVBoxLayout* hosting = TeamForm::section(column, page, std::nullopt, &hostingGroup);
  hostingGroup->setObjectName(QStringLiteral("hostingNotice"));
  QWidget* hostingRow = nullptr;
  QLabel* hostingText = teamSymbolLine(QString(), QString(), Theme::text(), page, &hostingRow);
  hostingText->setObjectName(QStringLiteral("hostingText"));
  hosting->addWidget(hostingRow);
  // A problem takes precedence over the running text when both hold. With neither, the text is
  // still set, but the group around it is hidden.
  connectedRefresh_.append([this, hostingGroup, hostingText] {
    TeamHomeHost& home = team_.home();
    hostingGroup->setVisible(home.running() || home.problem().has_value());
    if (home.problem())
      setStatus(hostingText, "exclamationmark.triangle"_sym, *home.problem(), Theme::orange());
    else
      setStatus(hostingText, "server.rack"_sym,
                PlatformWords::apply(
                    QStringLiteral("L'annuaire de l'équipe est sur ce Mac. Garde-le allumé et relié au réseau.")),
                Theme::text());
  });
}

// The directory this computer hosted was stopped, its data still here.
void TeamSettings::addStoppedNotice(QVBoxLayout* column, QWidget* page) {
  SettingsGroup* stoppedGroup = nullptr;
  QVBoxLayout* stopped = TeamForm::section(column, page, std::nullopt, &stoppedGroup);
  stoppedGroup->setObjectName(QStringLiteral("stoppedNotice"));
  auto* stoppedRow = new QHBoxLayout;
  stoppedRow->addWidget(Theme::label(PlatformWords::apply(
                                         QStringLiteral("L'annuaire de l'équipe a été arrêté sur ce Mac.")),
                                     {.size = 13, .colour = Theme::secondary(), .wrap = true}, page),
                        1);
  QPushButton* restart = TeamForm::button(QStringLiteral("Relancer"), page);
  restart->setObjectName(QStringLiteral("restartHome"));
  stoppedRow->addWidget(restart);
  stopped->addLayout(stoppedRow);
  // The host's address is taken into the task in place of this page, so the restart itself does
  // not touch the page's widgets.
  connect(restart, &QPushButton::clicked, this, [this] {
    TeamHomeHost* home = &team_.home();
    run([home](const Result& done) { home->restart(done); });
  });
  // Shows the notice from the last known answer, homeFolderExists_, and then asks again in the
  // background. The notice can therefore appear one redraw after the directory stops, since the
  // first refresh may still hold the older answer.
  connectedRefresh_.append([this, stoppedGroup] {
    TeamHomeHost& home = team_.home();
    const bool candidate = !home.running() && !home.problem();
    stoppedGroup->setVisible(candidate && homeFolderExists_);
    // While the directory runs or reports a problem the notice is hidden whatever the folder says,
    // so the disk is not asked.
    if (!candidate) return;
    // Whether the data folder is there is asked off the main thread.
    const QString data = QDir(services_.appFolder.isEmpty() ? AppPaths::appSupport() : services_.appFolder)
                             .filePath(TeamHomeHost::folder());
    Async::run(
        this, [data] { return QDir(data).exists(); },
        [this](bool exists) {
          // This test ends the cycle of refresh, check and redraw. A changed answer asks for one
          // redraw, whose own check finds the same value and stops here; without it each answer
          // would start another refresh.
          if (exists == homeFolderExists_) return;
          homeFolderExists_ = exists;
          redraw_.request();
        });
  });
}

// The sync's status, the share's progress, inviting and pausing.
void TeamSettings::addStatus(QVBoxLayout* column, QWidget* page) {
  QVBoxLayout* status = TeamForm::section(column, page, std::nullopt);
  QWidget* statusRow = nullptr;
  QLabel* statusLine = teamSymbolLine(QString(), QString(), Theme::text(), page, &statusRow);
  statusLine->setObjectName(QStringLiteral("teamStatus"));
  status->addWidget(statusRow);
  // An empty layout that holds the progress view's place between the status line and the buttons.
  // rebuildProgress fills and empties it, so nothing else may be added to it.
  progressSlot_ = new QVBoxLayout;
  status->addLayout(progressSlot_);
  // On one line while they fit, else on two: the window at its smallest keeps the page its width.
  auto* actions = new FlowRow(8);
  QPushButton* invite = TeamForm::button(QStringLiteral("Inviter un ordinateur"), page);
  invite->setObjectName(QStringLiteral("invite"));
  auto* readOnly = new QCheckBox(QStringLiteral("Lecture seule"), page);
  readOnly->setObjectName(QStringLiteral("inviteReadOnly"));
  HelpBubble::attach(readOnly, QStringLiteral("equipe.lectureSeule"),
                     QStringLiteral("L'ordinateur invité voit les disques de l'équipe, mais n'envoie rien (un client, "
                                    "un stagiaire)."));
  actions->addWidget(invite);
  actions->addWidget(readOnly);
  QPushButton* resume = TeamForm::button(QStringLiteral("Reprendre"), page);
  resume->setObjectName(QStringLiteral("resume"));
  resume->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 5px "
                                       "14px; }")
                            .arg(Theme::css(Theme::accent()), Theme::css(Theme::bg())));
  QPushButton* syncNow = TeamForm::button(QStringLiteral("Mettre à jour maintenant"), page);
  syncNow->setObjectName(QStringLiteral("syncNow"));
  actions->addWidget(resume);
  actions->addWidget(syncNow);
  status->addLayout(actions);
  // The same kind of slot for the invitation panel, owned by rebuildInvitation.
  invitationSlot_ = new QVBoxLayout;
  status->addLayout(invitationSlot_);
  // The choice is read at the click and copied into the task, so toggling the box while the
  // invitation is being made does not change it.
  connect(invite, &QPushButton::clicked, this, [this] {
    TeamController* team = &team_;
    const bool readOnly = state_.inviteReadOnly;
    run([team, readOnly](const Result& done) { team->invite(readOnly, done); });
  });
  // The choice lives in state_ and not in the box, so it outlasts the page: after makeConnected
  // the refresh puts it back into the new box.
  connect(readOnly, &QCheckBox::toggled, this, [this](bool on) { state_.inviteReadOnly = on; });
  connect(resume, &QPushButton::clicked, this, [this] {
    team_.setPaused(false);
    redraw_.request();
  });
  connect(syncNow, &QPushButton::clicked, this, [this] { team_.sync(); });
  // Brings the whole section in line with the controller. The two rebuild calls at the end compare
  // before they touch widgets, so running this often is cheap when nothing has changed.
  connectedRefresh_.append([this, statusLine, invite, readOnly, resume, syncNow] {
    const TeamController::Status s = team_.status();
    const StatusLook look = statusLook(s.kind);
    setStatus(statusLine, look.icon, statusText(team_), look.colour);
    const bool admin = team_.isAdmin();
    invite->setVisible(admin);
    invite->setEnabled(!team_.busy());
    readOnly->setVisible(admin);
    // When this changes the box it also emits toggled, whose handler writes the same value back to
    // state_. Nothing further follows, so there is no loop.
    readOnly->setChecked(state_.inviteReadOnly);
    const bool paused = team_.isPaused();
    // "Reprendre" and "Mettre à jour maintenant" take turns: exactly one of them is shown,
    // according to isPaused.
    resume->setVisible(paused);
    syncNow->setVisible(!paused);
    syncNow->setEnabled(s.kind != TeamController::Status::Kind::syncing);
    rebuildProgress();
    rebuildInvitation();
  });
}

void TeamSettings::addComputers(QVBoxLayout* column, QWidget* page) {
  SettingsGroup* computersGroup = nullptr;
  QVBoxLayout* computers = TeamForm::section(column, page, QStringLiteral("Ordinateurs de l'équipe"), &computersGroup);
  computersGroup->setObjectName(QStringLiteral("teamComputers"));
  // The list has its own layout, apart from the rescue button below it, so rebuildComputers can
  // clear it whole without removing that button.
  computersRows_ = new QVBoxLayout;
  computersRows_->setSpacing(8);
  computers->addLayout(computersRows_);
  auto* rescueRow = new QHBoxLayout;
  QPushButton* rescue = TeamForm::button(QStringLiteral("Feuille de secours…"), page);
  rescue->setObjectName(QStringLiteral("rescueSheet"));
  HelpBubble::attach(rescue, QStringLiteral("equipe.feuilleDeSecours"),
                     PlatformWords::apply(QStringLiteral(
                         "À imprimer et ranger : elle fait entrer un Mac neuf dans l'équipe si tous les Mac sont "
                         "perdus.")));
  rescueRow->addWidget(rescue);
  rescueRow->addStretch(1);
  computers->addLayout(rescueRow);
  connect(rescue, &QPushButton::clicked, this, [this] {
    if (!services_.rescue) return;
    // The task may start after the page is gone, so it holds a guarded pointer that turns null
    // with the page. In that case done is still called, with no error, because the run is finished
    // only by that call.
    QPointer<TeamSettings> self(this);
    const auto save = services_.rescue;
    run([self, save](const Result& done) {
      if (!self) return done(nullptr);
      // The service answers with an optional text, while run expects an exception pointer. A
      // problem is wrapped as ShownText, and no problem becomes nullptr, which means success.
      save(self, [done](const std::optional<QString>& problem) {
        done(problem ? std::make_exception_ptr(ShownText(*problem)) : nullptr);
      });
    });
  });
  connectedRefresh_.append([this, rescue] {
    rescue->setVisible(team_.isAdmin());
    rescue->setEnabled(!team_.busy() && bool(services_.rescue));
    rebuildComputers();
  });
}

// The section comes from a factory in the services, which receives the page to use as parent and
// may return null; then nothing is added. With no factory, an empty named widget takes the place.
void TeamSettings::addSharedDisks(QVBoxLayout* column, QWidget* page) {
  if (services_.diskShare) {
    if (QWidget* share = services_.diskShare(page)) column->addWidget(share);
  } else {
    auto* slot = new QWidget(page);
    slot->setObjectName(QStringLiteral("teamDiskShareSlot"));
    column->addWidget(slot);
  }
}

// Runs the functions in the order the sections added them. None of them may add to or clear
// connectedRefresh_, since that would invalidate the loop over it.
void TeamSettings::refreshConnected() {
  for (const std::function<void()>& f : connectedRefresh_) f();
}

// Replaces the progress view only when something it shows has changed. The digest is a text of the
// counts and names: 10 files with 4 sent, 10 thumbnails with 7 sent, and a computer a1 named
// Studio holding 3 and 2 give "10/4/10/7|a1=3/2/Studio".
void TeamSettings::rebuildProgress() {
  const std::optional<TeamShareProgress> progress = team_.progress();
  const QHash<QString, QString> names = team_.names();
  QString digest;
  if (progress) {
    digest = QStringLiteral("%1/%2/%3/%4")
                 .arg(progress->files)
                 .arg(progress->filesSent)
                 .arg(progress->thumbs)
                 .arg(progress->thumbsSent);
    QStringList ids = progress->received.keys();
    // Sorted so that the same counts give the same text whatever order the keys come in; otherwise
    // the view could be rebuilt for nothing.
    ids.sort();
    for (const QString& id : ids)
      digest += u'|' + id + u'=' + QString::number(progress->received.value(id)) + u'/' +
                QString::number(progress->receivedThumbs.value(id)) + u'/' + names.value(id);
  }
  // No progress gives an empty digest, whereas any progress gives at least "0/0/0/0". The second
  // test also checks that a view is in the slot exactly when there is progress to show.
  if (digest == progressDigest_ && (progress.has_value() == (progressSlot_->count() > 0))) return;
  progressDigest_ = digest;
  // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
  // here. The widget goes first, while the item can still name it.
  while (QLayoutItem* item = progressSlot_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (progress) progressSlot_->addWidget(new TeamProgressView(*progress, names, connected_));
}

// Compares the code and link with those on screen and leaves the panel alone when they match, so a
// refresh does not disturb a selection in the code. A new invitation replaces the panel and a
// missing one removes it.
void TeamSettings::rebuildInvitation() {
  const std::optional<TeamController::Invitation> invitation = team_.invitation();
  const std::optional<std::pair<QString, QString>> pair =
      invitation ? std::optional(std::pair(invitation->code, invitation->link)) : std::nullopt;
  if (pair == shownInvitation_) return;
  shownInvitation_ = pair;
  while (QLayoutItem* item = invitationSlot_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!pair) return;
  // Plain references, not a structured binding: clang 14 cannot capture a binding in a lambda.
  const QString& code = pair->first;
  const QString& link = pair->second;
  auto* panel = new QWidget(connected_);
  panel->setObjectName(QStringLiteral("invitationPanel"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(16);
  // When no image can be made, the panel is shown without the QR code; the code and the link still
  // work by themselves.
  if (const std::optional<QImage> image = TeamQr::image(link)) {
    auto* qr = new QLabel(panel);
    qr->setObjectName(QStringLiteral("invitationQr"));
    qr->setFixedSize(132, 132);
    // Fast scaling repeats pixels without blending them, which keeps the edges of the QR squares
    // sharp for a camera.
    qr->setPixmap(QPixmap::fromImage(*image).scaled(132, 132, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    qr->setAccessibleName(QStringLiteral("QR code de l'invitation"));
    row->addWidget(qr, 0, Qt::AlignTop);
  }
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  QFont mono(QStringLiteral("monospace"));
  // The hint lets Qt choose another fixed-width font where no family is called "monospace".
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(28);
  mono.setWeight(QFont::DemiBold);
  auto* codeLabel = new QLabel(code, panel);
  codeLabel->setObjectName(QStringLiteral("invitationCode"));
  // Plain text keeps Qt from reading the code as rich text if it held markup characters.
  codeLabel->setTextFormat(Qt::PlainText);
  codeLabel->setFont(mono);
  codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(codeLabel);
  // What a computer joining through the network compares with the fingerprint it is shown.
  if (team_.config() && team_.config()->pin) {
    QLabel* pinLabel =
        Theme::label(QStringLiteral("Empreinte du serveur : ") + TeamInvitation::pinText(*team_.config()->pin),
                     {.size = 11, .colour = Theme::secondary(), .wrap = true, .plain = true}, panel);
    pinLabel->setObjectName(QStringLiteral("invitationPin"));
    pinLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(pinLabel);
  }
  column->addWidget(Theme::label(
      PlatformWords::apply(QStringLiteral(
          "Envoie-la au nouveau Mac (AirDrop, Messages, Mail) : un clic l'ouvre dans Vantel. Sur le même réseau, il "
          "suffit de taper le code dans Réglages › Bibliothèque partagée › Rejoindre. Valable 24 h, une seule fois.")),
      {.size = 11, .colour = Theme::secondary(), .wrap = true}, panel));
  auto* buttons = new QHBoxLayout;
  const QUrl url(link, QUrl::StrictMode);
  // A text without a scheme can still parse as a valid relative address, so the scheme is tested
  // too. When the link fails this test, only "Envoyer…" is left out; copying stays possible.
  if (url.isValid() && !url.scheme().isEmpty()) {
    QPushButton* send = TeamForm::button(QStringLiteral("Envoyer…"), panel);
    send->setObjectName(QStringLiteral("sendInvitation"));
    // The platform's share here is the mail program, the link in the body.
    connect(send, &QPushButton::clicked, this, [link] {
      QUrl mail(QStringLiteral("mailto:"));
      QUrlQuery query;
      query.addQueryItem(QStringLiteral("body"),
                         QStringLiteral("Invitation dans l'équipe Vantel (valable 24 h)\n") + link);
      mail.setQuery(query);
      // No mail program on this desktop: said, with the link to copy.
      FileManager::openLink(mail);
    });
    buttons->addWidget(send);
  }
  QPushButton* copy = TeamForm::button(QStringLiteral("Copier l'invitation"), panel);
  copy->setObjectName(QStringLiteral("copyInvitation"));
  // link is a reference into the local pair, but the capture by value copies the string, so the
  // button works after this method has returned.
  connect(copy, &QPushButton::clicked, this, [link] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link);
  });
  buttons->addWidget(copy);
  QPushButton* close = TeamForm::button(QStringLiteral("Fermer"), panel);
  close->setObjectName(QStringLiteral("closeInvitation"));
  // Clears the invitation in the controller and leaves the panel to rebuildInvitation, which
  // removes it when it finds none. Hiding the panel here would leave shownInvitation_ out of step.
  connect(close, &QPushButton::clicked, this, [this] { team_.setInvitation(std::nullopt); });
  buttons->addWidget(close);
  buttons->addStretch(1);
  column->addLayout(buttons);
  row->addLayout(column, 1);
  invitationSlot_->addWidget(panel);
}

// Makes every row again when anything a row depends on has changed, and otherwise returns early so
// that focus and open menus are left alone.
void TeamSettings::rebuildComputers() {
  const QList<TeamClient::Computer> computers = team_.computers();
  const std::optional<TeamController::Config>& config = team_.config();
  const QString me = config ? config->computer : QString();
  const bool admin = team_.isAdmin();
  // This computer's id and the admin right are part of the digest because they decide the "ce Mac"
  // mark and the buttons. For an admin on a1 it starts with "a1|A", then adds id, role and shown
  // name for each computer; a rename alone is thus enough to rebuild.
  QString digest = me + (admin ? QStringLiteral("|A") : QStringLiteral("|-"));
  for (const TeamClient::Computer& c : computers)
    digest += u'|' + c.id + u'=' + QString::number(int(c.role)) + u'=' + team_.displayName(c.id);
  if (digest == computersDigest_) return;
  computersDigest_ = digest;
  // The rows are made again: the keyboard goes back to its computer's button (named with the computer).
  const KeyboardFocus::Rebuild keep(computersRows_->parentWidget());
  // The focus keeper above is a named object made before the old rows go, and it lives until the
  // method returns. It therefore spans both the removal and the making of the new rows.
  while (QLayoutItem* item = computersRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const TeamClient::Computer& c : computers) {
    auto* row = new QWidget(connected_);
    row->setObjectName(QStringLiteral("computer"));
    row->setProperty("computerId", c.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(0);
    QLabel* name = Theme::label(team_.displayName(c.id), {.size = 13, .plain = true}, row);
    name->setObjectName(QStringLiteral("computerName"));
    first->addWidget(name);
    QLabel* mine = Theme::label(c.id == me ? PlatformWords::apply(QStringLiteral(" · ce Mac")) : QString(),
                                {.size = 13, .colour = Theme::secondary()}, row);
    mine->setObjectName(QStringLiteral("thisComputer"));
    first->addWidget(mine);
    first->addStretch(1);
    column->addLayout(first);
    QLabel* role = Theme::label(roleLabel(c.role), {.size = 11, .colour = Theme::secondary()}, row);
    role->setObjectName(QStringLiteral("computerRole"));
    column->addWidget(role);
    h->addLayout(column, 1);
    if (admin) {
      auto* menuButton = new QToolButton(row);
      menuButton->setObjectName(QStringLiteral("roleMenu"));
      menuButton->setText(QStringLiteral("Rôle"));
      // Every row has the same buttons: heard with the computer they act on.
      menuButton->setAccessibleName(QStringLiteral("Rôle de ") + name->text());
      menuButton->setPopupMode(QToolButton::InstantPopup);
      auto* menu = new QMenu(menuButton);
      for (TeamRole r : {TeamRole::admin, TeamRole::membre, TeamRole::lecture}) {
        QAction* a = menu->addAction(roleLabel(r));
        // The role the computer already has stays in the menu but cannot be chosen, which also
        // shows which one is current.
        a->setEnabled(r != c.role);
        // c refers into the local list, which ends with this method, so the action takes its own
        // copy of the id.
        const QString id = c.id;
        connect(a, &QAction::triggered, this, [this, id, r] {
          TeamController* team = &team_;
          run([team, id, r](const Result& done) { team->setRole(id, r, done); });
        });
      }
      menuButton->setMenu(menu);
      h->addWidget(menuButton);
      // The row of this computer gets the role menu but no "Retirer…" button.
      if (c.id != me) {
        QPushButton* remove = TeamForm::button(QStringLiteral("Retirer…"), row);
        remove->setObjectName(QStringLiteral("removeComputer"));
        remove->setAccessibleName(QStringLiteral("Retirer ") + name->text() + QStringLiteral("…"));
        const QString id = c.id;
        connect(remove, &QPushButton::clicked, this, [this, id] { askRemove(id); });
        h->addWidget(remove);
      }
    }
    computersRows_->addWidget(row);
  }
}

// Asks first and removes from the answer's handler. While one question is open another call
// returns at once, so the id in state_.confirmRemove belongs to the dialog on screen. A computer
// whose name is not known is called "cet ordinateur".
void TeamSettings::askRemove(const QString& id) {
  if (confirmRemove_) return;
  state_.confirmRemove = id;
  const QHash<QString, QString> names = team_.names();
  const QString name = names.contains(id) ? names.value(id) : QStringLiteral("cet ordinateur");
  confirmRemove_ = new QMessageBox(
      QMessageBox::Warning, QStringLiteral("Retirer « ") + name + QStringLiteral(" » ?"),
      QStringLiteral(
          "Sa clé ne marchera plus : il ne recevra plus rien de l'équipe. Rien n'est effacé sur ses disques."),
      QMessageBox::NoButton, this);
  confirmRemove_->setObjectName(QStringLiteral("removeConfirmation"));
  confirmRemove_->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* yes = confirmRemove_->addButton(QStringLiteral("Retirer"), QMessageBox::DestructiveRole);
  QPushButton* no = confirmRemove_->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  // Return then cancels, so removing takes a deliberate choice of the other button.
  confirmRemove_->setDefaultButton(no);
  // Runs however the dialog closes, and anything but a click on "Retirer" counts as no.
  connect(confirmRemove_, &QMessageBox::finished, this, [this, yes] {
    const bool go = confirmRemove_ && confirmRemove_->clickedButton() == yes;
    // The id is copied before the state is cleared, and both the state and the pointer are reset
    // before any return. Otherwise a cancelled question would block the next one at the guard in
    // askRemove.
    const std::optional<QString> id = state_.confirmRemove;
    state_.confirmRemove.reset();
    confirmRemove_ = nullptr;
    if (!go || !id) return;
    TeamController* team = &team_;
    const QString& which = *id;
    run([team, which](const Result& done) { team->remove(which, done); });
  });
  // open shows the dialog and returns at once, unlike exec, so the answer comes through the
  // handler above, which has to be connected first.
  confirmRemove_->open();
}
