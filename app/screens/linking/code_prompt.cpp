/*
 * Keeps a dialog in step with MacLink::askingCode: follow() opens it when a code is wanted,
 * relabels it when another computer is asked about and hides it when the request goes. Accepting
 * or rejecting the dialog withdraws the request, and an accepted text goes on to `submit_`. Each
 * opening builds a new dialog, so unfinished text passes from one to the next in typed_.
 */
#include "app/screens/linking/code_prompt.h"
#include "app/screens/linking/front_dialog.h"

#include "app/screens/shell/theme.h"
#include "common/platform_words.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CodePrompt::CodePrompt(MacLink& link, QWidget* fallbackWindow, Submit submit)
    : QObject(&link), link_(link), fallback_(fallbackWindow), submit_(std::move(submit)) {
  if (!submit_) submit_ = [this](const QString& typed, const MacLink::Peer& peer) { link_.submitCode(typed, peer); };
  connect(&link_, &MacLink::askingCodeChanged, this, &CodePrompt::follow);
  follow();
}

// The dialog may already have been destroyed with the window it sat on; dialog_ is a QPointer, so
// it is then null and the delete does nothing.
CodePrompt::~CodePrompt() { delete dialog_; }

QDialog* CodePrompt::dialog() const { return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr; }

void CodePrompt::showTexts() {
  const std::optional<MacLink::Peer>& asked = link_.askingCode();
  const QString name = asked ? asked->name : QString();
  // The labels belong to the dialog, so their raw pointers are usable while dialog_ is set.
  if (dialog_) {
    title_->setText(asked ? QStringLiteral("Code de ") + name : PlatformWords::apply(QStringLiteral("Code de ce Mac")));
    message_->setText(
        QStringLiteral("Tape le code affiché sur ") +
        (asked ? name : PlatformWords::apply(QStringLiteral("l'autre Mac"))) +
        PlatformWords::apply(QStringLiteral(
            " (Vantel › Réglages › Relier les Mac). Les deux Mac seront reliés dans les deux sens, et ce code servira "
            "pour tous les Mac de l'équipe. Le mot de passe de ce Mac peut être demandé une fois.")));
  }
}

void CodePrompt::follow() {
  showTexts();
  if (!link_.askingCode()) {
    if (dialog_ && dialog_->isVisible()) {
      // hide() does not emit rejected, so dismissed() will not run and the text has to be saved
      // here.
      typed_ = field_->text();
      dialog_->hide();
    }
    return;
  }
  if (dialog_ && dialog_->isVisible()) return;

  FrontDialog::replace(dialog_, fallback_, QStringLiteral("codePrompt"));
  auto* column = new QVBoxLayout(dialog_);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  title_ = Theme::label(QString(), {.size = 15, .weight = QFont::DemiBold, .plain = true}, dialog_);
  title_->setObjectName(QStringLiteral("codePromptTitle"));
  message_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, dialog_);
  message_->setObjectName(QStringLiteral("codePromptMessage"));
  message_->setMinimumWidth(360);
  field_ = new QLineEdit(typed_, dialog_);
  field_->setObjectName(QStringLiteral("codeField"));
  field_->setPlaceholderText(QStringLiteral("ABCDE-FGHJK"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), dialog_);
  cancel->setObjectName(QStringLiteral("codeCancel"));
  cancel->setAutoDefault(false);
  auto* relier = new QPushButton(QStringLiteral("Relier"), dialog_);
  relier->setObjectName(QStringLiteral("codeLink"));
  relier->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(relier);
  column->addWidget(title_);
  column->addWidget(message_);
  column->addWidget(field_);
  column->addLayout(buttons);
  connect(relier, &QPushButton::clicked, this, &CodePrompt::link);
  // Emptying the field before reject() makes dismissed() store an empty text. With "ABCDE" typed,
  // this button leaves the next dialog blank, while Escape skips this step and the next one opens
  // with "ABCDE".
  connect(cancel, &QPushButton::clicked, this, [this] {
    field_->clear();
    dialog_->reject();
  });
  connect(dialog_, &QDialog::rejected, this, &CodePrompt::dismissed);
  showTexts();
  dialog_->open();
  field_->setFocus();
}

void CodePrompt::link() {
  // The computer asked at the moment of the click, not the one the dialog opened for.
  const std::optional<MacLink::Peer> asked = link_.askingCode();
  const QString typed = field_->text();
  // A code sent is not kept: the next dialog starts blank, even if the request has gone meanwhile
  // and nothing is submitted.
  field_->clear();
  typed_.clear();
  dialog_->hide();
  if (!asked) return;
  // The question closes before the answer is read: the answer may ask again (another computer, a refused code).
  link_.setAskingCode(std::nullopt);
  submit_(typed, *asked);
}

void CodePrompt::dismissed() {
  typed_ = field_->text();
  link_.setAskingCode(std::nullopt);
}
