/*
 * Builds the editing settings page: linked applications and proxies in view, then a fold with the
 * Resolve folders, timeline, new projects and project server. Widgets write through change() and
 * are redrawn by callbacks registered with onRefresh(). What is installed is held in found_, which
 * probe() fills off the main thread; until its answer comes, the application rows read as absent.
 * The order in the constructor matters: fold_ must exist before the builders that add to its
 * content, and serverHolder_ before probe(), whose answer may call buildServerBlock().
 */
#include "app/screens/settings/editing_page.h"

#include "app/editing/editing_apps.h"
#include "app/model/disks_model.h"
#include "app/editing/resolve_server.h"
#include "app/settings/folder_chooser.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/resolve_server_panel.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "core/ingest/project_template.h"
#include "core/integrations/resolve_prep_request.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// The fixed wording of one application row. The symbol is the icon drawn while the application is
// not found; once it is, the row shows the application's own icon.
struct AppTexts {
  QString name;
  QString symbol;
  QString does;
  QString needs;
};

// A value outside the three cases gives empty texts, so a new LinkedApp needs its case here or its
// row appears without a name.
AppTexts textsOf(LinkedApp app) {
  switch (app) {
    case LinkedApp::resolve:
      return {QStringLiteral("DaVinci Resolve"), QStringLiteral("film.stack"),
              QStringLiteral(
                  "Après l'import d'une carte vidéo, crée ou ouvre le projet et range les fichiers par jour et "
                  "par caméra. En tournage, ajoute les nouveaux fichiers au fur et à mesure."),
              PlatformWords::apply(QStringLiteral(
                  "Demande DaVinci Resolve Studio (payant) : la version gratuite ne se laisse pas piloter par une "
                  "autre app (scripts externes). Dans Resolve : Préférences › Système › Général › Scripts externes : "
                  "Local (Vantel ouvre Resolve si besoin). Plusieurs Mac sur le même projet : Project Server de "
                  "Resolve, en option (Réglages › Montage › Options avancées)."))};
    case LinkedApp::captureOne:
      return {QStringLiteral("Capture One"), QStringLiteral("camera.aperture"),
              QStringLiteral("Après l'import d'une carte photo, ouvre la session du projet, y ajoute les photos "
                             "copiées (sans les recopier) et applique ton style aux nouvelles photos."),
              QStringLiteral("Capture One Pro, autorisé à être piloté par Vantel.")};
    case LinkedApp::lightroom:
      return {QStringLiteral("Adobe Lightroom Classic"), QStringLiteral("photo.on.rectangle.angled"),
              QStringLiteral("Après l'import d'une carte photo, ouvre Lightroom Classic sur le dossier des photos "
                             "copiées : sa fenêtre d'importation s'ouvre, tu choisis le catalogue et les réglages."),
              QStringLiteral("Lightroom Classic (abonnement Adobe). Pas de pilotage du catalogue : Lightroom n'a pas "
                             "de scripts, l'importation se termine dans sa propre fenêtre.")};
  }
  return {};
}

// These labels are for display; the picker stores the enum's number, so a wording can change
// without touching saved settings.
QString engineLabel(ProxyEngine e) {
  switch (e) {
    case ProxyEngine::none: return QStringLiteral("Aucun");
    case ProxyEngine::blackmagic: return QStringLiteral("Blackmagic Proxy Generator");
    case ProxyEngine::ffmpeg: return QStringLiteral("FFmpeg (dans l'app)");
  }
  return {};
}

QString rateLabel(double fps, bool listed) {
  // Listed rates with at most three decimals; another stored rate as French writes a number (« 23,976 »), whatever
  // the session's language.
  const QLocale french(QLocale::French);
  // Three fixed decimals, then the trailing zeros go, with the separator when nothing is left
  // after it: 25 becomes "25,000" and then "25", 59.94 becomes "59,940" and then "59,94", and
  // 23.976 stays "23,976". In "30,000" the match starts at the separator, so the 0 of 30 is kept.
  const QString number = listed ? french.toString(fps, 'f', 3).remove(QRegularExpression(QStringLiteral("[.,]?0+$")))
                                : french.toString(fps);
  return number + QStringLiteral(" i/s");
}

// A whole-number field without grouping and without range.
// A side of the timeline, within what Resolve's project settings take.
QSpinBox* timelineSide(QWidget* parent) {
  auto* field = new QSpinBox(parent);
  // The range also binds values set from code: setValue() brings one beyond it to the nearest end.
  field->setRange(ResolvePrepRequest::minTimelineSide, ResolvePrepRequest::maxTimelineSide);
  field->setGroupSeparatorShown(false);
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  field->setAlignment(Qt::AlignRight);
  field->setFixedWidth(70);
  return field;
}

}  // namespace

// These strings are the values kept in resolveFolders as well as the names shown. Renaming one
// here would leave the old name in saved settings with no box to uncheck it.
const QStringList& EditingPage::resolveFolderChoices() {
  static const QStringList choices{QStringLiteral("2-RUSHS"),      QStringLiteral("3-SONS"),
                                   QStringLiteral("4-GRAPHISMES"), QStringLiteral("TIMELINES"),
                                   QStringLiteral("5-EXPORTS"),    QStringLiteral("6-DOCUMENTS"),
                                   QStringLiteral("7-PHOTOS")};
  return choices;
}

// The position in this table is the value of each size in the combo box. Sizes are recognised by
// width and height together, so two rows with the same pair could not be told apart: the first
// would win.
const QList<EditingPage::Resolution>& EditingPage::resolutions() {
  static const QList<Resolution> table{
      {QStringLiteral("HD · 1920 × 1080"), 1920, 1080},          {QStringLiteral("UHD 4K · 3840 × 2160"), 3840, 2160},
      {QStringLiteral("DCI 4K · 4096 × 2160"), 4096, 2160},      {QStringLiteral("Vertical · 1080 × 1920"), 1080, 1920},
      {QStringLiteral("Vertical 4K · 2160 × 3840"), 2160, 3840}, {QStringLiteral("Carré · 1080 × 1080"), 1080, 1080},
  };
  return table;
}

// A stored rate is looked up here by its exact value, so 23.976 is found but 23.98 is not and gets
// an entry of its own in the rate picker.
const QList<double>& EditingPage::frameRates() {
  static const QList<double> rates{23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
  return rates;
}

// The page keeps the chooser by reference, so it must outlive the page. The services are moved in,
// and their functions may be empty: probe() and the folder boxes test them before calling.
EditingPage::EditingPage(const SettingsParts& parts, FolderChooser& chooser, const Maker& templateEditor,
                         Services services, QWidget* parent)
    : SettingsPage(parts, parent), chooser_(chooser), services_(std::move(services)) {
  SettingsGroup* top = section(std::nullopt);
  addRow(top, new BlockHeader(QStringLiteral("film"), QStringLiteral("Montage"),
                              QStringLiteral("Les logiciels reliés (Resolve, Capture One, Lightroom Classic) et les "
                                             "versions légères (proxys).")));
  buildApps();
  buildProxies();

  // Made before the builders below, which put their sections into its content layout.
  fold_ = new AdvancedOptions(QStringLiteral("optionsAvancees.montage"), this);
  column()->addWidget(fold_);
  buildResolveFolders();
  buildTimeline();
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
  // textEdited comes from the user's typing and not from setText(), so the refresh below can fill
  // the field without storing anything.
  connect(path_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { change([&](AppSettings& s) { s.templatePath = typed; }); });
  connect(choose_, &QPushButton::clicked, this, [this] {
    // An empty result means that no folder was chosen, and the stored path stays as it is.
    if (const std::optional<QString> folder =
            chooser_.chooseFolder(QStringLiteral("Modèle de projet"), this->parts().record().templatePath, false))
      change([&](AppSettings& s) { s.templatePath = *folder; });
  });
  // Starts empty; checkTemplateFolder() gives it its text and hides the row while there is nothing
  // to say.
  status_ = note(QString(), nullptr);
  status_->setObjectName(QStringLiteral("templateStatus"));
  addRow(projects, status_);
  onRefresh([this] {
    const QString stored = this->parts().record().templatePath;
    // A field that has the focus is left alone, so a refresh in the middle of typing does not
    // replace the text or move the cursor.
    if (path_->text() != stored && !path_->hasFocus()) path_->setText(stored);
    // Runs at each refresh, so the status follows the path whether it was typed, chosen or changed
    // elsewhere.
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
  // Hidden to match the unchecked button. The list is not loaded here: showText() does that on
  // opening.
  textBlock_->hide();
  textColumn->addWidget(textBlock_);
  addRow(projects, textHolder);
  connect(textButton_, &QToolButton::toggled, this, &EditingPage::showText);
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    // Text set while the editor is out of view is not stored, so showText() has to show the block
    // before it fills it.
    if (loading_ || !textBlock_->isVisible()) return;
    const QStringList folders = ProjectTemplate::parse(text_->toPlainText()).folders;
    // The parsed folders are compared, not the raw text. An edit that parses to the list already
    // stored writes nothing, and so does loading that list into the editor.
    if (folders != this->parts().record().projectFolders) change([&](AppSettings& s) { s.projectFolders = folders; });
  });
  // Setting the text is enough to store it: setPlainText() emits textChanged, and the handler
  // above parses and saves the standard list.
  connect(textStandard_, &QPushButton::clicked, this,
          [this] { text_->setPlainText(ProjectTemplate::standard().folders.join(QLatin1Char('\n'))); });

  buildServer();
  // Comes after buildServer(), because the answer may fill the holder made there. The page is
  // first drawn without the answer and refreshed when it arrives.
  probe();

  column()->addStretch(1);
  refresh();
}

// An application that has no entry yet gives nullopt, the same answer as one that was looked for
// and not found.
std::optional<QString> EditingPage::location(LinkedApp app) const { return found_.where.value(app); }

void EditingPage::probe() {
  // Without its own lookup the page asks the editing applications, on the main thread, as before.
  const bool hostDecides = !services_.location;
  // Asked here, before the work is handed over, because parts().editing is to be used on the main
  // thread; the worker gets the resulting bool.
  const bool hostSays = hostDecides && parts().editing.resolveInstalled();
  // The first function does the looking away from the main thread, and the second receives its
  // result and updates the page. The first captures copies of the service functions and not this,
  // so it does not touch the widgets.
  Async::run(
      this,
      [location = services_.location, captureOne = services_.captureOneInstalled, generator = services_.proxyGenerator,
       hostDecides, hostSays] {
        Found f;
        for (LinkedApp app : {LinkedApp::resolve, LinkedApp::captureOne, LinkedApp::lightroom})
          f.where.insert(app, location ? location(app) : std::nullopt);
        // With a lookup of its own, the page counts Resolve as installed when a location was
        // found; without one, the answer taken before the run is used.
        f.resolveInstalled = hostDecides ? hostSays : f.where.value(LinkedApp::resolve).has_value();
        // The function is tested before it is called, so a service that was not given counts as
        // not installed. The generator below follows the same rule.
        f.captureOne = captureOne && captureOne();
        f.generator = generator && generator().has_value();
        return f;
      },
      [this](const Found& f) {
        // Replaced as a whole, so the rows, the style field and the engine choices read one
        // consistent answer in the refresh that follows.
        found_ = f;
        probed_ = true;
        // The test on gate_ keeps the server block from being added twice when probe() runs again.
        // The block is built before refresh(), so its own callback takes part in it.
        if (found_.resolveInstalled && services_.server && !gate_) buildServerBlock();
        refresh();
      });
}

// Adds one row for each linked application, then the settings that concern them. The rows are
// built once with their fixed texts; the icon, badge and dimming depend on found_ and are set in a
// refresh callback.
void EditingPage::buildApps() {
  SettingsGroup* apps = section(QStringLiteral("Logiciels reliés"));
  addRow(apps, note(QStringLiteral("Ce que Vantel ouvre après l'import : vidéos → Resolve, photos → Capture One ou "
                                   "Lightroom. Un logiciel absent n'est jamais ouvert, sans erreur."),
                    nullptr));
  for (LinkedApp app : LinkedApps::allCases()) {
    const AppTexts t = textsOf(app);
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("linkedApp-") + LinkedApps::rawValue(app));
    auto* line = new QHBoxLayout(rowWidget);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    auto* icon = new QLabel(rowWidget);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    nameLine->addWidget(Theme::label(t.name, {.weight = QFont::DemiBold}, rowWidget));
    auto* badge = Theme::label(QString(), {.size = 11, .weight = QFont::DemiBold}, rowWidget);
    badge->setObjectName(QStringLiteral("appBadge"));
    nameLine->addWidget(badge);
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    texts->addWidget(Theme::label(t.does, {.size = 11, .wrap = true}, rowWidget));
    texts->addWidget(Theme::label(t.needs, {.size = 11, .colour = Theme::secondary(), .wrap = true}, rowWidget));
    line->addLayout(texts, 1);
    addRow(apps, rowWidget);
    badges_.insert(app, badge);
    appRows_.insert(app, rowWidget);
    // The widgets are captured as pointers, while the symbol and name are copied, because t ends
    // with this turn of the loop and the callback runs later.
    onRefresh([this, app, icon, badge, rowWidget, symbol = t.symbol, name = t.name] {
      const std::optional<QString> where = location(app);
      if (where)
        icon->setPixmap(QFileIconProvider().icon(QFileInfo(*where)).pixmap(36, 36));
      else
        icon->setPixmap(Icons::pixmap(symbol, 20, Theme::secondary(), icon->devicePixelRatioF()));
      badge->setText(where ? QStringLiteral("✓ Détecté") : QStringLiteral("− Pas installé"));
      Theme::setColour(badge, where ? Theme::green() : Theme::secondary());
      // Gives a screen reader the name and the state together, since the badge is a separate
      // label.
      rowWidget->setAccessibleName(name + QStringLiteral(" : ") +
                                   (where ? QStringLiteral("Détecté") : QStringLiteral("Pas installé")));
      // Dimmed while absent.
      rowWidget->setStyleSheet(where ? QString() : QStringLiteral("QLabel { color: rgba(255,255,255,0.7); }"));
    });
  }
  // The box shows the opposite of the stored flag: neverAutoOpen at false reads as checked, and
  // unchecking the box stores true.
  autoOpen_ = toggle(
      apps, QStringLiteral("Ouvrir automatiquement"),
      QStringLiteral("À l'import, les pastilles des logiciels détectés partent cochées ; elles permettent de ne pas "
                     "ouvrir pour une carte."),
      [](const AppSettings& s) { return !s.neverAutoOpen; }, [](AppSettings& s, bool on) { s.neverAutoOpen = !on; });
  autoOpen_->setObjectName(QStringLiteral("autoOpen"));
  premiere_ = toggle(
      apps, QStringLiteral("Préparer pour Premiere Pro"),
      QStringLiteral("Après chaque import, un fichier dans 1-PROJET/PREMIERE. Dans Premiere : Fichier › Importer ce "
                     "fichier : un chutier par dossier, avec les plans et leurs mots-clés."),
      [](const AppSettings& s) { return s.premiereXML; }, [](AppSettings& s, bool on) { s.premiereXML = on; });
  premiere_->setObjectName(QStringLiteral("premiereXML"));

  style_ = new QLineEdit;
  style_->setObjectName(QStringLiteral("captureOneStyle"));
  style_->setAccessibleName(QStringLiteral("Style Capture One"));
  style_->setMinimumWidth(180);
  QWidget* styleRow =
      addRow(apps,
             new SettingLabel(QStringLiteral("Style Capture One"),
                              QStringLiteral("Appliqué aux nouvelles photos seulement. Vide = aucun style.")),
             style_);
  connect(style_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { change([&](AppSettings& s) { s.captureOneStyle = typed; }); });
  onRefresh([this, styleRow] {
    // The row appears once Capture One has been found. Hiding it leaves the stored style
    // untouched.
    styleRow->setVisible(found_.captureOne);
    const QString stored = parts().record().captureOneStyle;
    // The same guard as for the model path: a field being typed in is not overwritten.
    if (style_->text() != stored && !style_->hasFocus()) style_->setText(stored);
  });
}

void EditingPage::buildProxies() {
  SettingsGroup* proxies = section(QStringLiteral("Proxys"));
  // Two settings stand behind this one picker: launchProxyGenerator says whether proxies are
  // wanted, proxyEngine says with what. The choices, the current value and the store below
  // translate between them.
  engine_ = picker(
      proxies, new SettingLabel(QStringLiteral("Versions légères"), HelpTexts::proxies()),
      [this] {
        QList<Choice> choices;
        // Read when the choices are asked for, so Blackmagic joins the list once the probe has
        // found the generator.
        const bool generator = found_.generator;
        for (ProxyEngine e : {ProxyEngine::none, ProxyEngine::blackmagic, ProxyEngine::ffmpeg})
          if (e != ProxyEngine::blackmagic || generator) choices.append({engineLabel(e), int(e)});
        return choices;
      },
      [this] {
        const AppSettings& s = parts().record();
        // With launchProxyGenerator off the picker shows "Aucun", whatever engine is still
        // remembered.
        return QVariant(int(s.launchProxyGenerator ? s.proxyEngine : ProxyEngine::none));
      },
      [this](const QVariant& v) {
        const auto e = ProxyEngine(v.toInt());
        // "Aucun" keeps the engine chosen before.
        change([&](AppSettings& s) { s.launchProxyGenerator = e != ProxyEngine::none; });
        // With ffmpeg stored, choosing "Aucun" just turns the flag off and proxyEngine stays
        // ffmpeg. Choosing an engine sets both.
        if (e != ProxyEngine::none) change([&](AppSettings& s) { s.proxyEngine = e; });
      });
  engine_->setObjectName(QStringLiteral("proxyEngine"));
  engineWarning_ =
      Theme::label(PlatformWords::apply(QStringLiteral("Proxy Generator introuvable sur ce Mac : choisis FFmpeg.")),
                   {.size = 11, .colour = Theme::orange(), .wrap = true});
  engineWarning_->setObjectName(QStringLiteral("proxyGeneratorWarning"));
  QWidget* warningRow = addRow(proxies, engineWarning_);
  onRefresh([this, warningRow] {
    const bool generator = found_.generator;
    warningRow->setVisible(parts().record().proxyEngine == ProxyEngine::blackmagic && !generator);
  });

  proxyDisk_ = picker(
      proxies, new SettingLabel(QStringLiteral("SSD des proxys"), HelpTexts::proxyDisk()),
      [this] {
        // The first choice carries the empty string as its value, which stands for no disk in the
        // picker.
        QList<Choice> choices{{QStringLiteral("— Aucun —"), QString()}};
        const QList<VolumeIdentity> volumes = parts().disks.volumes();
        bool known = false;
        const std::optional<QString> stored = parts().record().proxyDiskUUID;
        for (const VolumeIdentity& v : volumes) {
          if (stored && v.uuid == *stored) known = true;
          if (v.rootPath && !v.isNetwork()) choices.append({v.name, v.uuid});
        }
        // A disk that is not here stays shown.
        if (stored && !known)
          choices.append({QStringLiteral("Débranché (") + stored->left(8) + QStringLiteral("…)"), *stored});
        return choices;
      },
      [this] { return QVariant(parts().record().proxyDiskUUID.value_or(QString())); },
      [this](const QVariant& v) {
        // The empty string is stored as nullopt, matching the getter above, which reads nullopt as
        // an empty string.
        const QString uuid = v.toString();
        change([&](AppSettings& s) { s.proxyDiskUUID = uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid); });
      });
  proxyDisk_->setObjectName(QStringLiteral("proxyDisk"));
}

// Makes one check box for each folder name. The stored list is the reference: a click edits it and
// each refresh sets the boxes from it.
void EditingPage::buildResolveFolders() {
  SettingsGroup* group = section(QStringLiteral("Dossiers importés dans Resolve"), fold_->content());
  for (const QString& name : resolveFolderChoices()) {
    const QString label = name == QLatin1String("TIMELINES")
                              ? QStringLiteral("TIMELINES (dans 1-PROJET : toutes les timelines s'y rangent)")
                              : name;
    auto* box = new QCheckBox(label);
    box->setObjectName(QStringLiteral("resolveFolder-") + name);
    box->setCursor(Qt::PointingHandCursor);
    addRow(group, box);
    folders_.insert(name, box);
    connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
      // Removed first in both cases. Unchecking ends there, and checking appends the name once, so
      // a name already in the list is not doubled but moves to the end.
      change([&](AppSettings& s) { s.resolveFolders.removeAll(name); });
      if (on) change([&](AppSettings& s) { s.resolveFolders.append(name); });
      // Called after the changes, so it passes on the list as the record now reads. The service
      // may be absent, hence the test.
      if (services_.setResolveFolders) services_.setResolveFolders(parts().record().resolveFolders);
    });
    onRefresh([this, box, name] {
      // Without the blocker, setChecked() would emit toggled and the handler above would write the
      // settings during a refresh.
      const QSignalBlocker block(box);
      box->setChecked(parts().record().resolveFolders.contains(name));
    });
  }
  addRow(group,
         note(QStringLiteral("Resolve ne reçoit que les dossiers cochés (fichiers, sons, graphismes et timelines "
                             "au départ). Ce qui est déjà dans Resolve n'est jamais retiré."),
              nullptr));
}

void EditingPage::buildTimeline() {
  SettingsGroup* group = section(QStringLiteral("Timeline des nouveaux projets Resolve"), fold_->content());
  // Gives the row of the table that has the stored size, or -1: 3840 × 2160 gives 1, and 3840 ×
  // 1600 gives -1. The refresh callbacks below capture it by value, since this local is gone when
  // they run.
  const auto matching = [this] {
    const AppSettings& s = parts().record();
    for (int i = 0; i < resolutions().size(); ++i)
      if (resolutions()[i].width == s.timelineWidth && resolutions()[i].height == s.timelineHeight) return i;
    return -1;
  };
  // The six sizes, a divider, then "Personnalisée…" (value -1).
  size_ = new QComboBox;
  size_->setObjectName(QStringLiteral("timelineSize"));
  size_->setAccessibleName(QStringLiteral("Taille"));
  size_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The value of each entry is its row in the table, the same number that matching() returns.
  for (int i = 0; i < resolutions().size(); ++i) size_->addItem(resolutions()[i].label, i);
  size_->insertSeparator(size_->count());
  size_->addItem(QStringLiteral("Personnalisée…"), -1);
  addRow(group,
         new SettingLabel(QStringLiteral("Taille"), QStringLiteral("Seulement pour les nouveaux projets Resolve.")),
         size_);
  // activated comes from the user's choice and not from setCurrentIndex(), so the refresh below
  // does not store a size.
  connect(size_, &QComboBox::activated, this, [this](int at) {
    const int index = size_->itemData(at).toInt();
    if (index < 0) {
      // Nothing is stored here: the flag makes the refresh show the width and height fields, which
      // still hold the stored size to start from.
      customSize_ = true;
      refresh();
      return;
    }
    const Resolution r = resolutions()[index];
    change([&](AppSettings& s) { s.timelineWidth = r.width; });
    change([&](AppSettings& s) { s.timelineHeight = r.height; });
  });
  onRefresh([this, matching] {
    const QSignalBlocker block(size_);
    // The -1 for an unlisted size is also the value of "Personnalisée…", so findData() selects
    // that entry without a special case.
    size_->setCurrentIndex(size_->findData(matching()));
  });

  auto* fields = new QWidget;
  auto* line = new QHBoxLayout(fields);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  width_ = timelineSide(fields);
  width_->setObjectName(QStringLiteral("timelineWidth"));
  width_->setAccessibleName(QStringLiteral("Largeur"));
  height_ = timelineSide(fields);
  height_->setObjectName(QStringLiteral("timelineHeight"));
  height_->setAccessibleName(QStringLiteral("Hauteur"));
  line->addWidget(width_);
  line->addWidget(Theme::label(QStringLiteral("×"), {.colour = Theme::secondary()}, fields));
  line->addWidget(height_);
  customRow_ = addRow(group, new SettingLabel(QStringLiteral("Taille personnalisée"), QString()), fields);
  // Both fields store their own side as soon as its value changes. The refresh below therefore has
  // to set them with their signals blocked.
  connect(width_, &QSpinBox::valueChanged, this,
          [this](int v) { change([v](AppSettings& s) { s.timelineWidth = v; }); });
  connect(height_, &QSpinBox::valueChanged, this,
          [this](int v) { change([v](AppSettings& s) { s.timelineHeight = v; }); });
  onRefresh([this, matching] {
    const AppSettings& s = parts().record();
    {
      // Blocked while the stored size is copied in. Otherwise a stored side beyond the field's
      // range would be brought within it by setValue() and written back, just by showing the page.
      const QSignalBlocker a(width_), b(height_);
      // Set when different, so a refresh caused by typing in the field does not rewrite its text.
      if (width_->value() != s.timelineWidth) width_->setValue(s.timelineWidth);
      if (height_->value() != s.timelineHeight) height_->setValue(s.timelineHeight);
    }
    // Shown after "Personnalisée…" was chosen, or whenever the stored size is not in the table,
    // such as 3840 × 1600.
    customRow_->setVisible(customSize_ || matching() < 0);
  });

  rate_ = picker(
      group,
      new SettingLabel(QStringLiteral("Images par seconde"),
                       QStringLiteral("Resolve doit être ouvert, avec les scripts externes autorisés (Préférences › "
                                      "Système › Général).")),
      [this] {
        QList<Choice> choices;
        for (double fps : frameRates()) choices.append({rateLabel(fps, true), fps});
        const double stored = parts().record().timelineFPS;
        // A stored rate outside the list gets its own entry at the end, so the picker has a line
        // for the current value. With 23.98 stored, it reads « 23,98 i/s ».
        if (!frameRates().contains(stored)) choices.append({rateLabel(stored, false), stored});
        return choices;
      },
      [this] { return QVariant(parts().record().timelineFPS); },
      [this](const QVariant& v) {
        const double fps = v.toDouble();
        change([fps](AppSettings& s) { s.timelineFPS = fps; });
      });
  rate_->setObjectName(QStringLiteral("timelineRate"));
}

// Reserves the server block's place at this point in the fold. The block itself is made later,
// when the probe answers, and without the holder it would have to find its position among the
// other sections.
void EditingPage::buildServer() {
  serverHolder_ = new QWidget;
  auto* holderColumn = new QVBoxLayout(serverHolder_);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  fold_->content()->addWidget(serverHolder_);
  // Nothing at all while Resolve is not installed: the block is made once the look off the main thread finds it.
  serverHolder_->hide();
}

void EditingPage::buildServerBlock() {
  // The cast relies on buildServer(), which gave the holder a QVBoxLayout; a change of layout
  // there must be made here too.
  auto* holderColumn = static_cast<QVBoxLayout*>(serverHolder_->layout());
  serverHolder_->show();
  SettingsGroup* group = section(PlatformWords::apply(QStringLiteral(
                                     "Serveur de projets Resolve (plusieurs ordinateurs sur le même projet)")),
                                 holderColumn);
  // Copied to a local so that the panel's maker captures the pointer itself. The page does not
  // create the server, and the panel works on it by reference, so it must outlive both. probe()
  // tests the pointer before it calls this method.
  ResolveServer* server = services_.server;
  gate_ =
      new Shell::SetupGate(QStringLiteral("server.rack"), QStringLiteral("Serveur de projets DaVinci"),
                           QStringLiteral("Une bibliothèque DaVinci commune et sa sauvegarde toutes les 30 minutes."),
                           QStringLiteral("Configurer…"),
                           [this, server] { return new ResolveServerPanel(parts(), *server); });
  gate_->setObjectName(QStringLiteral("resolveServerGate"));
  addRow(group, gate_);
  // Registered long after the constructor's own refresh, so the gate is first filled by the
  // refresh() that probe() calls right after building the block.
  onRefresh([this] {
    const AppSettings& s = parts().record();
    const QString summary =
        s.resolveServerRole == ResolveServerPlace::ceMac
            ? PlatformWords::apply(QStringLiteral("Sur ce Mac."))
            : PlatformWords::apply(QStringLiteral("Sur un autre Mac : ")) + s.resolveServerAddress + QLatin1Char('.');
    // The role decides whether the gate counts as set up. With aucun the summary is still
    // composed, from the address as stored, and passed along with false.
    gate_->setState(s.resolveServerRole != ResolveServerPlace::aucun, summary);
  });
}

// Follows the disclosure button's checked state. Closing just hides the editor; its text is loaded
// again at the next opening.
void EditingPage::showText(bool open) {
  textButton_->setIcon(
      Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondary()));
  // Comes before the text is set, because the textChanged handler ignores a block that is not
  // visible.
  textBlock_->setVisible(open);
  if (!open) return;
  // The text catches up with the list each time it comes into view; a different text is stored as it reads.
  text_->setPlainText(parts().record().projectFolders.join(QLatin1Char('\n')));
}

// Says which model new projects will use. An empty path is answered at once; another path is
// checked for existence off the main thread, and the answer arrives later through the same show
// function.
void EditingPage::checkTemplateFolder() {
  const QString path = parts().record().templatePath;
  // Taken before the empty path is handled, so clearing the field also makes a look still under
  // way out of date.
  const int ticket = ++checkTicket_;
  // Holds nothing but this, so a copy can be captured by the later answer.
  const auto show = [this](const QString& text, const QColor& colour) {
    status_->setText(text);
    Theme::setColour(status_, colour);
    // An empty text hides the whole row, so a model that was found leaves no blank line.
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
        // An answer is used if no newer check has begun. When check 4 on a slow disk ends after
        // check 5 has started, 4 no longer equals checkTicket_ and its answer is dropped, so it
        // cannot describe a path that is no longer stored.
        if (ticket != checkTicket_) return;
        if (exists)
          show(QString(), Theme::secondary());
        else
          show(QStringLiteral("Modèle introuvable : seuls les dossiers standard seront créés."), Theme::orange());
      });
}
