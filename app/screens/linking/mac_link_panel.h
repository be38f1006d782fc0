#pragma once

#include "app/settings/settings_parts.h"
#include "app/linking/mac_link.h"
#include "app/screens/linking/link_assistant.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;
class SettingsGroup;

// The linking as one flat list, "Connexion des Mac": what this computer should do next to be reachable (open
// itself, show or renew its code, prepare itself as the central computer, share the work disk), the folders it
// shares, and every other computer with its link state. It keeps nothing: every row is read again at each change.
class MacLinkPanel : public QWidget {
  Q_OBJECT
 public:
  struct Action {
    enum class Kind { newCode, open, prepare, shareWork };
    Kind kind = Kind::open;
    QString label;
    QString icon;
    QString button;
    bool enabled = true;
    QString path;  // shareWork: the work disk's folder and name
    QString name;
    bool operator==(const Action&) const = default;
  };

  MacLinkPanel(const SettingsParts& parts, MacLink& link, std::optional<QString> workUUID, QWidget* parent = nullptr);

  // The action rows, in display order, for that state of the linking, the settings and the volumes.
  static QList<Action> actions(const MacLink& link, const AppSettings& settings, const QList<VolumeIdentity>& volumes,
                               const std::optional<QString>& workUUID);

  void setWorkUUID(std::optional<QString> workUUID);
  SettingsGroup* group() const { return group_; }
  const QList<Action>& shownActions() const { return shown_; }
  // A new code's confirmation while it is open.
  QMessageBox* confirmation() const { return confirmation_; }

 private:
  void rebuild();
  void run(const Action& action);

  SettingsParts parts_;
  MacLink& link_;
  std::optional<QString> workUUID_;
  SettingsGroup* group_ = nullptr;
  QList<Action> shown_;
  QString signature_;
  bool pending_ = false;
  QPointer<QMessageBox> confirmation_;
};

// The shoot set-up's linking section: the link assistant (no role step) until the user asks for every setting
// ("Tous les réglages"), then "Revenir à l'assistant" above the link panel. The choice is kept under
// "linkDetails". It offers the sharing of the disk the set-up's form chose for work.
class MacLinkSection : public QWidget {
  Q_OBJECT
 public:
  struct Source {
    SettingsParts parts;
    MacLink& link;
    LinkAssistant::Maker assistant;  // none: the section shows its details only
  };

  MacLinkSection(Source source, std::function<std::optional<QString>()> workUUID, QWidget* parent = nullptr);

  static QString detailsKey() { return QStringLiteral("linkDetails"); }
  bool showsDetails() const;
  // The work disk of the form changed.
  void workChanged();

  MacLinkPanel* panel() const { return panel_; }
  LinkAssistant* assistant() const { return assistant_; }
  QPushButton* backButton() const { return back_; }

 private:
  void showFace(bool details);

  Source source_;
  std::function<std::optional<QString>()> workUUID_;
  QVBoxLayout* column_;
  QWidget* face_ = nullptr;
  MacLinkPanel* panel_ = nullptr;
  LinkAssistant* assistant_ = nullptr;
  QPushButton* back_ = nullptr;
};
