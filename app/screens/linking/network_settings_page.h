#pragma once

#include "app/linking/mac_link.h"
#include "app/screens/settings/settings_page.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <optional>

class AdvancedNetworkSettings;
class AdvancedOptions;
class ChoiceTile;
class FolderChooser;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TeamCode;

// What this computer is among the production's computers and its links to the others on the local network: the
// role, this computer opened to the others with its team code, the computers found and their "Relier", the disks
// it shares, the shared inventory, the editors' sync. Everything shown is read from the linking and the settings;
// every control calls one operation of the linking or binds one setting.
class NetworkSettingsPage : public SettingsPage {
  Q_OBJECT
 public:
  enum class Part { all, role, postes };

  // What the page asks of the application beside the linking and the settings.
  struct Services {
    std::function<std::optional<QString>()> workDisk;      // the current work disk's identifier
    std::function<bool()> sharingIndex;                    // the inventory exchange runs
    std::function<void()> shareIndex;                      // publish or take in the inventory now
    std::function<void()> openSync;                        // show the editors' sync screen
    std::function<QWidget*(QWidget* parent)> roleChooser;  // the role chooser of the role block
  };

  NetworkSettingsPage(const SettingsParts& parts, MacLink& link, FolderChooser& chooser, Services services, Part part,
                      QWidget* parent = nullptr);

  MacLink& link() const { return link_; }
  Part part() const { return part_; }
  // This computer is open to the others: its sharing answers, the account exists and its code is valid.
  bool open() const;
  // The pairing code onto the clipboard; the button reads "Copié" from then on.
  void copy();

  // For the tests: the linking block's pieces.
  QWidget* diagram() const { return diagram_; }
  QLabel* codeLine() const { return codeLine_; }
  TeamCode* teamCode() const { return teamCode_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* openButton() const { return openButton_; }
  QWidget* proposal() const { return proposal_; }
  QLabel* proposalLine() const { return proposalLine_; }
  QPushButton* takeCodeButton() const { return takeCode_; }
  QWidget* searchingRow() const { return searching_; }
  // One row per computer of the list, in its order.
  QList<QWidget*> peerRows() const { return peerRows_; }
  QLabel* messageLine() const { return message_; }
  AdvancedOptions* fold() const { return fold_; }
  QList<ChoiceTile*> shareTiles() const { return shareTiles_; }
  ChoiceTile* addShareTile() const { return addShare_; }
  QLabel* shareHint() const { return shareHint_; }
  QLabel* inventoryLine() const { return inventory_; }
  QPushButton* inventoryButton() const { return inventoryButton_; }
  QProgressBar* inventoryProgress() const { return inventoryProgress_; }
  QLabel* lastExchangeLine() const { return lastExchange_; }
  QPushButton* syncButton() const { return syncButton_; }
  QLabel* syncCaption() const { return syncCaption_; }
  AdvancedNetworkSettings* advanced() const { return advanced_; }
  // The menu opened last (a share tile's, or the disks to share), while it is open.
  QMenu* openMenu() const { return openMenu_; }

  static QString foldKey() { return QStringLiteral("optionsAvancees.postes"); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildLinking(QVBoxLayout* into);
  void buildAdvanced();
  void showPeers();
  void showShares();
  QList<VolumeIdentity> sharableDisks() const;
  QString exchangePath() const;

  MacLink& link_;
  FolderChooser& chooser_;
  Services services_;
  Part part_;
  bool copied_ = false;
  bool opening_ = false;

  QWidget* diagram_ = nullptr;
  QLabel* codeLine_ = nullptr;
  QWidget* codeRow_ = nullptr;
  TeamCode* teamCode_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QWidget* proposal_ = nullptr;
  QLabel* proposalLine_ = nullptr;
  QPushButton* takeCode_ = nullptr;
  QWidget* searching_ = nullptr;
  QWidget* peersHolder_ = nullptr;
  QList<QWidget*> peerRows_;
  QStringList shownPeers_;
  QLabel* message_ = nullptr;
  AdvancedOptions* fold_ = nullptr;
  QWidget* sharesHolder_ = nullptr;
  QList<ChoiceTile*> shareTiles_;
  ChoiceTile* addShare_ = nullptr;
  QStringList shownShares_;
  QLabel* shareHint_ = nullptr;
  QLabel* inventory_ = nullptr;
  QPushButton* inventoryButton_ = nullptr;
  QProgressBar* inventoryProgress_ = nullptr;
  QLabel* lastExchange_ = nullptr;
  QPushButton* syncButton_ = nullptr;
  QLabel* syncCaption_ = nullptr;
  AdvancedNetworkSettings* advanced_ = nullptr;
  QPointer<QMenu> openMenu_;
};
