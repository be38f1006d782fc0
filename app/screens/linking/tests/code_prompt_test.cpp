// The code prompt and the event invitation, through their dialogs: what the user types reaches the linking as
// typed, a dismissal closes the question, and joining a central nobody linked asks first.
#include "app/screens/linking/code_prompt.h"
#include "app/screens/linking/event_invite.h"

#include "app/model/cards_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/linking/tests/linking_fixture.h"
#include "core/linking/team_codes.h"

#include <QLineEdit>

namespace {

// One call of the prompt's callback: the text it passed on and the host of the peer it was meant
// for.
struct Submitted {
  QString typed;
  QString host;
};

// Tests raise a question with setAskingCode on link_, call settle() and then look at the prompt's
// dialog. What the prompt passes on is collected in submitted_, in order.
class CodePromptTest : public LinkingScreenTest {
 protected:
  // Built on the first call and kept after that, so one prompt serves all the questions of a test
  // and text left over from an earlier one would show. It does not settle: a test that has just
  // changed the question does that first.
  CodePrompt& prompt() {
    if (!prompt_)
      prompt_ = std::make_unique<CodePrompt>(*link_, &window(), [this](const QString& typed, const MacLink::Peer& p) {
        submitted_.append({typed, p.host});
      });
    return *prompt_;
  }
  // The prompt was built on the base fixture's link_ and window, so it goes before the base class
  // tears down.
  void TearDown() override {
    prompt_.reset();
    LinkingScreenTest::TearDown();
  }

  std::unique_ptr<CodePrompt> prompt_;
  QList<Submitted> submitted_;
};

}  // namespace

TEST_F(CodePromptTest, TheTypedCodeReachesTheLinkingAsTypedAndTheQuestionCloses) {
  announce(QStringLiteral("Régie"), "central", "regie.local");
  prompt();
  EXPECT_FALSE(prompt().dialog()) << "nothing asked, nothing shown";
  // The prompt reads nothing of the code's form: case, spaces and a missing hyphen all go on.
  const QStringList typed{QStringLiteral("abcde fghjk"), QStringLiteral("ABCDEFGHJK"), QStringLiteral(" x-1 ")};
  for (const QString& code : typed) {
    link_->setAskingCode(peer(QStringLiteral("Régie")));
    settle();
    QDialog* d = prompt().dialog();
    ASSERT_TRUE(d) << code.toStdString();
    EXPECT_EQ(text(d, QStringLiteral("codePromptTitle")), QStringLiteral("Code de Régie"));
    // Only the start of the sentence is compared, up to the opening parenthesis; the rest of it is
    // left free.
    EXPECT_TRUE(
        text(d, QStringLiteral("codePromptMessage")).startsWith(QStringLiteral("Tape le code affiché sur Régie (")));
    auto* field = named<QLineEdit>(d, QStringLiteral("codeField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QString()) << "each question starts empty";
    EXPECT_EQ(field->placeholderText(), QStringLiteral("ABCDE-FGHJK"));
    QTest::keyClicks(field, code);
    click(d, QStringLiteral("codeLink"));
    EXPECT_FALSE(prompt().dialog());
    // The test does not withdraw the question itself here, so an empty askingCode() shows that
    // submitting ended it.
    EXPECT_EQ(link_->askingCode(), std::nullopt);
  }
  // A wrong count stops the test here, before the loop indexes submitted_ by the positions of
  // typed.
  ASSERT_EQ(submitted_.size(), typed.size());
  for (int i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(submitted_[i].typed, typed[i]);
    EXPECT_EQ(submitted_[i].host, QStringLiteral("regie.local"));
  }
}

// Both ways out empty askingCode() and pass nothing on. They differ in what the next question
// starts with: an empty field after the cancel button, "FGHJK" after Escape.
TEST_F(CodePromptTest, CancelAndEscapeSubmitNothingAndCloseTheQuestion) {
  announce(QStringLiteral("Poste A"), "poste", "a.local");
  link_->setAskingCode(peer(QStringLiteral("Poste A")));
  settle();
  QDialog* d = prompt().dialog();
  ASSERT_TRUE(d);
  auto* field = named<QLineEdit>(d, QStringLiteral("codeField"));
  QTest::keyClicks(field, QStringLiteral("ABCDE"));
  click(d, QStringLiteral("codeCancel"));
  EXPECT_FALSE(prompt().dialog());
  EXPECT_EQ(link_->askingCode(), std::nullopt);

  // Asked again: the cancelled text is gone. Escape closes the question too but keeps what was typed.
  link_->setAskingCode(peer(QStringLiteral("Poste A")));
  settle();
  d = prompt().dialog();
  ASSERT_TRUE(d);
  field = named<QLineEdit>(d, QStringLiteral("codeField"));
  EXPECT_EQ(field->text(), QString());
  QTest::keyClicks(field, QStringLiteral("FGHJK"));
  QTest::keyClick(field, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(prompt().dialog());
  EXPECT_EQ(link_->askingCode(), std::nullopt);
  link_->setAskingCode(peer(QStringLiteral("Poste A")));
  settle();
  // Must hold before the next line, which searches inside the dialog for its field.
  ASSERT_TRUE(prompt().dialog());
  EXPECT_EQ(named<QLineEdit>(prompt().dialog(), QStringLiteral("codeField"))->text(), QStringLiteral("FGHJK"));
  EXPECT_TRUE(submitted_.isEmpty());

  // The question withdrawn elsewhere closes the dialog.
  link_->setAskingCode(std::nullopt);
  settle();
  EXPECT_FALSE(prompt().dialog());
  EXPECT_TRUE(submitted_.isEmpty());
}

namespace {

// The two calls that reach out to a central are replaced by lists of hosts, so a test can tell a
// silent connection from a linking that asks for the code. The settings, cards and window models
// are the fixture's real ones, and the effects of joining are read from them.
class EventInviteTest : public LinkingScreenTest {
 protected:
  EventInvite& invite() {
    if (!invite_) {
      EventInvite::Calls calls;
      calls.connectSilently = [this](const MacLink::Peer& p) { connected_ << p.host; };
      calls.linkTo = [this](const MacLink::Peer& p) { linked_ << p.host; };
      invite_ = std::make_unique<EventInvite>(EventInvite::Parts{*link_, model().settingsModel(), model().cardsModel(),
                                                                 model().windowModel()},
                                              &window(), calls);
    }
    // Runs on each call, not just the first, so the dialog read from the result already reflects
    // the latest announcement or click.
    settle();
    return *invite_;
  }
  // Same order as for the prompt: the invitation refers to link_ and the models, so it is
  // destroyed first.
  void TearDown() override {
    invite_.reset();
    LinkingScreenTest::TearDown();
  }

  std::unique_ptr<EventInvite> invite_;
  QStringList connected_;
  QStringList linked_;
};

}  // namespace

// Joining a linked central takes one click: the role, the project and the screen change together,
// and the central is reached through connectSilently alone.
TEST_F(EventInviteTest, JoiningALinkedCentralMakesThisAStationOfItsEvent) {
  const QString code = TeamCodes::generate();
  // The first value is this computer's own code, the second maps a host to the code stored for it.
  // The entry for regie.local is what makes the central announced below a linked one.
  link_->setCodes({code, {{QStringLiteral("regie.local"), code}}});
  announce(QStringLiteral("Régie"), "central", "regie.local", "Gala");
  QDialog* d = invite().dialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(text(d, QStringLiteral("inviteTitle")), QStringLiteral("Événement « Gala »"));
  EXPECT_EQ(text(d, QStringLiteral("inviteMessage")),
            QStringLiteral("Régie a lancé un tournage. Rejoins-le comme poste de montage : il te restera à choisir "
                           "ton disque."));
  EXPECT_FALSE(named<QLabel>(d, QStringLiteral("inviteUnlinked"))->isVisible()) << "a linked central";
  click(d, QStringLiteral("inviteJoin"));

  EXPECT_EQ(model().settings().eventRole, StationRole::monteur);
  EXPECT_EQ(model().cardsModel().selectedProject(), QStringLiteral("Gala"));
  EXPECT_EQ(model().windowModel().screen(), Screen::event);
  EXPECT_EQ(connected_, QStringList{QStringLiteral("regie.local")});
  EXPECT_TRUE(linked_.isEmpty());
  // Joining records the event among the declined ones too, by its name. The announcement is still
  // on the network, so this list is what the test checks along with the closed dialog.
  EXPECT_TRUE(link_->declinedEvents().contains(QStringLiteral("Gala")));
  EXPECT_FALSE(invite().dialog()) << "not offered again";
}

// With no code stored for the host, the first click on join only changes the question, and a
// second one is needed to go on. Until then neither call is made and the models stay as they were.
TEST_F(EventInviteTest, ACentralNobodyLinkedIsNamedBeforeAnythingGoesItsWay) {
  link_->setCodes({TeamCodes::generate(), {}});  // a code of its own, which must not go to an unknown central
  announce(QStringLiteral("Inconnu"), "central", "inconnu.local", "Gala");
  QDialog* d = invite().dialog();
  ASSERT_TRUE(d);
  auto* warning = named<QLabel>(d, QStringLiteral("inviteUnlinked"));
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->isVisible());
  EXPECT_TRUE(warning->text().contains(QStringLiteral("« Inconnu » n'est pas relié")));

  click(d, QStringLiteral("inviteJoin"));
  ASSERT_TRUE(invite().dialog()) << "asked first";
  // The same dialog stays open and its title changes from the event's name to a question naming
  // the central, which is why d is still used.
  EXPECT_TRUE(text(d, QStringLiteral("inviteTitle")).contains(QStringLiteral("Inconnu")));
  EXPECT_TRUE(connected_.isEmpty() && linked_.isEmpty()) << "nothing sent to an unconfirmed announcement";
  EXPECT_NE(model().settings().eventRole, StationRole::monteur);
  EXPECT_NE(model().windowModel().screen(), Screen::event);

  // "Annuler" goes back to the invitation; confirming then asks its code through the linking.
  click(d, QStringLiteral("inviteLater"));
  ASSERT_TRUE(invite().dialog());
  EXPECT_EQ(text(d, QStringLiteral("inviteTitle")), QStringLiteral("Événement « Gala »"));
  EXPECT_FALSE(link_->declinedEvents().contains(QStringLiteral("Gala")));
  // The first click brings the confirmation back, the second accepts it. Only the second reaches
  // linkTo, so linked_ holds the host once.
  click(d, QStringLiteral("inviteJoin"));
  click(d, QStringLiteral("inviteJoin"));
  EXPECT_EQ(linked_, QStringList{QStringLiteral("inconnu.local")});
  EXPECT_TRUE(connected_.isEmpty()) << "never a silent connection with a code it was not given";
  EXPECT_EQ(model().settings().eventRole, StationRole::monteur);
  EXPECT_EQ(model().windowModel().screen(), Screen::event);
  EXPECT_FALSE(invite().dialog());
}

// Two centrals announce different events, and one invitation is shown at a time. Declining "Gala"
// brings up "Salon", whose central then leaves the network.
TEST_F(EventInviteTest, LaterOffersTheNextCentralAndAVanishedInvitationCloses) {
  announce(QStringLiteral("Régie A"), "central", "a.local", "Gala");
  announce(QStringLiteral("Régie B"), "central", "b.local", "Salon");
  QDialog* d = invite().dialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(text(d, QStringLiteral("inviteTitle")), QStringLiteral("Événement « Gala »"));
  click(d, QStringLiteral("inviteLater"));
  ASSERT_TRUE(invite().dialog());
  EXPECT_EQ(text(invite().dialog(), QStringLiteral("inviteTitle")), QStringLiteral("Événement « Salon »"));
  EXPECT_TRUE(link_->declinedEvents().contains(QStringLiteral("Gala")));

  // The central leaves: the question goes with it, and nothing was decided.
  network_.drop(QStringLiteral("Régie B"));
  settle();
  EXPECT_FALSE(invite().dialog());
  // A vanished central differs from a click on later: the dialog closes in both cases, but only
  // the click adds the event to the declined ones.
  EXPECT_FALSE(link_->declinedEvents().contains(QStringLiteral("Salon")));
  EXPECT_TRUE(connected_.isEmpty() && linked_.isEmpty());
  EXPECT_NE(model().windowModel().screen(), Screen::event);
}
