/*
 * Builds the phone-following block of the settings and keeps it in step with the models. A click
 * on the checkbox stores the setting and then has the tunnel apply it, while a click on the button
 * asks for confirmation before the page gets a new key. Changes from elsewhere come back through
 * the two model signals, which both end in refresh.
 */
#include "app/screens/settings/tracking_settings.h"

#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/theme.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/tunnel.h"
#include "common/platform_words.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// The models, page and tunnel are held by reference and not owned, so they must outlive this
// widget: its click handlers and refresh use them long after construction.
TrackingSettings::TrackingSettings(SettingsModel& settings, LibraryModel& library, StatusPageServer& page,
                                   Tunnel& tunnel, QWidget* parent)
    : QWidget(parent), settings_(settings), library_(library), page_(page), tunnel_(tunnel) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(
      new BlockHeader(QStringLiteral("iphone"), QStringLiteral("Suivi"),
                      PlatformWords::apply(QStringLiteral(
                          "Suivre le tournage sur ton téléphone, sur le même Wi-Fi. Le QR code est sur l'écran Suivi, "
                          "bouton « iPhone ».")),
                      this));

  // What goes where: this computer, a summary, the phone.
  auto* flow = new QHBoxLayout;
  flow->setSpacing(10);
  flow->addWidget(Theme::label(PlatformWords::apply(QStringLiteral("Ce Mac")), {13, QFont::DemiBold}, this));
  link_ = Theme::label(QStringLiteral("→ un résumé : cartes, feux →"), {12, QFont::Normal, Theme::secondary()}, this);
  flow->addWidget(link_);
  phone_ = Theme::label(QStringLiteral("Ton téléphone"), {13, QFont::DemiBold}, this);
  flow->addWidget(phone_);
  flow->addStretch(1);
  column->addLayout(flow);

  auto* publicRow = new QHBoxLayout;
  auto* publicLabel = new SettingLabel(
      QStringLiteral("Accès de partout (expérimental)"),
      QStringLiteral("Un lien qui marche aussi hors du Wi-Fi du tournage. Passe par Cloudflare (ou Tailscale), hors "
                     "de Suisse, qui voit le résumé (projets, cartes, disques ; jamais les fichiers). Sans garantie, "
                     "éteint par défaut."),
      this);
  publicRow->addWidget(publicLabel, 1);
  everywhere_ = new QCheckBox(this);
  // The box has no text of its own, as its title is a separate label, so the title is repeated
  // here for screen readers.
  everywhere_->setAccessibleName(QStringLiteral("Accès de partout (expérimental)"));
  publicRow->addWidget(everywhere_, 0, Qt::AlignTop);
  column->addLayout(publicRow);
  connect(everywhere_, &QCheckBox::toggled, this, [this](bool on) {
    // A toggle that matches the stored value has nothing to save, and the tunnel is left alone.
    if (settings_.settings().statusPagePublic == on) return;
    settings_.changeSettings([on](AppSettings& s) { s.statusPagePublic = on; });
    // apply takes no argument, so the new value is stored before it is called.
    tunnel_.apply();
  });

  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(new SettingLabel(QStringLiteral("Nouveau code"),
                                     QStringLiteral("Coupe l'accès à tous les anciens liens et QR codes."), this),
                    1);
  change_ = new QPushButton(QStringLiteral("Changer…"), this);
  keyRow->addWidget(change_, 0, Qt::AlignTop);
  column->addLayout(keyRow);
  connect(change_, &QPushButton::clicked, this, [this] {
    QMessageBox ask(QMessageBox::Question, PlatformWords::apply(QStringLiteral("Changer le code de la page iPhone ?")),
                    QStringLiteral("Les téléphones devront rescanner le QR code."), QMessageBox::NoButton, this);
    ask.setObjectName(QStringLiteral("newKeyQuestion"));
    QPushButton* renew = ask.addButton(QStringLiteral("Nouveau code"), QMessageBox::AcceptRole);
    ask.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    // Blocks in its own event loop until the question is closed. Escape or closing the window
    // counts as the reject button, so the key changes only on an explicit click on the other one.
    ask.exec();
    if (ask.clickedButton() == renew) page_.newKey();
  });

  connect(&settings_, &SettingsModel::settingsChanged, this, &TrackingSettings::refresh);
  connect(&library_, &LibraryModel::eventChanged, this, &TrackingSettings::refresh);
  // Sets the first state; it has to come after the checkbox and both labels exist.
  refresh();
}

bool TrackingSettings::phoneOn() const { return library_.event().has_value(); }

void TrackingSettings::refresh() {
  // setChecked emits toggled when the value changes; blocked here, so showing a stored setting
  // never runs the click handler.
  const QSignalBlocker quiet(everywhere_);
  everywhere_->setChecked(settings_.settings().statusPagePublic);
  // With a shoot the link is good and the phone lit; without one the link has no verdict.
  Theme::setColour(phone_, phoneOn() ? Theme::text() : Theme::secondary());
  Theme::setColour(link_, phoneOn() ? Theme::green() : Theme::secondary());
}
