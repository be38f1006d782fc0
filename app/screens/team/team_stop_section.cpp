/*
 * Lays out the rows that pause sharing, stop the hosted directory or leave the team, and keeps
 * them in step with the controller. Pausing goes straight to the controller, while the two red
 * buttons pass their action to ask(), which runs it only after the dialog has finished on the
 * confirming button. What the rows show is worked out in refresh() alone. It runs once the widgets
 * exist, after a click on pause, and whenever the controller or its home host signals a change.
 */
#include "app/screens/team/team_stop_section.h"

#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "common/platform_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Text on the left takes the spare width (stretch 1) and the button keeps its own. The button
// comes in without a parent and is given to the row, which then owns it.
QWidget* stopRow(const QString& title, const QString& line, QPushButton* button, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(12, 8, 12, 8);
  h->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(Theme::label(title, {.size = 13, .weight = QFont::DemiBold}));
  column->addWidget(Theme::label(line, {.size = 11, .colour = Theme::secondary(), .wrap = true}));
  h->addLayout(column, 1);
  button->setParent(row);
  // In a dialog, an auto-default button can be pressed by Return; turning that off means these
  // actions need a deliberate press.
  button->setAutoDefault(false);
  h->addWidget(button, 0, Qt::AlignVCenter);
  return row;
}

// The button returned has no parent, so it must be handed on to stopRow(), which gives it an
// owner.
QPushButton* destructive(const QString& text) {
  auto* b = new QPushButton(text);
  b->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Theme::css(Theme::red())));
  return b;
}

}  // namespace

TeamStopSection::TeamStopSection(TeamController& team, QWidget* parent) : QWidget(parent), team_(team) {
  setObjectName(QStringLiteral("teamStop"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* group = new SettingsGroup(QStringLiteral("Arrêter"), std::nullopt, this);
  column->addWidget(group);

  pause_ = new QPushButton;
  group->addRow(stopRow(QStringLiteral("Mettre en pause"),
                        PlatformWords::apply(QStringLiteral(
                            "Pour l'instant : ce Mac n'envoie et ne reçoit plus rien, mais reste dans l'équipe. Tout "
                            "reprend en un clic.")),
                        pause_, group));
  // The new state is the opposite of what the controller says at the click, not of what the label
  // shows. The direct refresh() updates the label without counting on a signal.
  connect(pause_, &QPushButton::clicked, this, [this] {
    team_.setPaused(!team_.isPaused());
    refresh();
  });

  stopHome_ = destructive(QStringLiteral("Arrêter l'annuaire…"));
  // The whole row is kept, not just its button, so that refresh() can hide the explanation along
  // with it.
  stopHomeRow_ = stopRow(QStringLiteral("Arrêter l'annuaire"),
                         PlatformWords::apply(QStringLiteral(
                             "L'annuaire est sur ce Mac : l'arrêter coupe la bibliothèque partagée pour tous les Mac. "
                             "Ses données restent ici.")),
                         stopHome_, group);
  group->addRow(stopHomeRow_);
  connect(stopHome_, &QPushButton::clicked, this, [this] {
    ask(PlatformWords::apply(QStringLiteral("Arrêter l'annuaire sur ce Mac ?")),
        PlatformWords::apply(QStringLiteral("Les autres Mac ne pourront plus se mettre à jour. Ses données restent sur "
                                            "ce Mac ; tu peux le relancer plus tard.")),
        QStringLiteral("Arrêter"), [this] { team_.home().disable(); });
  });

  leave_ = destructive(QStringLiteral("Quitter l'équipe…"));
  group->addRow(
      stopRow(QStringLiteral("Quitter l'équipe"),
              PlatformWords::apply(QStringLiteral(
                  "Pour de bon : ce Mac ne fait plus partie de l'équipe. Pour revenir, il faudra une nouvelle "
                  "invitation.")),
              leave_, group));
  connect(leave_, &QPushButton::clicked, this, [this] {
    ask(QStringLiteral("Quitter l'équipe ?"),
        PlatformWords::apply(
            QStringLiteral("Ce Mac n'enverra et ne recevra plus rien. Ce qu'il connaît déjà reste dans "
                           "Vantel ; rien n'est touché sur les disques.")),
        QStringLiteral("Quitter"), [this] { team_.leave(); });
  });

  QLabel* note = Theme::label(QStringLiteral("Dans tous les cas, rien n'est effacé sur les disques, et ce que Vantel "
                                             "connaît déjà reste dans la recherche."),
                              {.size = 11, .colour = Theme::secondary(), .wrap = true}, this);
  note->setContentsMargins(4, 0, 4, 0);
  column->addWidget(note);

  connect(&team_, &TeamController::statusChanged, this, &TeamStopSection::refresh);
  connect(&team_.home(), &TeamHomeHost::runningChanged, this, &TeamStopSection::refresh);
  refresh();
}

// Only starting a pause is blocked during a sync; resuming stays possible. Not paused and syncing
// gives false || false, so the button is disabled; paused gives true whatever the status kind.
void TeamStopSection::refresh() {
  const bool paused = team_.isPaused();
  pause_->setText(paused ? QStringLiteral("Reprendre") : QStringLiteral("Mettre en pause"));
  pause_->setEnabled(paused || team_.status().kind != TeamController::Status::Kind::syncing);
  stopHomeRow_->setVisible(team_.home().running());
}

void TeamStopSection::ask(const QString& title, const QString& message, const QString& button,
                          std::function<void()> confirmed) {
  // confirm_ is non-null for as long as a question is open, so a second request is dropped rather
  // than stacked.
  if (confirm_) return;
  confirm_ = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
  confirm_->setObjectName(QStringLiteral("teamStopConfirmation"));
  // The box deletes itself on closing, which is why the finished handler must reset confirm_:
  // otherwise it would dangle and block later questions.
  confirm_->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* yes = confirm_->addButton(button, QMessageBox::DestructiveRole);
  confirm_->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  confirm_->setDefaultButton(qobject_cast<QPushButton*>(confirm_->buttons().last()));
  connect(confirm_, &QMessageBox::finished, this, [this, yes, confirmed = std::move(confirmed)] {
    // The clicked button is read before the pointer is cleared. Escape or "Annuler" gives another
    // button than `yes`, and nothing runs.
    const bool go = confirm_ && confirm_->clickedButton() == yes;
    // Cleared before the action runs, so whatever the action sets off already finds no question
    // open.
    confirm_ = nullptr;
    if (go) confirmed();
  });
  // open() returns at once; the answer arrives later through finished.
  confirm_->open();
}
