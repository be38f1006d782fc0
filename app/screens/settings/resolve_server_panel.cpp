/*
 * Shows and edits this computer's part in sharing Resolve projects: its role, the central
 * computer's address, the server's state and the project backup. User actions write to the
 * settings record or call the server object, and the display is rebuilt from those two in redraw.
 * Changes from either side are gathered into one redraw on the next turn of the event loop. redraw
 * sets widgets whose signals also write settings, so it blocks those signals while it does so.
 */
#include "app/screens/settings/resolve_server_panel.h"

#include "app/editing/resolve_server.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/theme.h"
#include "app/settings/settings_parts.h"
#include "common/platform_words.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

ResolveServerPanel::ResolveServerPanel(const SettingsParts& parts, ResolveServer& server, QWidget* parent)
    : QWidget(parent), parts_(parts), server_(server) {
  setObjectName(QStringLiteral("resolveServerPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* roleLine = new QHBoxLayout;
  roleLine->addWidget(Theme::label(PlatformWords::apply(QStringLiteral("Ce Mac")), {}, this));
  role_ = new QComboBox(this);
  role_->setObjectName(QStringLiteral("serverRole"));
  role_->setAccessibleName(PlatformWords::apply(QStringLiteral("Ce Mac")));
  // Each entry carries its role as data, and both directions go through that data, so the order of
  // the entries can change without changing what is stored.
  role_->addItem(QStringLiteral("N'utilise pas le serveur"), int(ResolveServerPlace::aucun));
  role_->addItem(QStringLiteral("Héberge le serveur (ordinateur central)"), int(ResolveServerPlace::ceMac));
  role_->addItem(QStringLiteral("Se connecte à l'ordinateur central"), int(ResolveServerPlace::autreMac));
  roleLine->addWidget(role_);
  roleLine->addStretch(1);
  column->addLayout(roleLine);
  // activated reports the user's own choice, including picking the current entry again; that case
  // returns below without a write or a new probe.
  connect(role_, &QComboBox::activated, this, [this](int index) {
    const auto place = ResolveServerPlace(role_->itemData(index).toInt());
    if (place == parts_.record().resolveServerRole) return;
    parts_.change([place](AppSettings& s) { s.resolveServerRole = place; });
    // At once: the keep-awake is taken or ended and a probe starts, without waiting for the next pass.
    server_.tick();
  });

  addressRow_ = new QWidget(this);
  auto* addressColumn = new QVBoxLayout(addressRow_);
  addressColumn->setContentsMargins(0, 0, 0, 0);
  addressColumn->setSpacing(4);
  const QString addressTitle = QStringLiteral("Adresse de l'ordinateur central (ex. 169.254.12.34)");
  addressColumn->addWidget(Theme::label(addressTitle, {.size = 12}, addressRow_));
  address_ = new QLineEdit(addressRow_);
  address_->setObjectName(QStringLiteral("serverAddress"));
  address_->setAccessibleName(addressTitle);
  addressColumn->addWidget(address_);
  column->addWidget(addressRow_);
  // Typing stores the address at each keystroke but does not start a check, which waits for Return
  // or the button.
  connect(address_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { parts_.change([&](AppSettings& s) { s.resolveServerAddress = typed; }); });
  connect(address_, &QLineEdit::returnPressed, this, [this] { server_.check(); });

  statusRow_ = new QWidget(this);
  auto* status = new QHBoxLayout(statusRow_);
  status->setContentsMargins(0, 0, 0, 0);
  status->setSpacing(6);
  statusText_ = Theme::label(QString(), {.weight = QFont::DemiBold, .wrap = true}, statusRow_);
  statusText_->setObjectName(QStringLiteral("serverStatus"));
  status->addWidget(statusText_, 1);
  check_ = new QPushButton(QStringLiteral("Vérifier"), statusRow_);
  check_->setObjectName(QStringLiteral("serverCheck"));
  status->addWidget(check_, 0, Qt::AlignVCenter);
  column->addWidget(statusRow_);
  connect(check_, &QPushButton::clicked, this, [this] { server_.check(); });

  guidance_ = Theme::caption(QString(), this);
  guidance_->setObjectName(QStringLiteral("serverGuidance"));
  column->addWidget(guidance_);
  // The list is an empty container here; redraw fills it and clears it again through
  // addressColumn_.
  addressList_ = new QWidget(this);
  addressColumn_ = new QVBoxLayout(addressList_);
  addressColumn_->setContentsMargins(0, 0, 0, 0);
  addressColumn_->setSpacing(4);
  column->addWidget(addressList_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  Theme::setColour(divider, Theme::border());
  column->addWidget(divider);

  backup_ = new QCheckBox(QStringLiteral("Sauvegarder le projet Resolve ouvert toutes les 30 minutes"), this);
  backup_->setObjectName(QStringLiteral("serverBackup"));
  column->addWidget(backup_);
  // toggled also fires when the box is set by code, which is why redraw blocks the box's signals.
  connect(backup_, &QCheckBox::toggled, this,
          [this](bool on) { parts_.change([on](AppSettings& s) { s.resolveBackup = on; }); });

  auto* backupLine = new QHBoxLayout;
  backupNow_ = new QPushButton(QStringLiteral("Sauvegarder maintenant"), this);
  backupNow_->setObjectName(QStringLiteral("serverBackupNow"));
  backupLine->addWidget(backupNow_, 0, Qt::AlignVCenter);
  progress_ = new QProgressBar(this);
  // A range of 0 to 0 makes Qt show a busy bar with no percentage, as the length of a backup is
  // not known here.
  progress_->setRange(0, 0);
  progress_->setFixedSize(60, 8);
  progress_->setTextVisible(false);
  backupLine->addWidget(progress_, 0, Qt::AlignVCenter);
  message_ = Theme::caption(QString(), this);
  message_->setObjectName(QStringLiteral("serverBackupMessage"));
  // At most two lines of a long message.
  message_->setMaximumHeight(message_->fontMetrics().lineSpacing() * 2 + 2);
  backupLine->addWidget(message_, 1, Qt::AlignVCenter);
  column->addLayout(backupLine);
  connect(backupNow_, &QPushButton::clicked, this, [this] { server_.backupNow(); });

  column->addWidget(
      Theme::caption(QStringLiteral("Le projet est exporté (.drp) dans 1-PROJET/BACKUPS RESOLVE du dossier projet "
                                    "du même nom. Rien n'est jamais effacé. Resolve doit être ouvert, avec les "
                                    "scripts externes autorisés."),
                     this));

  // Several notices in a row cost one redraw: the first sets pending_ and starts the timer, the
  // following ones return. The delay also means that redraw, which deletes widgets, runs outside
  // the signal that asked for it. With this as the timer's context, a panel destroyed in between
  // is not called.
  const auto later = [this] {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { redraw(); });
  };
  onSettingsShown(parts_, this, later);
  connect(&server_, &ResolveServer::changed, this, later);
  // Drawn directly so that the panel starts out filled in. The connection to changed is already
  // made, so what refreshFacts finds can reach the display.
  redraw();
  // The addresses and whether Resolve runs, as they are now.
  server_.refreshFacts();
}

QColor ResolveServerPanel::statusColour() const { return colour_; }

// Reads the link and address pairs back from the labels on screen, not from the server, so the
// result is what the last redraw showed.
QList<QPair<QString, QString>> ResolveServerPanel::addressRows() const {
  QList<QPair<QString, QString>> rows;
  for (QWidget* row : addressList_->findChildren<QWidget*>(QStringLiteral("serverAddressRow"))) {
    // The link's label is created before the address's, and findChildren keeps that order, so
    // index 0 is the link and 1 the address. Adding a third label to the row would make the size
    // test drop it.
    const auto labels = row->findChildren<QLabel*>();
    if (labels.size() == 2) rows.append({labels[0]->text(), labels[1]->text()});
  }
  return rows;
}

void ResolveServerPanel::redraw() {
  // Cleared first, so that a change arriving during the redraw can schedule another one.
  pending_ = false;
  const AppSettings& s = parts_.record();
  const ResolveServerPlace place = s.resolveServerRole;
  {
    const QSignalBlocker block(role_);
    // findData gives -1 for a role that has no entry, which leaves the box without a selection.
    role_->setCurrentIndex(role_->findData(int(place)));
  }
  addressRow_->setVisible(place == ResolveServerPlace::autreMac);
  // A field that has the focus is left alone, so a redraw does not replace the text or move the
  // cursor under someone typing.
  if (address_->text() != s.resolveServerAddress && !address_->hasFocus()) address_->setText(s.resolveServerAddress);

  statusRow_->setVisible(place != ResolveServerPlace::aucun);
  const std::optional<bool> reachable = server_.reachable();
  QString text;
  // Three states: no value means no answer yet, true that the server answered, false that it did
  // not. The failure text depends on the role, since the user must look at this computer in one
  // case and at the link to the other in the other case.
  if (!reachable) {
    colour_ = Theme::secondary();
    text = QStringLiteral("Vérification…");
  } else if (*reachable) {
    colour_ = Theme::greenDot();
    text = QStringLiteral("Le serveur répond ✓");
  } else {
    colour_ = Theme::red();
    text = place == ResolveServerPlace::ceMac
               ? QStringLiteral("Le serveur ne répond pas : installe ou lance « DaVinci Resolve Project Server ».")
               : QStringLiteral("L'ordinateur central ne répond pas : câble, adresse, ou serveur arrêté.");
  }
  statusText_->setText(text);
  // The dot receives its colour when constructed, so a new one is made each time. Deleting the old
  // widget also takes it out of the layout, and index 0 puts the new one before the text.
  delete dot_;
  dot_ = new ColourDot(colour_, 8, QSize(8, 8), statusRow_);
  // The cast relies on the constructor having given statusRow_ a QHBoxLayout; a different layout
  // there must be matched here.
  static_cast<QHBoxLayout*>(statusRow_->layout())->insertWidget(0, dot_, 0, Qt::AlignVCenter);

  // Stays empty when the server is not used, and the label is then hidden so that it takes no
  // space.
  QString guidance;
  if (place == ResolveServerPlace::ceMac)
    guidance = PlatformWords::apply(
        QStringLiteral("Ce Mac reste éveillé tant que l'app tourne. Sur le portable, dans Resolve : Gestionnaire de "
                       "projets › Réseau › Ajouter une base de projets, puis l'une de ces adresses :"));
  else if (place == ResolveServerPlace::autreMac)
    guidance = QStringLiteral(
        "L'adresse est affichée dans l'app de l'ordinateur central (Réglages › Serveur de projets Resolve). Par câble "
        "Thunderbolt, prends celle marquée « Câble Thunderbolt ».");
  guidance_->setText(guidance);
  guidance_->setVisible(!guidance.isEmpty());

  // Cleared whatever the role, so addresses from an earlier role or an earlier probe do not
  // linger.
  clearLayout(addressColumn_);
  if (place == ResolveServerPlace::ceMac) {
    for (const ResolveServerProbe::Address& a : server_.addresses()) {
      auto* row = new QWidget(addressList_);
      // addressRows finds the rows by this name.
      row->setObjectName(QStringLiteral("serverAddressRow"));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(Theme::label(a.link, {.size = 12, .colour = Theme::secondary(), .plain = true}, row));
      line->addStretch(1);
      QLabel* ip = Theme::label(a.ip, {.size = 12, .weight = QFont::DemiBold, .plain = true}, row);
      // The address has to be entered on another computer, so it can be selected and copied.
      ip->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      line->addWidget(ip);
      addressColumn_->addWidget(row);
    }
  }
  addressList_->setVisible(place == ResolveServerPlace::ceMac);

  {
    // Without the blocker, showing the stored value would fire toggled and write the setting
    // again.
    const QSignalBlocker block(backup_);
    backup_->setChecked(s.resolveBackup);
  }
  // A backup can start when none is running and Resolve is open: with Resolve closed, or during a
  // backup, the button is disabled.
  backupNow_->setEnabled(!server_.backingUp() && server_.resolveRunning());
  progress_->setVisible(server_.backingUp());
  // No message and an empty message differ: nullopt hides the label, while an empty string would
  // leave it visible and blank.
  message_->setText(server_.backupMessage().value_or(QString()));
  message_->setVisible(server_.backupMessage().has_value());
}
