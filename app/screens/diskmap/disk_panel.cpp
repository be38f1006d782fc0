/*
 * Builds the panel of one connected disk once, then refills it from a snapshot of inputs. The
 * constructor lays out the rows and wires the controls; update() decides what is visible, which
 * texts show and where the keyboard goes, so a new panel needs one update() before it reads
 * correctly. Typing goes into the view's map of typed names, keyed by the disk's uuid, while
 * saving a name goes through the view and scans and checks go through the services. Nothing here
 * reads the disk itself: progress and results come back with a later update().
 */
#include "app/screens/diskmap/disk_panel.h"

#include "common/french_counts.h"
#include "common/french_dates.h"
#include "common/shown_name.h"
#include "core/volumes/twin_disks.h"

#include "app/screens/diskmap/disk_map_blocks.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using ScreenWidgets::label;

// The view and the services must outlive the panel, since its callbacks reach them long after
// construction. Those callbacks read volume_ when they fire, so they act on the volume of the
// latest update(), not on the one given here.
DiskPanel::DiskPanel(DiskMapView& view, const DiskMap::Services& services, const VolumeIdentity& volume,
                     const DiskMapView::EjectControl& eject, QWidget* parent)
    : Panel(parent), view_(view), services_(services), volume_(volume) {
  setObjectName(QStringLiteral("diskPanel-") + volume.uuid);

  // Identity row.
  auto* identity = new QWidget(this);
  auto* row = new QHBoxLayout(identity);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* tile = new RoundedBox(8, Theme::field(), QColor(), identity);
  tile->setFixedSize(40, 40);
  auto* icon = new QLabel(tile);
  icon->setPixmap(Icons::pixmap(QStringLiteral("externaldrive"), 22, Theme::text(), devicePixelRatioF()));
  // Centres the 22 pixel icon in the 40 pixel tile: (40 - 22) / 2 = 9.
  icon->move(9, 9);
  row->addWidget(tile);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(label(QStringLiteral("DISQUE BRANCHÉ"), 11, QFont::Bold, Theme::accent(), identity));
  nameLine_ = label(ShownName::of(volume.name), 15, QFont::DemiBold, Theme::text(), identity);
  nameLine_->setObjectName(QStringLiteral("diskName"));
  lines->addWidget(nameLine_);
  row->addLayout(lines);
  row->addStretch(1);
  auto* nameBox = new QVBoxLayout;
  nameBox->setSpacing(3);
  nameBox->addWidget(label(QStringLiteral("Nom dans l'app"), 11, QFont::Normal, Theme::secondary(), identity));
  labelField_ = new QLineEdit(identity);
  labelField_->setObjectName(QStringLiteral("diskLabel"));
  labelField_->setAccessibleName(QStringLiteral("Nom dans l'app : ") + volume.name);
  labelField_->setPlaceholderText(ShownName::of(volume.name));
  labelField_->setMinimumWidth(200);
  nameBox->addWidget(labelField_);
  row->addLayout(nameBox);
  addWidget(identity);
  // textEdited fires for the user's typing but not for setText(), so the refill in update() never
  // comes back here as a typed name.
  connect(labelField_, &QLineEdit::textEdited, this,
          [this](const QString& text) { view_.labels_.insert(volume_.uuid, text); });
  connect(labelField_, &QLineEdit::returnPressed, this, [this] { view_.saveLabel(volume_); });

  scan_ = new DiskMapBlocks::ScanProgress([this] { return services_.now(); }, this);
  scan_->hide();
  addWidget(scan_);

  auto* stats = new QWidget(this);
  auto* statsRow = new QHBoxLayout(stats);
  statsRow->setContentsMargins(0, 0, 0, 0);
  statsRow->setSpacing(10);
  files_ = DiskMapBlocks::stat(QStringLiteral("0"), QStringLiteral("fichiers"), stats);
  projects_ = DiskMapBlocks::stat(QStringLiteral("0"), QStringLiteral("projets trouvés"), stats);
  known_ = DiskMapBlocks::stat(FrenchCounts::bytes(0), QStringLiteral("connus"), stats);
  statsRow->addWidget(files_);
  statsRow->addWidget(projects_);
  statsRow->addWidget(known_);
  addWidget(stats);

  check_ = new DiskMapBlocks::CheckReport(this);
  check_->hide();
  addWidget(check_);

  // Actions row.
  auto* actions = new QWidget(this);
  auto* actionsRow = new QHBoxLayout(actions);
  actionsRow->setContentsMargins(0, 0, 0, 0);
  actionsRow->setSpacing(10);
  lastScan_ = label(QString(), 11, QFont::Normal, Theme::secondary(), actions);
  actionsRow->addWidget(lastScan_);
  verifyGroup_ = new QWidget(actions);
  auto* verifyRow = new QHBoxLayout(verifyGroup_);
  verifyRow->setContentsMargins(0, 0, 0, 0);
  verifyRow->setSpacing(8);
  verifiedLine_ = label(QString(), 11, QFont::Normal, Theme::secondary(), verifyGroup_);
  helpAide(verifiedLine_,
           QStringLiteral("Date de la dernière relecture complète de ce disque avec « Vérifier les fichiers »."));
  verifyButton_ = new QPushButton(QStringLiteral("Vérifier les fichiers"), verifyGroup_);
  verifyButton_->setObjectName(QStringLiteral("verifyButton"));
  helpAide(verifyButton_,
           QStringLiteral("Relit chaque fichier et le compare à son empreinte, pour repérer ceux qui se sont "
                          "abîmés avec le temps. Lecture seule, rien n'est modifié. Compte environ 2 heures par To "
                          "sur un disque dur."));
  connect(verifyButton_, &QPushButton::clicked, this, [this] { services_.verifyDisk(volume_); });
  verifyRow->addWidget(verifiedLine_);
  verifyRow->addWidget(verifyButton_);
  actionsRow->addWidget(verifyGroup_);
  actionsRow->addStretch(1);
  // The callback may be empty, and calling an empty std::function throws, so it is tested first.
  // The control is made once, for the volume given at construction.
  if (eject && DiskMapTexts::showsEject(volume)) {
    eject_ = eject(volume, true, actions);
    actionsRow->addWidget(eject_);
  }
  queueText_ = label(QString(), 11, QFont::Normal, Theme::orange(), actions);
  queueText_->setObjectName(QStringLiteral("queueText"));
  actionsRow->addWidget(queueText_);
  scanButton_ = new QPushButton(actions);
  scanButton_->setObjectName(QStringLiteral("scanButton"));
  scanButton_->setDefault(true);  // the row's prominent button
  scanButton_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 5px 14px; }")
          .arg(Theme::css(Theme::accent())));
  helpAide(scanButton_, DiskMapTexts::scanHelp());
  // The name is saved before the scan is asked for, so a name typed without pressing Return isn't
  // left behind when the reading starts.
  connect(scanButton_, &QPushButton::clicked, this, [this] {
    view_.saveLabel(volume_);
    services_.startScan(volume_);
  });
  actionsRow->addWidget(scanButton_);
  KeyboardFocus::returnTo(scanButton_);  // hidden while its disk is read
  addWidget(actions);
}

// Can be called as often as the inputs change: it sets every state from the snapshot and keeps
// just two things between calls, the volume and whether the keyboard is parked on the check
// report.
void DiskPanel::update(const Inputs& in) {
  volume_ = in.volume;
  ScreenWidgets::setText(nameLine_,
                         DiskMapTexts::nameWithFree(TwinDisks::named(ShownName::of(in.volume.name), in.twinMark),
                                                    in.free));
  labelField_->setPlaceholderText(ShownName::of(in.volume.name));
  // A field being typed in is left alone, or a refresh in mid-word would replace the text. The
  // comparison avoids a needless setText(), which would move the cursor to the end and drop the
  // undo history.
  if (!labelField_->hasFocus() && labelField_->text() != in.label) labelField_->setText(in.label);

  // The optional is read only when it holds a value; without a scan the block is hidden and keeps
  // its last content.
  scan_->setVisible(in.scan.has_value());
  if (in.scan) scan_->show(*in.scan);

  DiskMapBlocks::setStat(files_, QString::number(in.stats.files));
  DiskMapBlocks::setStat(projects_, QString::number(in.stats.projects));
  DiskMapBlocks::setStat(known_, FrenchCounts::bytes(in.stats.bytes));

  check_->setVisible(in.check.has_value());
  if (in.check) check_->show(*in.check);

  // Empty when the library has no record of the disk, and the label is then hidden so that it
  // takes no room in the row.
  const QString last = in.record ? DiskMapTexts::lastScanLine(in.record->lastScan) : QString();
  ScreenWidgets::setText(lastScan_, last);
  lastScan_->setVisible(!last.isEmpty());

  // A disk read once can be checked file by file; a check that runs without a report yet cannot be asked again.
  const bool scanned = in.record && in.record->lastScan;
  // A record alone isn't enough: a disk that is known but has no last scan shows neither the check
  // button nor its date.
  verifyGroup_->setVisible(scanned);
  ScreenWidgets::setText(verifiedLine_, in.checkedAt ? QStringLiteral("Vérifié le ") + FrenchDates::day(*in.checkedAt)
                                                     : QStringLiteral("Jamais vérifié"));
  // The keyboard that asked for the check waits on its progress, never on the next button (« Éjecter »), and comes
  // back to the button with the result.
  const bool checking = in.check && !in.check->report;
  // Must come before the button is disabled, because Qt moves the focus off a widget as it is
  // disabled and hasFocus() would then be false. The report was made visible above, so it can take
  // the focus now.
  if (checking && verifyButton_->hasFocus()) {
    check_->setFocus(Qt::OtherFocusReason);
    keysOnCheck_ = true;
  }
  verifyButton_->setEnabled(!checking);
  // Runs after setEnabled(), as a disabled button can't take the focus. It also covers a check
  // that vanishes without a report: in.check is then empty and checking is false.
  if (!checking && keysOnCheck_) {
    keysOnCheck_ = false;
    // The focus returns only if it is still on the report or nowhere. Someone who went on to the
    // name field during the check stays there.
    const QWidget* now = window()->focusWidget();
    if ((!now || now == check_) && verifyButton_->isVisibleTo(window())) verifyButton_->setFocus(Qt::OtherFocusReason);
  }

  // At most one of the two shows: the queued kind gives the text, the scanButton kind gives the
  // button, and any other kind hides both. Each text is written only for its own kind, so a hidden
  // one keeps its old words.
  const DiskMapTexts::DiskAction action =
      DiskMapTexts::diskAction(in.volume, in.record, in.runningScans, in.scan.has_value(), in.queued);
  queueText_->setVisible(action.kind == DiskMapTexts::DiskAction::Kind::queued);
  scanButton_->setVisible(action.kind == DiskMapTexts::DiskAction::Kind::scanButton);
  if (action.kind == DiskMapTexts::DiskAction::Kind::queued) ScreenWidgets::setText(queueText_, action.text);
  if (action.kind == DiskMapTexts::DiskAction::Kind::scanButton && scanButton_->text() != action.text)
    scanButton_->setText(action.text);
  // One panel per disk: its field and buttons are heard with the disk they act on, told apart from a disk of its name.
  const QString heard = TwinDisks::named(in.volume.name, in.twinMark);
  // Set again on each update, since the action's words and the twin mark can both change. For a
  // disk heard as "Photos", the check button reads "Vérifier les fichiers : Photos".
  scanButton_->setAccessibleName(action.text + QStringLiteral(" : ") + heard);
  labelField_->setAccessibleName(QStringLiteral("Nom dans l'app : ") + heard);
  verifyButton_->setAccessibleName(verifyButton_->text() + QStringLiteral(" : ") + heard);
}
