/*
 * Builds the update dialog and keeps it in step with the update center, which holds all the state:
 * the offer, the phase and whether the sheet is shown. Clicks go out to the center as setShow or
 * install, and its changed signal comes back to refresh, which redraws every varying text, colour
 * and button from scratch. The sheet keeps no copy of the phase, so the center must outlive it.
 */
#include "app/updates/screens/update_sheet.h"

#include "app/shell/theme.h"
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

namespace {

// Works on a copy of the label's font, so family and other attributes stay; bold is cleared unless
// asked for.
QFont sized(QFont font, int pixels, bool bold = false) {
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

UpdateSheet::UpdateSheet(UpdateCenter& center, QWidget* parent)
    : QDialog(parent),
      center_(center),
      title_(new QLabel(this)),
      notes_(new QLabel),
      notesArea_(new QScrollArea(this)),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      later_(new QPushButton(QStringLiteral("Plus tard"), this)),
      main_(new QPushButton(this)) {
  setObjectName(QStringLiteral("updateSheet"));
  setWindowTitle(QStringLiteral("Mise à jour"));
  setFixedWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(26, 26, 26, 26);
  column->setSpacing(16);
  // The dialog follows the layout's size hint, so it grows and shrinks as the notes and the status
  // text change.
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  auto* icon = new QLabel(this);
  icon->setPixmap(QApplication::windowIcon().pixmap(56, 56));
  // QIcon may return a pixmap smaller than asked, or an empty one; the fixed size keeps the text
  // beside it in place.
  icon->setFixedSize(56, 56);
  header->addWidget(icon, 0, Qt::AlignVCenter);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  title_->setFont(sized(title_->font(), 20, true));
  title_->setWordWrap(true);
  auto* running = new QLabel(QStringLiteral("Tu as la version ") + QLatin1String(BuildVersion::shortVersion) +
                                 QStringLiteral("."),
                             this);
  running->setFont(sized(running->font(), 12));
  running->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondary())));
  lines->addWidget(title_);
  lines->addWidget(running);
  header->addLayout(lines, 1);
  column->addLayout(header);

  notes_->setFont(sized(notes_->font(), 13));
  notes_->setWordWrap(true);
  notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // notes_ was made without a parent; the scroll area takes ownership of it here.
  notesArea_->setWidget(notes_);
  notesArea_->setWidgetResizable(true);
  notesArea_->setFrameShape(QFrame::NoFrame);
  notesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // 520 less two margins of 26 gives 468. Since the layout's hint sets the dialog's size, this row
  // is what holds the sheet at 520; change the width and the margins together.
  notesArea_->setFixedWidth(520 - 2 * 26);
  notesArea_->setMaximumHeight(160);
  column->addWidget(notesArea_);

  auto* statusColumn = new QVBoxLayout;
  statusColumn->setSpacing(4);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(8);
  progress_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(Theme::css(Theme::accent())));
  status_->setFont(sized(status_->font(), 11));
  status_->setWordWrap(true);
  statusColumn->addWidget(progress_);
  statusColumn->addWidget(status_);
  column->addLayout(statusColumn);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(later_);
  buttons->addStretch(1);
  buttons->addWidget(main_);
  column->addLayout(buttons);
  // Otherwise a focused "later" button would take Enter for itself; this way Enter goes to the
  // main button.
  later_->setAutoDefault(false);
  main_->setDefault(true);
  main_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; padding: 4px "
                                      "12px; } QPushButton:disabled { background: %2; }")
                           .arg(Theme::css(Theme::accent()), Theme::css(Theme::accent(), 0.4)));

  connect(later_, &QPushButton::clicked, this, [this] { center_.setShow(false); });
  connect(main_, &QPushButton::clicked, &center_, &UpdateCenter::install);
  connect(&center_, &UpdateCenter::changed, this, &UpdateSheet::refresh);
  // The center may have reached its current phase before the connection existed, so the first
  // state is read by hand.
  refresh();
}

// Qt also comes here when the window's close button is used, so returning early keeps the sheet
// open in that case too.
void UpdateSheet::reject() {
  // Escape is "later", except while the install runs.
  if (center_.phase().busy()) return;
  center_.setShow(false);
  QDialog::reject();
}

void UpdateSheet::refresh() {
  using Kind = UpdateCenter::Phase::Kind;
  const std::optional<UpdateAnnouncement>& offer = center_.offer();
  title_->setText(QStringLiteral("Vantel Studio ") + (offer ? offer->version : QString()) +
                  QStringLiteral(" est disponible"));
  notes_->setText(offer ? offer->notes : QString());
  const UpdateCenter::Phase& phase = center_.phase();
  progress_->setVisible(phase.busy());
  QString colour = Theme::css(Theme::secondary());
  switch (phase.kind) {
    case Kind::downloading:
      progress_->setRange(0, 1000);
      // The fraction is clamped, then scaled to thousandths: 0.256 gives 256, and 1.2 gives 1000.
      progress_->setValue(int(qBound(0.0, phase.fraction, 1.0) * 1000));
      status_->setText(QStringLiteral("Téléchargement…"));
      colour = Theme::css(Theme::text());
      break;
    case Kind::checking:
      // An empty range makes Qt draw a moving bar with no percentage; the downloading case sets 0
      // to 1000 again.
      progress_->setRange(0, 0);
      status_->setText(QStringLiteral("Vérification de la signature…"));
      colour = Theme::css(Theme::text());
      break;
    case Kind::installing:
      progress_->setRange(0, 0);
      status_->setText(QStringLiteral("Installation : Vantel Studio va se relancer…"));
      colour = Theme::css(Theme::text());
      break;
    case Kind::failed:
      status_->setText(phase.message);
      colour = Theme::css(Theme::orange());
      break;
    case Kind::idle:
    case Kind::available:
      status_->setText(
          QStringLiteral("Rien n'est installé sans toi. L'ancienne version est gardée dans « Anciennes versions »."));
      break;
  }
  status_->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
  main_->setText(offer && offer->isPackage() ? QStringLiteral("Installer et relancer")
                                             : QStringLiteral("Ouvrir la page de téléchargement"));
  // Same test as in reject, so buttons and Escape are blocked together. After a failure both
  // buttons work again, and the main one calls install once more.
  later_->setEnabled(!phase.busy());
  main_->setEnabled(!phase.busy());
}
