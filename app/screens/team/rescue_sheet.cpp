/*
 * Saves the rescue sheet in a chain of callbacks that starts with the choice of a file. Both
 * save() functions go through choose(), which checks the folder before anything is registered. One
 * then registers through the caller's function and hands the invitation to writeSheet(); the other
 * leaves registering and writing to the team controller. Either way the file is opened only after
 * it was written.
 */
#include "app/screens/team/rescue_sheet.h"

#include "app/screens/shell/closing_file_dialog.h"
#include "app/team/rescue_sheet_pdf.h"
#include "app/team/team_controller.h"
#include "platform/async.h"
#include "platform/file_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace RescueSheet {

namespace {

// Used only for failures that come once the new code exists, when the user has to be told that the
// old sheet no longer works.
QString afterRegistration(const QString& why) {
  return QStringLiteral("La feuille de secours n'a pas pu être écrite (") + why +
         QStringLiteral(
             "). Le nouveau code de secours est déjà enregistré : l'ancienne feuille ne sert plus. "
             "Imprime une nouvelle feuille.");
}

void writeSheet(QObject* context, const QString& path, const Invitation& invitation, const Done& done,
                const std::function<void(const QString&)>& open) {
  const RescueSheetPDF::Sheet sheet{invitation.server, invitation.pin, invitation.code, QDateTime::currentDateTime()};
  // The PDF is drawn on the calling thread; only its bytes and the path go to the background
  // write.
  const QByteArray pdf = RescueSheetPDF::render(sheet);
  Async::run(
      context, [path, pdf] { return RescueSheetPDF::write(path, pdf); },
      [path, done, open](const std::optional<QString>& problem) {
        if (problem) {
          done(afterRegistration(*problem));
          return;
        }
        // The caller hears of the success before the file is shown. An empty `open` falls back to
        // the desktop's own viewer.
        done(std::nullopt);
        if (open)
          open(path);
        else
          FileManager::open(path);
      });
}

// The file chooser over `parent`; `chosen` gets a path whose folder can take the file.
void choose(QWidget* parent, const Done& done, const std::function<void(const QString&)>& chosen) {
  // choose() returns as soon as the dialog is open, so the callbacks are captured by value and the
  // dialog deletes itself on closing. Cancelling emits no fileSelected, so neither callback runs
  // from here.
  auto* chooser = new ClosingFileDialog(parent, QStringLiteral("Enregistrer la feuille de secours"));
  chooser->setObjectName(QStringLiteral("rescueSheetChooser"));
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setOption(QFileDialog::DontUseNativeDialog);  // the same chooser on every desktop
  chooser->setAcceptMode(QFileDialog::AcceptSave);
  chooser->setFileMode(QFileDialog::AnyFile);
  chooser->setNameFilter(QStringLiteral("PDF (*.pdf)"));
  // A name typed without an extension gets one: "feuille" becomes "feuille.pdf".
  chooser->setDefaultSuffix(QStringLiteral("pdf"));
  chooser->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  chooser->selectFile(fileName);
  chooser->setWindowModality(Qt::WindowModal);
  QObject::connect(chooser, &QFileDialog::fileSelected, chooser, [done, chosen](const QString& path) {
    if (path.isEmpty()) return;
    // Nothing is registered for a place that cannot take the file: the old sheet stays good.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
      done(QStringLiteral("Impossible d'écrire dans « ") + QDir::toNativeSeparators(folder.filePath()) +
           QStringLiteral(" » : choisis un autre dossier. Rien n'a été changé."));
      return;
    }
    chosen(path);
  });
  chooser->open();
}

}  // namespace

void save(QWidget* parent, const Register& registerRescue, const Done& done,
          const std::function<void(const QString&)>& open) {
  // Registration may answer after the parent widget is gone, hence the guarded pointer.
  QPointer<QWidget> context(parent);
  choose(parent, done, [context, registerRescue, done, open](const QString& path) {
    registerRescue([context, path, done, open](const Registered& registered) {
      // A string means that no invitation was made, so the reason is passed on as it is, without
      // the text of afterRegistration().
      if (const QString* why = std::get_if<QString>(&registered)) {
        done(*why);
        return;
      }
      if (!context) return;
      writeSheet(context, path, std::get<Invitation>(registered), done, open);
    });
  });
}

void save(QWidget* parent, TeamController& team, const Done& done, const std::function<void(const QString&)>& open) {
  // The dialog can stay open longer than the controller lives, so the pointer is checked when the
  // path arrives.
  QPointer<TeamController> controller(&team);
  choose(parent, done, [controller, done, open](const QString& path) {
    if (!controller) return;
    controller->rescueSheet(path, [path, done, open](const TeamController::RescueOutcome& outcome) {
      // The error, or its absence, is passed on first; `written` alone decides whether there is a
      // file to open.
      done(outcome.error);
      if (!outcome.written) return;
      if (open)
        open(path);
      else
        FileManager::open(path);
    });
  });
}

}  // namespace RescueSheet
