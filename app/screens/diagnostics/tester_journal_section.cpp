/*
 * Draws the tester journal's block and turns its clicks into settings changes, journal writes and
 * an exported text file. The switch and the consent date live in the settings behind the access,
 * and refresh() redraws the widgets from them, so a click on the check box counts for nothing
 * until the settings agree. Switching on without a consent date goes through the consent question
 * first. Journal work is handed to TesterJournalWriter; an export comes back to the widget for the
 * save panel, then leaves again through Async to write the file.
 */
#include "app/screens/diagnostics/tester_journal_section.h"

#include "app/diagnostics/diagnostics_texts.h"
#include "app/diagnostics/tester_journal_writer.h"
#include "app/screens/diagnostics/diagnostics_blocks.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "core/diagnostics/secret_redaction.h"
#include "core/diagnostics/tester_journal.h"
#include "platform/async.h"
#include "common/text_fold.h"
#include "platform/file_io.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Callers build a TesterJournal from the folder's path when they need one, so a queued job can
// carry the journal or the path and needs no pointer to the widget.
TesterJournal journalIn(const QString& appSupport) {
  return TesterJournal(appSupport + u'/' + TesterJournal::fileName);
}

// Spaces and tabs only: a line break counts as text.
bool blank(const QString& text) { return TextFold::trimmedBlanks(text).isEmpty(); }

}  // namespace

// The tester reads this before the consent date is saved. Someone who already has a date is not
// asked again, so a change of wording here does not reach them.
QString TesterJournalSection::consentText() {
  return PlatformWords::apply(QStringLiteral(
      "Tu utilises une version bêta : elle peut avoir des défauts. En acceptant, Vantel garde sur ce Mac un journal "
      "technique détaillé : écrans ouverts, imports (nombre de fichiers, poids, durée), erreurs, réglages (oui/non "
      "et nombres) et version du système. Jamais de nom de fichier, de dossier, de projet ni de disque. Rien n'est "
      "envoyé : c'est toi qui exportes le fichier et qui l'envoies. Tu peux l'éteindre et l'effacer quand tu veux."));
}

// Goes through the settings' JSON form, so this class names no setting itself. The export test
// expects parallelImports=2 and testerJournal=oui, and nothing about the text-valued rushFolder.
QStringList TesterJournalSection::settingsSnapshot(const AppSettings& settings) {
  return TesterJournal::settingsLines(settings.toJson());
}

TesterJournalSection::TesterJournalSection(DiagnosticsAccess access, SavePanel savePanel, QWidget* parent)
    : QWidget(parent), access_(std::move(access)), savePanel_(std::move(savePanel)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(DiagnosticsBlocks::header(
      QStringLiteral("ladybug"), QStringLiteral("Journal de bêta-test"),
      QStringLiteral("Pour aider à améliorer l'app. Rien n'est envoyé : tu exportes le fichier et tu l'envoies "
                     "toi-même."),
      this));

  auto* switchRow = new QHBoxLayout;
  switchRow->addWidget(DiagnosticsBlocks::settingLabel(
                           QStringLiteral("Garder un journal de ce que je fais"),
                           QStringLiteral("Écrans ouverts, imports (nombre de fichiers, poids, durée), erreurs. Jamais "
                                          "de nom de fichier, de dossier, de projet ni de disque."),
                           this),
                       1);
  switch_ = new QCheckBox(this);
  switch_->setAccessibleName(QStringLiteral("Garder un journal de ce que je fais"));
  switchRow->addWidget(switch_, 0, Qt::AlignTop);
  col->addLayout(switchRow);
  // clicked, not toggled: refresh() calls setChecked(), which emits toggled but not clicked. With
  // toggled, a mere redraw would run switched() and change the settings again.
  connect(switch_, &QCheckBox::clicked, this, &TesterJournalSection::switched);

  opinionRow_ = new QWidget(this);
  auto* opinionLayout = new QHBoxLayout(opinionRow_);
  opinionLayout->setContentsMargins(0, 0, 0, 0);
  opinion_ = new QLineEdit(opinionRow_);
  opinion_->setPlaceholderText(QStringLiteral("Mon avis (en une phrase)"));
  add_ = new QPushButton(QStringLiteral("Ajouter"), opinionRow_);
  // In a dialog, Return could otherwise press this button through Qt's auto-default rule.
  add_->setAutoDefault(false);
  opinionLayout->addWidget(opinion_, 1);
  opinionLayout->addWidget(add_);
  col->addWidget(opinionRow_);
  connect(opinion_, &QLineEdit::textChanged, this, [this] { add_->setEnabled(!blank(opinion_->text())); });
  connect(add_, &QPushButton::clicked, this, &TesterJournalSection::addOpinion);
  // The field starts empty and has sent no textChanged yet, so the first state of the button is
  // set by hand.
  add_->setEnabled(false);

  actionsRow_ = new QWidget(this);
  auto* actions = new QHBoxLayout(actionsRow_);
  actions->setContentsMargins(0, 0, 0, 0);
  export_ = new QPushButton(QStringLiteral("Exporter le journal…"), actionsRow_);
  clear_ = new QPushButton(QStringLiteral("Effacer le journal"), actionsRow_);
  clear_->setStyleSheet(QStringLiteral("color: ") + Theme::css(Theme::red()));
  for (QPushButton* b : {export_, clear_}) b->setAutoDefault(false);
  actions->addWidget(export_);
  actions->addWidget(clear_);
  actions->addStretch(1);
  col->addWidget(actionsRow_);
  connect(export_, &QPushButton::clicked, this, &TesterJournalSection::exportJournal);
  connect(clear_, &QPushButton::clicked, this, &TesterJournalSection::clearJournal);

  message_ = Theme::caption(QString(), this);
  message_->hide();
  col->addWidget(message_);

  // The hook is optional. Without it the block redraws after its own actions but does not hear of
  // changes made elsewhere. It is registered once the widgets exist, because refresh() uses them
  // unchecked.
  if (access_.onSettingsChanged) access_.onSettingsChanged(this, [this] { refresh(); });
  refresh();
}

void TesterJournalSection::refresh() {
  const bool on = access_.settings().testerJournal;
  switch_->setChecked(on);
  opinionRow_->setVisible(on);
  actionsRow_->setVisible(on);
}

void TesterJournalSection::setMessage(const QString& text) {
  message_->setText(text);
  message_->show();
}

// Qt has already flipped the check box when this runs, and the final refresh() sets it back to
// what the settings say. First switch-on: on is true, there is no date, the question opens without
// waiting, testerJournal is still false, so the box is unchecked again.
void TesterJournalSection::switched(bool on) {
  if (!on) {
    // The consent date is left alone, so the next switch-on takes the last branch and asks
    // nothing.
    access_.change([](AppSettings& s) { s.testerJournal = false; });
  } else if (!access_.settings().testerConsentDate) {
    askConsent();  // the switch stays off until the tester accepts
  } else {
    access_.change([](AppSettings& s) { s.testerJournal = true; });
  }
  refresh();
}

void TesterJournalSection::askConsent() {
  // A closed alert may still exist until the event loop deletes it. Testing visibility as well as
  // the pointer lets a new question open in that interval.
  if (consent_ && consent_->isVisible()) return;
  auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Programme bêta-testeurs"),
                                QStringLiteral("Programme bêta-testeurs"), QMessageBox::NoButton, this);
  alert->setInformativeText(consentText());
  QPushButton* accept = alert->addButton(QStringLiteral("J'accepte"), QMessageBox::AcceptRole);
  QPushButton* cancel = alert->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  alert->setDefaultButton(accept);
  alert->setEscapeButton(cancel);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // Runs for either button and for Escape, which counts as the cancel button; a refusal changes no
  // setting. Deletion on close is deferred to the event loop, so the alert can still be read here.
  connect(alert, &QMessageBox::finished, this, [this, alert, accept] {
    if (alert->clickedButton() == accept) {
      // Two changes, each saved: the date first, then the switch.
      access_.change([](AppSettings& s) { s.testerConsentDate = QDateTime::currentDateTimeUtc(); });
      // With this order the state between the two saves is a consent without a journal. The
      // reverse order would pass through a journal switched on without a consent.
      access_.change([](AppSettings& s) { s.testerJournal = true; });
    }
    refresh();
  });
  consent_ = alert;
  // open() returns at once and the answer arrives through finished, so nothing after this call may
  // count on a decision.
  alert->open();
}

void TesterJournalSection::addOpinion() {
  if (blank(opinion_->text())) return;
  // The text goes in as typed: blank() looks at a trimmed copy, so "  Trop lent" keeps its two
  // leading spaces. It must be read before the field is cleared below.
  if (access_.settings().testerJournal)
    TesterJournalWriter::record(journalIn(access_.appSupport), TesterJournal::Event::feedback(opinion_->text()));
  opinion_->clear();
  setMessage(QStringLiteral("Avis ajouté au journal."));
}

void TesterJournalSection::clearJournal() {
  const TesterJournal journal = journalIn(access_.appSupport);
  // The deletion is queued with the writer, and the job owns a copy of the journal. The message
  // below does not wait for it.
  TesterJournalWriter::enqueue([journal] { journal.clear(); });
  setMessage(QStringLiteral("Journal effacé."));
}

// Works in three steps: build the text in the writer's job, ask for a path in the widget, write
// the file in the background. exporting_ stays true across them and makes further clicks do
// nothing, so each way out has to reset it or the button would stay dead.
void TesterJournalSection::exportJournal() {
  if (exporting_) return;
  exporting_ = true;
  // The job gets copies taken at the click and touches no widget. secrets and names are copied as
  // functions and called inside the job, so they must bear being called from there.
  const AppSettings settings = access_.settings();
  const QStringList snapshot = settingsSnapshot(settings);
  const std::optional<QDateTime> consent = settings.testerConsentDate;
  const QString appSupport = access_.appSupport;
  const auto secrets = access_.secrets;
  const auto names = access_.names;
  // Read after every line asked before, on the journal's own thread.
  TesterJournalWriter::run(
      this,
      [=] {
        const QString text =
            journalIn(appSupport)
                .exportText(DiagnosticsTexts::appDescription(), DiagnosticsTexts::systemDescription(), consent,
                            snapshot, TesterJournal::errorTail(appSupport + QStringLiteral("/erreurs.log")),
                            QDateTime::currentDateTimeUtc(), names ? names() : QStringList());
        // Redaction comes last and covers the whole text, so a secret typed in an opinion is
        // replaced just like one in an error line.
        return SecretRedaction::apply(text, secrets ? secrets() : QStringList());
      },
      [this](const QString& text) {
        // The panel opens once the text is ready. Without a panel function the export ends like a
        // cancelled one.
        const std::optional<QString> path =
            savePanel_ ? savePanel_(this, DiagnosticsTexts::proposedName(QStringLiteral("Journal-bêta-")))
                       : std::nullopt;
        // Cancelling leaves the previous message as it was.
        if (!path) {
          exporting_ = false;
          return;
        }
        Async::run(
            this,
            [path = *path, bytes = text.toUtf8()] {
              // An empty string stands for success. A failure that gives no reason must therefore
              // get words of its own, or the next step would announce a saved file.
              QString why;
              if (FileIO::replaceWhole(path, bytes, &why)) return QString();
              return why.isEmpty() ? QStringLiteral("écriture refusée") : why;
            },
            [this](const QString& error) {
              exporting_ = false;
              setMessage(error.isEmpty()
                             ? QStringLiteral("Journal enregistré : relis-le, puis envoie-le toi-même avec ton avis.")
                             : QStringLiteral("Export impossible : ") + error);
            });
      });
}
