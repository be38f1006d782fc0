/*
 * Builds a page of settings whose edits take effect at once: the inventory folder goes into the
 * settings record through change(), addresses and the new code go to MacLink. State comes back the
 * other way, through callbacks given to onRefresh that copy the record and the link's state into
 * the widgets. Two MacLink signals ask for a refresh. The list of computers is rebuilt from the
 * record, so the widgets are a view of it and not a second copy to keep right.
 */
#include "app/screens/linking/advanced_network_settings.h"

#include "app/linking/mac_link.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "app/settings/folder_chooser.h"
#include "common/platform_words.h"
#include "core/linking/team_codes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// The link and the chooser are kept by reference and must outlive the page. `workDisk` is called
// when a new code is confirmed, so it gives the disk of that moment, not of the page's creation.
AdvancedNetworkSettings::AdvancedNetworkSettings(const SettingsParts& parts, MacLink& link, FolderChooser& chooser,
                                                 std::function<std::optional<QString>()> workDisk, QWidget* parent)
    : SettingsPage(parts, parent), linkModel_(link), chooser_(chooser), workDisk_(std::move(workDisk)) {
  setObjectName(QStringLiteral("advancedNetworkSettings"));
  SettingsGroup* group = section(PlatformWords::apply(QStringLiteral("Relier les Mac")));

  // The shared inventory by hand: every keystroke is the setting.
  auto* inventoryLine = new QWidget;
  auto* inventoryRow = new QHBoxLayout(inventoryLine);
  inventoryRow->setContentsMargins(0, 0, 0, 0);
  inventory_ = new QLineEdit(inventoryLine);
  inventory_->setObjectName(QStringLiteral("inventoryField"));
  inventory_->setAccessibleName(QStringLiteral("Inventaire partagé (à la main)"));
  inventory_->setMinimumWidth(200);
  choose_ = new QPushButton(QStringLiteral("Choisir…"), inventoryLine);
  choose_->setObjectName(QStringLiteral("chooseInventory"));
  inventoryRow->addWidget(inventory_, 1);
  inventoryRow->addWidget(choose_);
  addRow(group,
         new SettingLabel(QStringLiteral("Inventaire partagé (à la main)"),
                          QStringLiteral("Seulement s'il n'est pas trouvé tout seul.")),
         inventoryLine);
  // textEdited fires for typing but not for setText, so the refresh below can fill the field
  // without writing the setting back.
  connect(inventory_, &QLineEdit::textEdited, this,
          [this](const QString& text) { change([&](AppSettings& s) { s.sharedIndexFolder = text; }); });
  connect(choose_, &QPushButton::clicked, this, [this] {
    const std::optional<QString> folder =
        chooser_.chooseFolder(QString(), this->parts().record().sharedIndexFolder, false);
    if (!folder) return;
    change([&](AppSettings& s) { s.sharedIndexFolder = *folder; });
  });
  onRefresh([this] {
    const QString stored = this->parts().record().sharedIndexFolder;
    // Setting the same text again would still move the cursor to the end, so a refresh while the
    // user types in the middle of the path would displace it.
    if (inventory_->text() != stored) inventory_->setText(stored);
  });

  // A computer off the local network, by name or address.
  auto* addressLine = new QWidget;
  auto* addressRow = new QHBoxLayout(addressLine);
  addressRow->setContentsMargins(0, 0, 0, 0);
  address_ = new QLineEdit(addressLine);
  address_->setObjectName(QStringLiteral("addressField"));
  address_->setPlaceholderText(QStringLiteral("ordinateur-central"));
  address_->setAccessibleName(PlatformWords::apply(QStringLiteral("Relier un Mac qui n'est pas sur place")));
  address_->setMinimumWidth(200);
  link_ = new QPushButton(QStringLiteral("Relier"), addressLine);
  link_->setObjectName(QStringLiteral("linkAddress"));
  link_->setEnabled(false);
  addressRow->addWidget(address_, 1);
  addressRow->addWidget(link_);
  addRow(group,
         new SettingLabel(PlatformWords::apply(QStringLiteral("Relier un Mac qui n'est pas sur place")),
                          PlatformWords::apply(
                              QStringLiteral("Nom ou adresse Tailscale d'un Mac hors du réseau local."))),
         addressLine);
  // Spaces alone enable it too: cleaning the text up is the linking's business.
  connect(address_, &QLineEdit::textChanged, this, [this](const QString& text) { link_->setEnabled(!text.isEmpty()); });
  // Shared by the button and the Return key. Return does not go through the button, so it can
  // arrive with an empty field while the button is disabled; the check stops it.
  auto send = [this] {
    if (address_->text().isEmpty()) return;
    const QString typed = address_->text();
    // Clearing also disables the button through textChanged, and a second Return finds an empty
    // field instead of adding the same computer twice.
    address_->clear();
    linkModel_.addRemote(typed);
  };
  connect(link_, &QPushButton::clicked, this, send);
  connect(address_, &QLineEdit::returnPressed, this, send);

  // The computers added by address, as stored.
  hostsHolder_ = new QWidget;
  auto* hostsColumn = new QVBoxLayout(hostsHolder_);
  hostsColumn->setContentsMargins(0, 0, 0, 0);
  hostsColumn->setSpacing(4);
  addRow(group, hostsHolder_);
  onRefresh([this] { showHosts(); });

  // A new team code, once this computer is open with a valid one.
  create_ = new QPushButton(QStringLiteral("Créer…"));
  create_->setObjectName(QStringLiteral("createCode"));
  newCodeRow_ = addRow(group,
                       new SettingLabel(QStringLiteral("Nouveau code d'équipe"),
                                        PlatformWords::apply(QStringLiteral(
                                            "Les Mac déjà reliés devront taper le nouveau code une fois."))),
                       create_);
  connect(create_, &QPushButton::clicked, this, [this] {
    // The box deletes itself on close and confirmation_ is a QPointer, so it falls back to null
    // unaided. While the question is open, further clicks do nothing.
    if (confirmation_) return;
    confirmation_ = confirmNewCode(this, linkModel_.codes().pairing, [this] {
      linkModel_.openToOthers(workDisk_ ? workDisk_() : std::nullopt, true, std::nullopt);
    });
  });
  onRefresh([this] {
    // Sharing whose state is unknown counts as off. The valid code matters to the confirmation
    // too, which shows it on the button that keeps it.
    newCodeRow_->setVisible(linkModel_.fileSharingOn().value_or(false) &&
                            TeamCodes::isValid(linkModel_.codes().pairing));
  });

  for (auto signal : {&MacLink::sharingChanged, &MacLink::situationChanged})
    connect(&linkModel_, signal, this, [this] { refresh(); });
  refresh();
}

QList<QPushButton*> AdvancedNetworkSettings::forgetButtons() const { return forget_; }

// Rebuilds the lines when the stored list differs from the one shown. Going from {a, b} to {b},
// shownHosts_ still holds two entries, so both lines are removed and one is made for b, leaving
// forget_ with a single button.
void AdvancedNetworkSettings::showHosts() {
  const QStringList hosts = parts().record().manualHosts;
  if (hosts == shownHosts_ && forget_.size() == hosts.size()) return;
  shownHosts_ = hosts;
  // These are raw pointers to buttons inside the lines deleted below, so they are dropped first.
  forget_.clear();
  QLayout* column = hostsHolder_->layout();
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const QString& entry : hosts) {
    auto* line = new QWidget(hostsHolder_);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* name = Theme::label(entry, {.size = 13, .plain = true}, line);
    name->setObjectName(QStringLiteral("remoteHost"));
    row->addWidget(name, 1);
    auto* forget = new QPushButton(QStringLiteral("Oublier"), line);
    forget->setObjectName(QStringLiteral("forgetHost"));
    forget->setAccessibleName(QStringLiteral("Oublier ") + entry);
    // `entry` is captured by value: the loop's reference points into a local list that is gone
    // when the click comes.
    connect(forget, &QPushButton::clicked, this, [this, entry] { linkModel_.removeRemote(entry); });
    row->addWidget(forget);
    column->addWidget(line);
    line->show();
    forget_.append(forget);
  }
  hostsHolder_->setVisible(!hosts.isEmpty());
  if (QWidget* row = rowOf(hostsHolder_)) row->setVisible(!hosts.isEmpty());
}

// Returns while the box is still open; the answer comes later through buttonClicked. The box
// deletes itself when closed, so a caller that keeps the pointer needs a QPointer, as
// confirmation_ is.
QMessageBox* AdvancedNetworkSettings::confirmNewCode(QWidget* parent, const QString& current,
                                                     const std::function<void()>& yes) {
  auto* box = new QMessageBox(parent);
  box->setObjectName(QStringLiteral("newCodeConfirmation"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Question);
  box->setWindowTitle(QStringLiteral("Créer un nouveau code ?"));
  box->setText(QStringLiteral("Créer un nouveau code ?"));
  box->setInformativeText(PlatformWords::apply(
      QStringLiteral("Les Mac déjà reliés devront taper le nouveau code une fois. Ton mot de passe sera demandé.")));
  QPushButton* renew = box->addButton(QStringLiteral("Nouveau code"), QMessageBox::AcceptRole);
  renew->setObjectName(QStringLiteral("confirmNewCode"));
  QPushButton* keep = box->addButton(QStringLiteral("Garder ") + TeamCodes::pretty(current), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("keepCode"));
  // Return by default, and Escape, keep the current code, so replacing it takes a deliberate
  // choice.
  box->setDefaultButton(keep);
  box->setEscapeButton(keep);
  // `yes` is copied because this function has returned, and its argument may be gone, by the time
  // of the click.
  QObject::connect(box, &QMessageBox::buttonClicked, box, [box, renew, yes](QAbstractButton* clicked) {
    if (clicked == renew && yes) yes();
    box->close();
  });
  box->open();
  return box;
}
