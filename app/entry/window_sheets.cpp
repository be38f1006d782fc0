// The sheets and alerts the model asks the window for: updates, release notes, the last crash, the backup disk
#include "app/state/settings_writer.h"
// question, the end of a project.
#include "app/entry/vantel_app.h"
#include "common/french_counts.h"

#include "app/diagnostics/diagnostics_texts.h"
#include "app/diagnostics/release_notes_check.h"
#include "app/disks/disk_roles.h"
#include "app/entry/shell_windows.h"
#include "app/screens/shell/welcome_tour.h"
#include "app/import/card_intake_controller.h"
#include "app/root/app_model.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/updates/update_sheet.h"
#include "common/build_version.h"
#include "common/edition.h"
#include "core/diagnostics/crash_report.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/file_manager.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <functional>

namespace {

// Runs `then` once `openSheet` gives no open sheet, waiting for each in turn.
void whenNoSheetOpen(QObject* context, const std::function<QDialog*()>& openSheet, const std::function<void()>& then) {
  QDialog* sheet = openSheet();
  if (!sheet) return then();
  QObject::connect(
      sheet, &QDialog::finished, context,
      [context, openSheet, then] {
        // Later: the welcome's last button starts the tour once its sheet has finished.
        QTimer::singleShot(0, context, [context, openSheet, then] { whenNoSheetOpen(context, openSheet, then); });
      },
      Qt::SingleShotConnection);
}

}  // namespace

void VantelApp::wireUpdates() {
  UpdateCenter& center = model_->updateCenter();
  connect(&center, &UpdateCenter::changed, this, [this] {
    const bool shown = model_->updateCenter().show();
    if (shown && !updateSheet_) {
      auto* sheet = new UpdateSheet(model_->updateCenter(), window_.get());
      sheet->setAttribute(Qt::WA_DeleteOnClose);
      sheet->setWindowModality(Qt::WindowModal);
      updateSheet_ = sheet;
      sheet->open();
    } else if (!shown && updateSheet_) {
      updateSheet_->close();
    }
  });
  // Over the window the user is in: the settings window for "Chercher maintenant", else the main window.
  connect(&center, &UpdateCenter::alertWanted, this, [this](const QString& message, const QString& informative) {
    QWidget* over = QApplication::activeWindow() ? QApplication::activeWindow() : window_.get();
    auto* alert = new QMessageBox(QMessageBox::Information, message, message, QMessageBox::Ok, over);
    alert->setObjectName(QStringLiteral("updateAlert"));
    alert->setInformativeText(informative);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
  });
  connect(&center, &UpdateCenter::openWanted, this, [](const QUrl& url) { FileManager::openLink(url); });
  connect(&center, &UpdateCenter::quitWanted, this, [this] { window_->quitGuard()->quit(); });
  // A refused quit leaves the install waiting for the end of the run, and the sheet no longer greyed over the window.
  connect(window_->quitGuard(), &QuitGuard::quitRefused, &center, &UpdateCenter::quitRefused);
}

void VantelApp::checkReleaseNotes() {
  const ReleaseNotesCheck::Decision d =
      ReleaseNotesCheck::decide(DiagnosticsTexts::currentBuild(), model_->settings().lastNotesBuild,
                                SettingsWriter::value(QLatin1String(ReleaseNotesCheck::tourSeenKey)).toBool());
  if (!d.storeBuild) return;
  model_->changeSettings([build = *d.storeBuild](AppSettings& s) { s.lastNotesBuild = build; });
  if (d.show) showReleaseNotes(*d.show);
}

void VantelApp::checkLastCrash() {
  static const QString toldKey = QStringLiteral("lastCrashTold");
  Async::run(
      this,
      [folder = AppPaths::crashReports(), waiting = AppPaths::crashReportsWhileAway()] {
        // A report written while the application folder's disk was not plugged in waits in the cache folder: read
        // there while the disk is still away, moved beside the others once it is back.
        if (!AppPaths::mayWriteIn(folder))
          return CrashReport::recent(waiting, Edition::name, QDateTime::currentDateTime());
        CrashReport::takeWaiting(waiting, folder, Edition::name);
        // Nothing else clears this folder: reports no longer listed would pile up over the seasons.
        CrashReport::prune(folder, Edition::name, QDateTime::currentDateTime());
        return CrashReport::recent(folder, Edition::name, QDateTime::currentDateTime());
      },
      [this](const QList<CrashReport::Found>& found) {
        if (found.isEmpty()) return;
        const QString newest = QFileInfo(found.first().path).fileName();
        if (SettingsWriter::value(toldKey).toString() == newest) return;
        // Over the welcome sheet (or the tour it starts) the notice would hide its buttons: it comes once they close.
        const auto openSheet = [this]() -> QDialog* {
          if (releaseNotes_ && releaseNotes_->isVisible()) return releaseNotes_.data();
          if (WelcomeTour* tour = shell_->tour(); tour && tour->isVisible()) return tour;
          return nullptr;
        };
        whenNoSheetOpen(this, openSheet, [this, newest, path = found.first().path] {
          SettingsWriter::setInBackground(toldKey, newest);
          model_->windowModel().setLastError(
              Edition::name +
              QStringLiteral(" s'est arrêté anormalement la dernière fois. Son rapport de plantage : « ") + path +
              QStringLiteral(" ». Pour l'envoyer nettoyé des noms : Réglages › Général › « Rapports de plantage »."));
        });
      });
}

void VantelApp::showReleaseNotes(const QList<ReleaseNote>& notes) {
  if (releaseNotes_) releaseNotes_->close();
  ReleaseNotesSheet::Inputs inputs;
  inputs.notes = notes;
  inputs.version =
      ReleaseNotesSheet::version(QLatin1String(BuildVersion::shortVersion), QLatin1String(BuildVersion::build));
  inputs.profile = [this] { return model_->settings().usageProfile; };
  inputs.setProfile = [this](UsageProfile p) { model_->changeSettings([p](AppSettings& s) { s.usageProfile = p; }); };
  inputs.startTour = [this] { shell_->showTour(); };
  auto* sheet = new ReleaseNotesSheet(std::move(inputs), window_.get());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  releaseNotes_ = sheet;
  sheet->open();
}

void VantelApp::refreshBackupQuestion() {
  const std::optional<QString> asked = model_->windowModel().askBackupDiskFor();
  if (!asked) {
    window_->setAskBackupDiskFor(std::nullopt, {});
    return;
  }
  const AppSettings& settings = model_->settings();
  const QList<VolumeIdentity> offered =
      BackupDiskQuestion::offered(model_->disksModel().externalDisks(), DiskRoles::uuids(settings.workDisks),
                                  DiskRoles::uuids(settings.archiveDisks));
  // The free space of each disk is read off the main thread; the question opens once it is known.
  Async::run(
      this,
      [offered] {
        QList<BackupDiskQuestion::Choice> choices;
        for (const VolumeIdentity& disk : offered) {
          std::optional<QString> free;
          if (disk.rootPath)
            if (const std::optional<qint64> bytes = DisksModel::readSpace(*disk.rootPath).free)
              free = FrenchCounts::bytes(*bytes);
          choices.append({disk.uuid, BackupDiskQuestion::choiceLabel(disk.name, free)});
        }
        return choices;
      },
      [this, asked](const QList<BackupDiskQuestion::Choice>& choices) {
        if (model_->windowModel().askBackupDiskFor() == asked) window_->setAskBackupDiskFor(asked, choices);
      });
}

void VantelApp::refreshEndOfProject() {
  const std::optional<ArchiveQueue::Job>& request = model_->archivesModel().endOfProject();
  if (archiveSheet_ && (!request || archiveSheet_->property("requestID").toString() != request->id)) {
    ArchiveSheet* old = archiveSheet_;
    archiveSheet_ = nullptr;
    old->disconnect(this);
    old->hide();
    old->deleteLater();
  }
  if (!request || archiveSheet_) return;
  auto* sheet = new ArchiveSheet(model_->settingsModel(), model_->projectsModel(), model_->disksModel(),
                                 model_->archivesModel(), *request, window_.get());
  sheet->setProperty("requestID", request->id);
  sheet->setWindowModality(Qt::WindowModal);
  archiveSheet_ = sheet;
  // Taken away other than by its own buttons (Escape, the window's close), the request ends as not validated.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (!sheet->closedByButton() && archiveSheet_ == sheet) model_->archivesModel().closeEndOfProject(false);
  });
  sheet->open();
}
