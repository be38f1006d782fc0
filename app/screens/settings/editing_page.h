#pragma once

#include "app/screens/settings/settings_page.h"
#include "core/integrations/linked_app.h"

#include <QMap>

#include <functional>
#include <optional>

class AdvancedOptions;
class FolderChooser;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class ResolveServer;

namespace Shell {
class SetupGate;
}

// What the editing page asks of the editing applications, each time it redraws; unset, nothing is installed.
struct EditingPageServices {
  std::function<std::optional<QString>(LinkedApp)> location;  // where the application is; none when absent
  std::function<bool()> captureOneInstalled;
  std::function<std::optional<QString>()> proxyGenerator;
  std::function<void(const QStringList&)> setResolveFolders;  // the folders the next preparations take
  ResolveServer* server = nullptr;
};

// The editing page: the editing applications opened after an import and whether each is installed, the Premiere
// file, the Capture One style, how proxies are made and the disk they are copied to; in its fold, the folders Resolve
// receives, the timeline of new Resolve projects, what every new project is made from (a model folder, or the
// folder template, as a tree and as text) and the Resolve project server.
class EditingPage : public SettingsPage {
  Q_OBJECT
 public:
  // `templateEditor` makes the template tree, which belongs to the projects' screens.
  using Maker = std::function<QWidget*(QWidget* parent)>;
  using Services = EditingPageServices;
  // The folder choices of Resolve, in order, and the timeline sizes and frame rates offered.
  static const QStringList& resolveFolderChoices();
  struct Resolution {
    QString label;
    int width;
    int height;
  };
  static const QList<Resolution>& resolutions();
  static const QList<double>& frameRates();

  EditingPage(const SettingsParts& parts, FolderChooser& chooser, const Maker& templateEditor, Services services = {},
              QWidget* parent = nullptr);

  // The row of each linked application: its badge ("Détecté" or "Pas installé").
  QLabel* appBadge(LinkedApp app) const { return badges_.value(app); }
  QWidget* appRow(LinkedApp app) const { return appRows_.value(app); }
  QCheckBox* autoOpen() const { return autoOpen_; }
  QCheckBox* premiere() const { return premiere_; }
  QLineEdit* captureOneStyle() const { return style_; }
  QComboBox* proxyEngine() const { return engine_; }
  QLabel* proxyGeneratorWarning() const { return engineWarning_; }
  QComboBox* proxyDisk() const { return proxyDisk_; }
  QCheckBox* resolveFolder(const QString& name) const { return folders_.value(name); }
  QComboBox* timelineSize() const { return size_; }
  QWidget* customSizeRow() const { return customRow_; }
  QSpinBox* customWidth() const { return width_; }
  QSpinBox* customHeight() const { return height_; }
  QComboBox* timelineRate() const { return rate_; }
  // The Resolve server block; none while Resolve is not installed.
  Shell::SetupGate* serverGate() const { return gate_; }
  // Whether the first look for the installed applications, made off the main thread, has come back.
  bool probed() const { return probed_; }

  AdvancedOptions* fold() const { return fold_; }
  QLineEdit* templatePath() const { return path_; }
  QPushButton* chooseButton() const { return choose_; }
  QLabel* templateStatus() const { return status_; }
  QCheckBox* copyTemplateFiles() const { return copyFiles_; }
  QToolButton* textDisclosure() const { return textButton_; }
  QPlainTextEdit* foldersText() const { return text_; }
  QPushButton* textStandardButton() const { return textStandard_; }

 private:
  void showText(bool open);
  void checkTemplateFolder();
  void buildApps();
  void buildProxies();
  void buildResolveFolders();
  void buildTimeline();
  void buildServer();
  std::optional<QString> location(LinkedApp app) const;
  // Looks on the pool for the applications this computer has; the page draws the last answer.
  void probe();
  void buildServerBlock();

  // What the last look found.
  struct Found {
    QMap<LinkedApp, std::optional<QString>> where;
    bool resolveInstalled = false;
    bool captureOne = false;
    bool generator = false;
  };
  Found found_;
  bool probed_ = false;

  FolderChooser& chooser_;
  Services services_;
  QMap<LinkedApp, QLabel*> badges_;
  QMap<LinkedApp, QWidget*> appRows_;
  QCheckBox* autoOpen_ = nullptr;
  QCheckBox* premiere_ = nullptr;
  QLineEdit* style_ = nullptr;
  QComboBox* engine_ = nullptr;
  QLabel* engineWarning_ = nullptr;
  QComboBox* proxyDisk_ = nullptr;
  QMap<QString, QCheckBox*> folders_;
  QComboBox* size_ = nullptr;
  QWidget* customRow_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QComboBox* rate_ = nullptr;
  bool customSize_ = false;
  QWidget* serverHolder_ = nullptr;
  Shell::SetupGate* gate_ = nullptr;
  AdvancedOptions* fold_;
  QLineEdit* path_;
  QPushButton* choose_;
  QLabel* status_;
  QCheckBox* copyFiles_;
  QToolButton* textButton_;
  QWidget* textBlock_;
  QPlainTextEdit* text_;
  QPushButton* textStandard_;
  bool loading_ = false;
  int checkTicket_ = 0;
};
