#include "app/screens/settings/editing_page.h"

#include "app/settings/folder_chooser.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/project_template.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

EditingPage::EditingPage(SettingsHost& host, FolderChooser& chooser, const Maker& templateEditor, QWidget* parent)
    : SettingsPage(host, parent), chooser_(chooser) {
  SettingsGroup* top = section(std::nullopt);
  addRow(top, new BlockHeader(QStringLiteral("film"), QStringLiteral("Montage"),
                              QStringLiteral("Les logiciels reliés (Resolve, Capture One, Lightroom Classic) et les "
                                             "versions légères (proxys).")));

  fold_ = new AdvancedOptions(QStringLiteral("optionsAvancees.montage"), this);
  column()->addWidget(fold_);
  SettingsGroup* projects = section(QStringLiteral("Nouveaux projets"), fold_->content());

  // The model folder copied into every new project.
  auto* pathLine = new QWidget;
  auto* pathRow = new QHBoxLayout(pathLine);
  pathRow->setContentsMargins(0, 0, 0, 0);
  pathRow->setSpacing(8);
  path_ = new QLineEdit(pathLine);
  path_->setObjectName(QStringLiteral("templatePath"));
  path_->setAccessibleName(QStringLiteral("Modèle de projet"));
  path_->setMinimumWidth(180);
  pathRow->addWidget(path_, 1);
  choose_ = new QPushButton(QStringLiteral("Choisir…"), pathLine);
  choose_->setObjectName(QStringLiteral("chooseTemplate"));
  pathRow->addWidget(choose_);
  addRow(projects,
         new SettingLabel(QStringLiteral("Modèle de projet"),
                          QStringLiteral("Le dossier copié pour chaque nouveau projet P-.")),
         pathLine);
  connect(path_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { change([&](AppSettings& s) { s.templatePath = typed; }); });
  connect(choose_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> folder =
            chooser_.chooseFolder(QStringLiteral("Modèle de projet"), this->host().settings().templatePath, false))
      change([&](AppSettings& s) { s.templatePath = *folder; });
  });
  status_ = note(QString(), nullptr);
  status_->setObjectName(QStringLiteral("templateStatus"));
  addRow(projects, status_);
  onRefresh([this] {
    const QString stored = this->host().settings().templatePath;
    if (path_->text() != stored && !path_->hasFocus()) path_->setText(stored);
    checkTemplateFolder();
  });
  copyFiles_ = toggle(
      projects, QStringLiteral("Copier aussi les fichiers du modèle"), QStringLiteral("Sinon seulement les dossiers."),
      [](const AppSettings& s) { return s.copyTemplateFiles; },
      [](AppSettings& s, bool on) { s.copyTemplateFiles = on; });
  copyFiles_->setObjectName(QStringLiteral("copyTemplateFiles"));

  if (templateEditor) addRow(projects, templateEditor(nullptr));

  // The same list as text, one folder per line.
  auto* textHolder = new QWidget;
  auto* textColumn = new QVBoxLayout(textHolder);
  textColumn->setContentsMargins(0, 0, 0, 0);
  textColumn->setSpacing(6);
  textButton_ = new QToolButton(textHolder);
  textButton_->setObjectName(QStringLiteral("foldersTextDisclosure"));
  textButton_->setText(QStringLiteral("Modifier en texte (un dossier par ligne)"));
  textButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  textButton_->setIcon(Icons::icon(QStringLiteral("chevron.right"), Theme::secondary()));
  textButton_->setCheckable(true);
  textButton_->setAutoRaise(true);
  textColumn->addWidget(textButton_, 0, Qt::AlignLeft);
  textBlock_ = new QWidget(textHolder);
  auto* blockColumn = new QVBoxLayout(textBlock_);
  blockColumn->setContentsMargins(0, 0, 0, 0);
  blockColumn->setSpacing(6);
  text_ = new QPlainTextEdit(textBlock_);
  text_->setObjectName(QStringLiteral("foldersText"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  text_->setFont(mono);
  text_->setFixedHeight(140);
  blockColumn->addWidget(text_);
  auto* under = new QHBoxLayout;
  QLabel* help = note(HelpTexts::projectTemplate() + QStringLiteral(" Un dossier par ligne."), textBlock_);
  under->addWidget(help, 1);
  textStandard_ = new QPushButton(QStringLiteral("Structure par défaut"), textBlock_);
  textStandard_->setObjectName(QStringLiteral("textStandardFolders"));
  textStandard_->setFont(Theme::font(11));
  under->addWidget(textStandard_, 0, Qt::AlignTop);
  blockColumn->addLayout(under);
  textBlock_->hide();
  textColumn->addWidget(textBlock_);
  addRow(projects, textHolder);
  connect(textButton_, &QToolButton::toggled, this, &EditingPage::showText);
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    if (loading_ || !textBlock_->isVisible()) return;
    const QStringList folders = ProjectTemplate::parse(text_->toPlainText()).folders;
    if (folders != this->host().settings().projectFolders) change([&](AppSettings& s) { s.projectFolders = folders; });
  });
  connect(textStandard_, &QPushButton::clicked, this,
          [this] { text_->setPlainText(ProjectTemplate::standard().folders.join(QLatin1Char('\n'))); });

  column()->addStretch(1);
  refresh();
}

void EditingPage::showText(bool open) {
  textButton_->setIcon(
      Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondary()));
  textBlock_->setVisible(open);
  if (!open) return;
  // The text catches up with the list each time it comes into view; a different text is stored as it reads.
  text_->setPlainText(host().settings().projectFolders.join(QLatin1Char('\n')));
}

void EditingPage::checkTemplateFolder() {
  const QString path = host().settings().templatePath;
  const int ticket = ++checkTicket_;
  const auto show = [this](const QString& text, const QColor& colour) {
    status_->setText(text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(colour)));
    if (QWidget* row = rowOf(status_)) row->setVisible(!text.isEmpty());
  };
  if (path.isEmpty()) {
    show(QStringLiteral("Modèle intégré : les dossiers de la liste ci-dessous sont créés dans chaque nouveau projet."),
         Theme::secondary());
    return;
  }
  // The path may be on a network disk: looked at off the main thread, the last look wins.
  Async::run(
      this, [path] { return QFileInfo::exists(path); },
      [this, ticket, show](bool exists) {
        if (ticket != checkTicket_) return;
        if (exists)
          show(QString(), Theme::secondary());
        else
          show(QStringLiteral("Modèle introuvable : seuls les dossiers standard seront créés."), Theme::orange());
      });
}
