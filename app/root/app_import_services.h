#pragma once

#include "app/import/import_screen_services.h"

class AppModel;
class ArchivesModel;
class CardIntakeController;
class EditingApps;
class EventController;
class ImportController;
class LibraryModel;

// The import screens' services over the card intake and import controllers, the editing applications, the library
// the shoot return and the running event's cards. The views other screens lend stay empty until those screens exist.
class AppImportServices : public ImportScreenServices {
  Q_OBJECT

 public:
  struct Parts {
    CardIntakeController& intake;
    ImportController& imports;
    EditingApps& editingApps;
    const LibraryModel& library;
    ArchivesModel& archives;
    const EventController& events;  // the running event's cards
  };
  explicit AppImportServices(const Parts& parts, QObject* parent = nullptr);
  // Over the application model's own.
  explicit AppImportServices(AppModel& model, QObject* parent = nullptr);

  std::optional<IngestPlan> plan(const DetectedCard& card) override;
  bool reviewing() const override;
  QStringList blockers(const IngestPlan& plan) override;
  QList<DestinationProblem> diskProblems(const IngestPlan& plan) override;
  QStringList warnings() override;
  std::optional<QDateTime> estimatedFinish(const IngestPlan& plan) const override;
  std::optional<int> savedCopies(const DetectedCard& card) override;
  bool rawOnly(const DetectedCard& card) const override;
  bool projectHasPhotoFolders(const QString& project) override;
  QList<Keyword> autoKeywords(const DetectedCard& card) override;
  void setByDay(bool on) override;

  void startImport() override;
  void eject(const QUuid& job) override;
  void retryResolve(const QUuid& job) override;
  void removeFromQueue(const QUuid& job) override;
  std::optional<QDateTime> queueFinish() const override;

  bool resolveInstalled() const override;
  bool captureOneInstalled() const override;
  bool lightroomInstalled() const override;

  QList<EventCardName> eventCards() const override;

  std::optional<VolumeIdentity> shootOffer() const override;
  void dismissShootOffer() override;
  bool shootReturnOpen() const override;
  void openShootReturn() override;
  void closeShootReturn() override;

 private:
  Parts parts_;
};
