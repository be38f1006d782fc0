/*
 * Shows the offer of an UpdateCenter and turns the user's answer into calls on it. The constructor
 * builds the fixed layout once, and refresh() fills in the texts, the colour, the progress bar and
 * the buttons from the center's offer and phase. Clicks go to the center, whose changed signal
 * brings the result back to refresh(). The center is held by reference and must outlive the sheet.
 */
#include "app/screens/updates/update_sheet.h"

#include "app/screens/shell/theme.h"
#include "app/updates/update_center.h"
#include "common/build_version.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

UpdateSheet::UpdateSheet(UpdateCenter& center, QWidget* parent)
    : QDialog(parent),
      center_(center),
      title_(Theme::label({}, {.size = 20, .weight = QFont::Bold, .wrap = true}, this)),
      notes_(Theme::label({}, {.size = 13, .wrap = true, .plain = true})),
      notesArea_(new QScrollArea(this)),
      status_(Theme::label({}, {.size = 11, .colour = Theme::secondary(), .wrap = true}, this)),
      progress_(new QProgressBar(this)),
      later_(new QPushButton(QStringLiteral("Plus tard"), this)),
      main_(new QPushButton(this)) {
  setObjectName(QStringLiteral("updateSheet"));
  setWindowTitle(QStringLiteral("Mise à jour"));
  setFixedWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(26, 26, 26, 26);
  column->setSpacing(16);
  // The dialog takes the size its layout asks for and cannot be resized by hand. It grows or
  // shrinks by itself when the progress bar appears or a text wraps onto more lines.
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  auto* icon = new QLabel(this);
  icon->setPixmap(QApplication::windowIcon().pixmap(56, 56));
  icon->setFixedSize(56, 56);
  header->addWidget(icon, 0, Qt::AlignVCenter);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* running = Theme::label(QStringLiteral("Tu as la version ") + QLatin1String(BuildVersion::shortVersion) +
                                   QStringLiteral("."),
                               {.size = 12, .colour = Theme::secondary()}, this);
  lines->addWidget(title_);
  lines->addWidget(running);
  header->addLayout(lines, 1);
  column->addLayout(header);

  notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The label was created without a parent; setWidget() gives it to the scroll area, which deletes
  // it.
  notesArea_->setWidget(notes_);
  // The label follows the width of the viewport and wraps there, which is why the horizontal
  // scroll bar can be turned off.
  notesArea_->setWidgetResizable(true);
  notesArea_->setFrameShape(QFrame::NoFrame);
  notesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // 520 less the two margins of 26 leaves 468. As the layout sets the size of the dialog from its
  // contents, this is what keeps the sheet 520 wide; change it together with the margins.
  notesArea_->setFixedWidth(520 - 2 * 26);
  notesArea_->setMaximumHeight(160);
  column->addWidget(notesArea_);

  auto* statusColumn = new QVBoxLayout;
  statusColumn->setSpacing(4);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(8);
  progress_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(Theme::css(Theme::accent())));
  statusColumn->addWidget(progress_);
  statusColumn->addWidget(status_);
  column->addLayout(statusColumn);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(later_);
  buttons->addStretch(1);
  buttons->addWidget(main_);
  column->addLayout(buttons);
  // Push buttons in a dialog are auto-default, so with the focus on this one Return would mean
  // "later". Switched off, Return stays with the main button.
  later_->setAutoDefault(false);
  main_->setDefault(true);
  main_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; padding: 4px "
                                      "12px; } QPushButton:disabled { background: %2; }")
                           .arg(Theme::css(Theme::accent()), Theme::css(Theme::accent(), 0.4)));

  // Lowers the center's show flag without closing the dialog from here, unlike reject().
  connect(later_, &QPushButton::clicked, this, [this] { center_.setShow(false); });
  connect(main_, &QPushButton::clicked, &center_, &UpdateCenter::install);
  connect(&center_, &UpdateCenter::changed, this, &UpdateSheet::refresh);
  refresh();
}

// QDialog also comes through here when the window is closed from its title bar, so that is refused
// as well while the install runs.
void UpdateSheet::reject() {
  // Escape is "later", except while the install runs.
  if (center_.phase().busy()) return;
  center_.setShow(false);
  QDialog::reject();
}

// Runs at construction and after each change of the center. Each phase sets its own status text,
// and the colour starts again from the secondary one, so the orange of a failure does not survive
// a retry.
void UpdateSheet::refresh() {
  using Kind = UpdateCenter::Phase::Kind;
  const std::optional<UpdateAnnouncement>& offer = center_.offer();
  title_->setText(QStringLiteral("Vantel Studio ") + (offer ? offer->version : QString()) +
                  QStringLiteral(" est disponible"));
  notes_->setText(offer ? offer->notes : QString());
  const UpdateCenter::Phase& phase = center_.phase();
  // Waiting for the quit and failed are not busy: the bar disappears and both buttons work again.
  progress_->setVisible(phase.busy());
  QColor colour = Theme::secondary();
  switch (phase.kind) {
    case Kind::downloading:
      // Set on each pass because the later phases change the range to 0..0, and a retry comes back
      // here from them.
      progress_->setRange(0, 1000);
      // Thousandths make the bar move smoothly: a fraction of 0.4567 gives 456, the rest being cut
      // off. The bound keeps a fraction outside 0..1 from giving a value out of range.
      progress_->setValue(int(qBound(0.0, phase.fraction, 1.0) * 1000));
      status_->setText(QStringLiteral("Téléchargement…"));
      colour = Theme::text();
      break;
    case Kind::checking:
      // A range of 0 to 0 makes Qt draw a moving bar with no percentage, as this step reports no
      // fraction.
      progress_->setRange(0, 0);
      status_->setText(QStringLiteral("Vérification de la signature…"));
      colour = Theme::text();
      break;
    case Kind::installing:
      progress_->setRange(0, 0);
      status_->setText(QStringLiteral("Installation : Vantel Studio va se relancer…"));
      colour = Theme::text();
      break;
    case Kind::waitingForQuit:
      status_->setText(
          QStringLiteral("La copie continue : Vantel Studio n'a pas quitté. La nouvelle version est "
                         "prête, elle s'installera quand tu quitteras Vantel Studio."));
      colour = Theme::text();
      break;
    case Kind::failed:
      status_->setText(phase.message);
      colour = Theme::orange();
      break;
    case Kind::idle:
    case Kind::available:
      status_->setText(
          QStringLiteral("Rien n'est installé sans toi. L'ancienne version est gardée dans « Anciennes versions »."));
      break;
  }
  Theme::setColour(status_, colour);
  // Without an offer the label is the one for the page, since only a package can be installed from
  // here.
  main_->setText(offer && offer->isPackage() ? QStringLiteral("Installer et relancer")
                                             : QStringLiteral("Ouvrir la page de téléchargement"));
  later_->setEnabled(!phase.busy());
  main_->setEnabled(!phase.busy());
}
