// The settings window and its pages, made on first use, and the linking widgets the shoot screens embed.
#include "app/entry/vantel_app.h"

#include "app/ai/ai_describer.h"
#include "app/ai/team_ai_share.h"
#include "app/editing/proxy_generator_launcher.h"
#include "app/editing/resolve_runner.h"
#include "app/event/event_controller.h"
#include "app/root/app_model.h"
#include "app/screens/backups/single_copy_projects.h"
#include "app/screens/diagnostics/crash_report_section.h"
#include "app/screens/diagnostics/reset_section.h"
#include "app/screens/diagnostics/tester_journal_section.h"
#include "app/screens/diskmap/health_section.h"
#include "app/screens/editing/davinci_connect_view.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/linking/link_assistant.h"
#include "app/screens/linking/link_screens.h"
#include "app/screens/linking/mac_link_panel.h"
#include "app/screens/linking/network_settings_page.h"
#include "app/screens/linking/qr_scanner.h"
#include "app/screens/player/preview_lut_section.h"
#include "app/screens/projects/team_fields.h"
#include "app/screens/projects/template_tree_editor.h"
#include "app/screens/settings/qt_folder_chooser.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/settings/shoot_link_pages.h"
#include "app/screens/settings/shoot_role_block.h"
#include "app/screens/settings/shoot_sub_projects_page.h"
#include "app/screens/settings/tracking_settings.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/team/server_install_sheet.h"
#include "app/screens/team/team_disk_share.h"
#include "app/screens/team/team_settings_page.h"
#include "app/screens/updates/update_settings_section.h"
#include "app/settings/settings_disks.h"
#include "app/settings/settings_parts.h"
#include "app/team/team_controller.h"
#include "core/integrations/local_ai.h"

// The set is made on the first call and kept in linkScreens_, so later calls return the same
// object. Its entries capture this and reach the model through model_ when they run, not when they
// are stored: they must not be called once the model is gone.
const LinkScreens& VantelApp::linkScreens() {
  if (linkScreens_) return *linkScreens_;
  linkScreens_ = std::make_unique<LinkScreens>();
  LinkScreens& linking = *linkScreens_;
  linking.assistant = LinkAssistant::maker([this] {
    return LinkAssistant::Parts{model_->link(),
                                model_->team(),
                                model_->settingsModel(),
                                model_->disksModel(),
                                model_->events(),
                                model_->studio(),
                                [this](StationRole r) { model_->setMacRole(r, false); }};
  });
  // The capture copies the assistant as it stands at this line, so the assignment above has to
  // come first. With the two swapped, the section would carry an assistant that was not yet set.
  linking.section = [this, assistant = linking.assistant](std::function<std::optional<QString>()> workUUID,
                                                          QWidget* parent) {
    // workUUID is a function and not a fixed identifier, so the disk can be asked for when it is
    // needed and may be absent. It is moved into the section and must not be used here afterwards.
    return new MacLinkSection({settingsParts(), model_->link(), assistant}, std::move(workUUID), parent);
  };
  // Gives the event of the central shoot, or nothing when the link has none. The explicit
  // std::optional around the event gives both branches of the conditional a common type, which
  // nullopt alone could not.
  linking.invitation = [this]() -> std::optional<QString> {
    const std::optional<MacLink::Peer> central = model_->link().centralShoot();
    return central ? std::optional(central->event) : std::nullopt;
  };
  linking.openWorkDisk = [this](const QString& workUUID, const std::function<void()>& done) {
    model_->link().openWorkDisk(workUUID, done);
  };
  return linking;
}

// The parts are filled by position, so this order has to follow the fields of SettingsParts.
// settingsDisks_ is dereferenced here and must exist before a settings page or a linking section
// is made.
SettingsParts VantelApp::settingsParts() {
  return {model_->settingsModel(), model_->disksModel(), model_->libraryModel(),
          model_->windowModel(),   *settingsDisks_,      model_->editingApps()};
}

// The first call makes the window and hands it functions that build the pages; later calls skip
// all that and only present the same window. What is captured has to outlive this call: this by
// pointer, the local helpers by copy.
void VantelApp::openSettings() {
  if (!settingsWindow_) {
    settingsWindow_ = std::make_unique<SettingsWindow>(settingsParts(), *chooser_);
    // The window's constructor needs the chooser, so the chooser can learn its window only
    // afterwards. The save helper below ignores the widget it is given and relies on this link.
    chooser_->setWindow(settingsWindow_.get());
    // The general page's maintenance sections, in their order: health, reset to zero, tester journal, the Log
    // preview, crash reports.
    const SavePanel save = [this](QWidget*, const QString& name) { return chooser_->saveFile(name); };
    // A function, so that the access is put together when a section is built. window_ and its quit
    // guard are dereferenced then, and not while the pages are being registered.
    const auto access = [this] {
      return DiagnosticsAccess::of(model_->settingsModel(), model_->windowModel(), *window_->quitGuard());
    };
    // "Ce Mac": the role block above the shoot defaults; the chooser follows the stored role.
    settingsWindow_->setShootPage(ShootPages::Page::ceMac, [this](QWidget* parent) {
      auto* chooser =
          new RoleChooser(model_->settings().eventRole, [this](StationRole role) { model_->setMacRole(role, false); });
      // The chooser got its role once, at creation; this keeps it in step when the settings change
      // from elsewhere, for example through the linking assistant, which sets the same role. The
      // chooser is also the connection's context, so the lambda cannot run after it is destroyed.
      connect(&model_->settingsModel(), &SettingsModel::settingsChanged, chooser,
              [this, chooser] { chooser->setRole(model_->settings().eventRole); });
      return new ShootRoleBlock(settingsParts(), chooser, parent);
    });
    settingsWindow_->setShootPage(ShootPages::Page::equipe, [this](QWidget* parent) {
      return new TournageEquipeSettings(model_->settingsModel(), parent);
    });
    settingsWindow_->setTemplateEditor(
        [this](QWidget* parent) { return new TemplateTreeEditor(model_->settingsModel(), parent); });
    // The editing page asks the editing applications; the shoot's DaVinci link has its sub-page.
    EditingPage::Services editing;
    // Resolve takes its own path: nothing when it is not installed, else the program found among
    // its places. The installed test comes first, so the places are not asked for an absent
    // program. The other applications are looked up directly by LinkedApps.
    editing.location = [this](LinkedApp app) -> std::optional<QString> {
      if (app != LinkedApp::resolve) return LinkedApps::url(app);
      if (!model_->editingApps().resolveInstalled()) return std::nullopt;
      return model_->desktopEditingApps().resolve()->places().program();
    };
    editing.captureOneInstalled = [this] { return model_->editingApps().captureOneInstalled(); };
    editing.proxyGenerator = [] { return ProxyGeneratorLauncher().appURL(); };
    editing.setResolveFolders = [this](const QStringList& folders) {
      model_->desktopEditingApps().setResolveFolders(folders);
    };
    // The address of the model's own server, not a copy: the model has to outlive the settings
    // window that is given it.
    editing.server = &model_->resolveServer();
    settingsWindow_->setEditingServices(std::move(editing));
    SearchPage::Services search;
    search.describer = &model_->describer();
    search.visionModels = [] { return VisionModels::list(); };
    // The database is asked of the library model at each use and not stored, so the page keeps no
    // handle of its own that could fall out of date.
    search.db = [this] { return model_->libraryModel().db(); };
    search.indexChanged = [this] { model_->libraryModel().bumpIndexVersion(); };
    settingsWindow_->setSearchServices(std::move(search));
    // "Relier les Mac": the linking half of the network settings.
    settingsWindow_->setShootPage(ShootPages::Page::postes, [this](QWidget* parent) {
      // Two steps: the outer function builds the stations page, which receives a second function
      // to build the network settings inside it. The inner one gets its parent from that page, so
      // it must not use the outer parent.
      return new ShootStationsPage(
          settingsParts(),
          [this](QWidget* page) {
            NetworkSettingsPage::Services services;
            // Read at each call, so a work disk chosen later is seen without making the page
            // again. No work disk gives nullopt, not an empty identifier.
            services.workDisk = [this]() -> std::optional<QString> {
              if (const std::optional<VolumeIdentity> work = model_->disksModel().work()) return work->uuid;
              return std::nullopt;
            };
            services.sharingIndex = [this] { return model_->diskServices().share().sharingIndex(); };
            services.shareIndex = [this] { model_->diskServices().share().shareIndex(); };
            services.openSync = [this] { model_->windowModel().setScreen(Screen::studio); };
            auto* network = new NetworkSettingsPage(settingsParts(), model_->link(), *chooser_, std::move(services),
                                                    NetworkSettingsPage::Part::postes, page);
            // The page learns whether the index is being shared only by calling sharingIndex, so
            // it needs this signal to know when to ask again. Without it the page could go on
            // showing the earlier state.
            connect(&model_->diskServices().share(), &SharedIndex::sharingIndexChanged, network,
                    &NetworkSettingsPage::refresh);
            return network;
          },
          parent);
    });
    settingsWindow_->setShootPage(ShootPages::Page::suivi, [this](QWidget* parent) {
      return new ShootFollowPage(
          settingsParts(),
          [this](QWidget* sheet) {
            return new TrackingSettings(model_->settingsModel(), model_->libraryModel(), model_->statusPage(),
                                        model_->tunnel(), sheet);
          },
          parent);
    });
    settingsWindow_->setShootPage(ShootPages::Page::sousProjets, [this](QWidget* parent) {
      return new ShootSubProjectsPage(
          settingsParts(), model_->projectsModel(), model_->libraryModel(),
          [this](QWidget* page) {
            return new DaVinciConnectView(model_->settingsModel(), model_->resolveServer(),
                                          DaVinciConnectView::systemActions(), page);
          },
          parent);
    });
    // access and save are locals of openSettings, so the sections' functions hold copies:
    // references would dangle once this call returns.
    settingsWindow_->setMaintenanceSections({
        [this](QWidget* parent) {
          // The written return type matters: without it the lambda would return a copy of the
          // settings instead of a reference to the model's own.
          return new HealthSection([this]() -> const AppSettings& { return model_->settings(); }, parent);
        },
        [access](QWidget* parent) { return new ResetSection(access(), QStringLiteral("RECOMMENCER"), parent); },
        [access, save](QWidget* parent) { return new TesterJournalSection(access(), save, parent); },
        [this](QWidget* parent) {
          return new UpdateSettingsSection(model_->updateCenter(), model_->settingsModel(), parent);
        },
        [this](QWidget* parent) { return new PreviewLUTSection(model_->settingsModel(), parent); },
        [access, save](QWidget* parent) { return new CrashReportSection(access(), save, parent); },
    });
    settingsWindow_->setProjectsRow([this](QWidget* parent) {
      return new SingleCopyProjects(model_->projectsModel(), model_->windowModel(), parent);
    });
    // "Bibliothèque partagée": the remote team's page, the camera for invitations, the rescue sheet's file.
    settingsWindow_->setTeamPage([this]() -> SettingsPage* {
      TeamController& team = model_->teamController();
      TeamSettings::Services services;
      services.eventRunning = [this] { return model_->event().has_value(); };
      // The sheet opens without blocking and is returned while still on screen. It deletes itself
      // on closing, so a caller that keeps the pointer has to expect it to go. onCode is tied to
      // the sheet and is dropped with it.
      services.scanner = [](std::function<void(const QString&)> onCode, QWidget* parent) -> QDialog* {
        auto* sheet = new QRScannerSheet(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(sheet, &QRScannerSheet::codeFound, sheet, std::move(onCode));
        sheet->open();
        return sheet;
      };
      // done is called on both paths: with nullopt when the user cancels the file choice,
      // otherwise with the outcome's error once the sheet has been dealt with. It arrives as a
      // reference, so the inner lambda copies it to have it still when the answer comes.
      services.rescue = [this](QWidget*, const std::function<void(const std::optional<QString>&)>& done) {
        const std::optional<QString> path = chooser_->saveFile(QStringLiteral("Vantel - feuille de secours.pdf"));
        if (!path) return done(std::nullopt);
        model_->teamController().rescueSheet(*path, [done](const TeamController::RescueOutcome& outcome) {
          done(outcome.error);
        });
      };
      services.installer = [this](QWidget* parent) -> QDialog* {
        return ServerInstallSheet::openForTeam(model_->teamController(), parent);
      };
      services.diskShare = [this](QWidget* parent) -> QWidget* {
        return new TeamDiskShare(model_->teamController(), model_->settingsModel(), model_->disksModel(),
                                 model_->libraryModel(), parent);
      };
      // The describing shared with the team: what this computer did for the others, handed them, got back.
      SharedDescriptionsBlock::Team descriptions;
      // The three numbers are read from the share at each call, by position: helped, sent,
      // received. Swapping two would compile and show them under the wrong labels.
      descriptions.counts = [this] {
        const AIShare& share = model_->aiShare();
        return SharedDescriptionsBlock::Counts{share.helped(), share.sent(), share.received()};
      };
      auto* page = new TeamSettingsPage(settingsParts(), team, std::move(services), std::move(descriptions));
      // The team settings ask eventRunning only when they look, so a change of event has to make
      // them look again. The services were moved into the page above and are no longer usable
      // here.
      connect(&model_->libraryModel(), &LibraryModel::eventChanged, page->teamSettings(), &TeamSettings::refresh);
      return page;
    });
  }
  settingsWindow_->present();
}
