/*
 * Shows the link's current invitation in a dialog and carries out the answer. The link's signals
 * lead to follow(), which reads the invitation again and opens, relabels or hides the dialog.
 * Joining a central whose code is stored happens at once; without a code, confirming_ turns the
 * same dialog into a second question, and join() and later() then act on that question. The two
 * buttons do not hide the dialog themselves: follow() does, once the link reports no invitation.
 */
#include "app/screens/linking/event_invite.h"
#include "app/screens/linking/front_dialog.h"

#include "app/model/cards_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EventInvite::EventInvite(Parts parts, QWidget* fallbackWindow, Calls calls)
    : QObject(&parts.link), parts_(parts), fallback_(fallbackWindow), calls_(std::move(calls)) {
  if (!calls_.connectSilently)
    calls_.connectSilently = [this](const MacLink::Peer& p) { parts_.link.connectTo(p, true); };
  if (!calls_.linkTo) calls_.linkTo = [this](const MacLink::Peer& p) { parts_.link.linkTo(p); };
  MacLink& link = parts_.link;
  for (auto signal : {&MacLink::bonjourPeersChanged, &MacLink::remotePeersChanged, &MacLink::situationChanged,
                      &MacLink::declinedEventsChanged})
    connect(&link, signal, this, &EventInvite::follow);
  // An invitation that was there before the signals were connected would otherwise wait for the
  // next change to be shown.
  follow();
}

EventInvite::~EventInvite() { delete dialog_; }

QDialog* EventInvite::dialog() const { return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr; }

void EventInvite::showTexts() {
  if (!dialog_) return;
  const std::optional<MacLink::Peer> invitation = parts_.link.invitation();
  if (confirming_) {
    title_->setText(QStringLiteral("« ") + confirming_->name + QStringLiteral(" » n'est pas relié"));
    // The wording is adapted before .arg puts the name in, so the computer's own name is not
    // rewritten. One .arg fills both places marked %1.
    message_->setText(
        PlatformWords::apply(
            QStringLiteral("Ce Mac n'a pas encore de code pour « %1 ». Pour rejoindre son tournage, tape le code "
                           "affiché sur « %1 » (Vantel › Réglages › Relier les Mac) : il te sera demandé maintenant."))
            .arg(confirming_->name));
    unlinked_->hide();
    join_->setText(QStringLiteral("Relier et rejoindre"));
    later_->setText(QStringLiteral("Annuler"));
    return;
  }
  title_->setText(QStringLiteral("Événement « ") + (invitation ? invitation->event : QString()) + QStringLiteral(" »"));
  message_->setText((invitation ? invitation->name : QStringLiteral("L'ordinateur central")) +
                    QStringLiteral(" a lancé un tournage. Rejoins-le comme poste de montage : il te restera à "
                                   "choisir ton disque."));
  const bool unknown = invitation && !parts_.link.codeFor(*invitation);
  unlinked_->setVisible(unknown);
  if (unknown)
    unlinked_->setText(PlatformWords::apply(QStringLiteral("« %1 » n'est pas relié à ce Mac.")).arg(invitation->name));
  join_->setText(QStringLiteral("Rejoindre comme poste de montage"));
  later_->setText(QStringLiteral("Plus tard"));
}

void EventInvite::follow() {
  const std::optional<MacLink::Peer> invitation = parts_.link.invitation();
  // The question about an unlinked central holds only while that central still invites.
  if (confirming_ && (!invitation || invitation->id() != confirming_->id())) confirming_.reset();
  if (!invitation) {
    // Hiding does not emit rejected, so an invitation that goes away by itself is not answered
    // through later().
    if (dialog_) dialog_->hide();
    return;
  }
  if (dialog_ && dialog_->isVisible()) {
    showTexts();
    return;
  }
  FrontDialog::replace(dialog_, fallback_, QStringLiteral("eventInvite"));
  auto* column = new QVBoxLayout(dialog_);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  title_ = Theme::label(QString(), {.size = 15, .weight = QFont::DemiBold, .plain = true}, dialog_);
  title_->setObjectName(QStringLiteral("inviteTitle"));
  message_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, dialog_);
  message_->setObjectName(QStringLiteral("inviteMessage"));
  message_->setMinimumWidth(360);
  unlinked_ = Theme::label(QString(), {.size = 12, .colour = Theme::orange(), .wrap = true, .plain = true}, dialog_);
  unlinked_->setObjectName(QStringLiteral("inviteUnlinked"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  later_ = new QPushButton(dialog_);
  later_->setObjectName(QStringLiteral("inviteLater"));
  later_->setAutoDefault(false);
  join_ = new QPushButton(dialog_);
  join_->setObjectName(QStringLiteral("inviteJoin"));
  join_->setDefault(true);
  buttons->addWidget(later_);
  buttons->addWidget(join_);
  column->addWidget(title_);
  column->addWidget(message_);
  column->addWidget(unlinked_);
  column->addLayout(buttons);
  connect(join_, &QPushButton::clicked, this, &EventInvite::join);
  connect(later_, &QPushButton::clicked, this, &EventInvite::later);
  // Escape or the window's close button answer as the cancel button does.
  connect(dialog_, &QDialog::rejected, this, &EventInvite::later);
  showTexts();
  dialog_->open();
}

void EventInvite::join() {
  const std::optional<MacLink::Peer> invitation = parts_.link.invitation();
  if (!invitation) return;
  // Tested before codeFor: on the second click the code is still missing, and looking at that
  // first would bring the same question back at each click.
  if (confirming_) {
    joinConfirmed();
    return;
  }
  if (!parts_.link.codeFor(*invitation)) {
    // Nothing stored for it: the user is told who it is before anything goes its way.
    confirming_ = invitation;
    showTexts();
    return;
  }
  // This refers to the local copy, so it stays valid whatever the calls below change in the link's
  // own state.
  const MacLink::Peer& central = *invitation;
  parts_.settings.changeSettings([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  parts_.cards.setSelectedProject(central.event);
  calls_.connectSilently(central);
  parts_.link.answerInvitation(central.event);
  parts_.window.setScreen(Screen::event);
}

// Runs from join() while confirming_ holds a central, which is copied first because the reset
// destroys it. The steps are those of join(), except that linking comes last: the invitation is
// answered and the event screen chosen before the code is asked for.
void EventInvite::joinConfirmed() {
  const MacLink::Peer central = *confirming_;
  confirming_.reset();
  parts_.settings.changeSettings([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  parts_.cards.setSelectedProject(central.event);
  parts_.link.answerInvitation(central.event);
  parts_.window.setScreen(Screen::event);
  // The user confirmed this central: its code is asked now, and the link mounts its shares with it.
  calls_.linkTo(central);
}

// Steps back one stage at a time. For an unlinked central whose second question is showing, a
// first Escape brings the invitation back and leaves it unanswered; a second Escape finds
// confirming_ empty and answers it by its event's name, with no role, project or screen changed.
void EventInvite::later() {
  if (confirming_) {
    // Back to the invitation itself.
    confirming_.reset();
    // After Escape the dialog is already hidden when rejected arrives, so it has to be opened
    // again; after a click on the button it is still visible.
    if (dialog_ && !dialog_->isVisible()) dialog_->open();
    showTexts();
    return;
  }
  if (const std::optional<MacLink::Peer> invitation = parts_.link.invitation())
    parts_.link.answerInvitation(invitation->event);
}
