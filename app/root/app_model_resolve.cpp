// AppModel: the Resolve preparations that wait for their project to be opened.
#include "app/root/app_model.h"

#include "app/import/import_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

void AppModel::openPendingInResolve(const QString& project) {
  const QMap<QString, ResolvePrepRequest>& table = settings_.resolvePending();
  const auto it = table.constFind(project);
  if (it == table.cend()) return;
  ResolvePrepRequest request = *it;
  request.onlyIfOpen.reset();
  request.userAsked = true;
  QPointer<AppModel> self(this);
  importController_->runResolve(request, [self, project](const EditingApps::ResolveOutcome& outcome) {
    if (!self) return;
    if (std::holds_alternative<QString>(outcome)) {
      QMap<QString, ResolvePrepRequest> pending = self->settings_.resolvePending();
      pending.remove(project);
      self->settings_.setResolvePending(pending);
      return;
    }
    const ResolvePrepError& error = std::get<ResolvePrepError>(outcome);
    if (error.kind() == ResolvePrepError::Kind::needsLibrary) {
      if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        gui->clipboard()->clear();
        gui->clipboard()->setText(error.path());
      }
      self->report(
          QStringLiteral("Ajoute la bibliothèque du projet dans Resolve (Bibliothèques de projets ▸ + "
                         "Ajouter, le chemin est copié), puis clique à nouveau."));
      return;
    }
    self->report(QStringLiteral("Resolve : ") + error.description());
  });
}
