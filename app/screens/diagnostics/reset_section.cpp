/*
 * Asks for a typed word, then leaves a reset request in the application folder and quits. The
 * reset button opens the alert through ask, its confirm button leads to go, and go writes the
 * request in the background. Quitting follows a successful request; a failure is logged and shown,
 * and the application stays open.
 */
#include "app/screens/diagnostics/reset_section.h"

#include "app/screens/diagnostics/diagnostics_blocks.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "core/database/app_data_reset.h"
#include "platform/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ResetSection::ResetSection(DiagnosticsAccess access, QString word, QWidget* parent)
    : QWidget(parent), access_(std::move(access)), word_(std::move(word)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(DiagnosticsBlocks::header(
      QStringLiteral("arrow.counterclockwise"), QStringLiteral("Recommencer à zéro"),
      QStringLiteral("L'app repart comme au premier jour. Tes disques, cartes et fichiers ne sont jamais touchés."),
      this));
  auto* row = new QHBoxLayout;
  row->addWidget(DiagnosticsBlocks::settingLabel(
                     QStringLiteral("Ranger toutes les données de l'app"),
                     PlatformWords::apply(QStringLiteral(
                         "Mémoire, réglages, vignettes, journaux : rangés dans un dossier « Anciennes données » (rien "
                         "n'est supprimé). Si ce Mac est dans une équipe, quitte-la d'abord.")),
                     this),
                 1, Qt::AlignTop);
  reset_ = new QPushButton(QStringLiteral("Recommencer…"), this);
  reset_->setAutoDefault(false);
  reset_->setStyleSheet(QStringLiteral("color: ") + Theme::css(Theme::red()));
  row->addWidget(reset_, 0, Qt::AlignTop);
  col->addLayout(row);
  connect(reset_, &QPushButton::clicked, this, &ResetSection::ask);
}

// `word` must be in upper case, since just the typed side is converted. With "RECOMMENCER",
// "recommencer" matches and "recommence" doesn't; a word such as "Reset" could never match.
bool ResetSection::matches(const QString& typed, const QString& word) { return typed.toUpper() == word; }

QString ResetSection::alertMessage(const QString& word) {
  return QStringLiteral("Tape « ") + word +
         QStringLiteral(
             " » pour confirmer. Vantel se ferme ; au prochain lancement, tout est rangé dans « Anciennes "
             "données » et l'app repart de zéro. Rien n'est supprimé.");
}

void ResetSection::ask() {
  // While the alert is open, another request reuses it. Clearing a filled field emits textChanged,
  // which disables the confirm button again.
  if (alert_ && alert_->isVisible()) {
    typed_->clear();
    return;
  }
  auto* alert = new QDialog(this);
  alert->setWindowTitle(QStringLiteral("Recommencer à zéro ?"));
  // The alert is destroyed once closed, which sets the QPointer alert_ back to null. typed_,
  // confirm_ and cancel_ are its children and live no longer than it does, so use them while
  // alert_ is set.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  auto* col = new QVBoxLayout(alert);
  col->setContentsMargins(20, 20, 20, 16);
  col->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("Recommencer à zéro ?"), alert);
  title->setFont(Theme::font(14, QFont::DemiBold));
  auto* message = new QLabel(alertMessage(word_), alert);
  message->setWordWrap(true);
  message->setFont(Theme::font(12));
  typed_ = new QLineEdit(alert);
  typed_->setPlaceholderText(QStringLiteral("Tape le mot ici"));
  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(QStringLiteral("Annuler"), alert);
  confirm_ = new QPushButton(QStringLiteral("Ranger et fermer"), alert);
  confirm_->setStyleSheet(QStringLiteral("color: ") + Theme::css(Theme::red()));
  // The field starts empty and emits no signal until it is edited, so the first state is set by
  // hand.
  confirm_->setEnabled(false);
  // Return never confirms by itself: the destructive button is pressed on purpose.
  cancel_->setAutoDefault(false);
  confirm_->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  col->addWidget(title);
  col->addWidget(message);
  col->addWidget(typed_);
  col->addLayout(buttons);
  alert->setFixedWidth(420);
  connect(typed_, &QLineEdit::textChanged, confirm_, [this] { confirm_->setEnabled(matches(typed_->text(), word_)); });
  connect(cancel_, &QPushButton::clicked, alert, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this, alert] {
    // Copied before accept(), because closing the alert schedules its deletion, and that of the
    // field.
    const QString typed = typed_->text();
    alert->accept();
    // The word is checked again here, so go doesn't depend on the button's enabled state alone.
    if (matches(typed, word_)) go();
  });
  alert_ = alert;
  // open() returns at once, unlike exec(), so the outcome arrives through the button connections
  // above.
  alert->open();
  typed_->setFocus();
}

void ResetSection::go() {
  // Prevents a second request from starting while the first is still being written.
  if (going_) return;
  going_ = true;
  Async::run(
      this,
      [folder = access_.appSupport]() -> std::optional<QString> {
        // Exceptions become text inside the background step, so the callback gets the outcome as a
        // value; no value means success.
        try {
          AppDataReset::request(folder);
          return std::nullopt;
        } catch (const VantelError& e) {
          return e.description();
        } catch (const std::exception& e) {
          return QString::fromUtf8(e.what());
        }
      },
      [this](std::optional<QString> error) {
        // Cleared on both outcomes, so a new attempt is possible if the application is still
        // running.
        going_ = false;
        if (!error) {
          // Quitting waits for the request to be written, since the next launch acts on it.
          if (access_.quit) access_.quit();
          return;
        }
        if (access_.logError) access_.logError(QStringLiteral("Recommencer à zéro : demande impossible : ") + *error);
        if (access_.report) access_.report(QStringLiteral("Impossible de préparer le recommencement : ") + *error);
      });
}
