#pragma once

#include "app/cards/detected_card.h"
#include "core/ingest/destination_problem.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// What the import screens ask of the application beyond the state the model holds: the plan of the shown card and
// what stands in its way, the import and queue actions, the editing applications found here, the shoot-disk offer,
// and the views other screens lend them. The application keeps one for the whole run; tests give a fake.
// Main thread only.
class ImportScreenServices : public QObject {
  Q_OBJECT

 public:
  struct Keyword {
    QString name;
    int count = 0;  // files it applies to
  };
  struct EventCardName {
    QString label;
    QString camera;
  };

  // Views of other screens shown inside the import screens. A view without a maker leaves its place empty.
  struct Views {
    std::function<QWidget*()> projectPanel;
    std::function<QWidget*()> projectField;  // its list at most 140 high
    std::function<QWidget*()> quickTeamPicker;
    std::function<QWidget*()> subProjectPicker;
    std::function<QWidget*(const DetectedCard& card, const QDateTime& newest)> clockFix;
    std::function<QWidget*(const DetectedCard& card)> cardPicker;
    std::function<QWidget*()> folderNameEditor;
    std::function<QWidget*()> renameEditor;  // reads the shown card's plan itself
    std::function<QWidget*()> keywordsField;
    std::function<QWidget*()> importBaseField;
    std::function<QWidget*(bool photos, const QString& camera)> rushFolderPicker;
    std::function<QDialog*(QWidget* parent)> shootReturnSheet;
  };

  using QObject::QObject;

  // The shown card's last plan (called at every redraw: it never waits; a newer one may be on its way), or none.
  virtual std::optional<IngestPlan> plan(const DetectedCard& card) = 0;
  // The answers above are being brought up to date with the screen's choices; `changed` tells when they are.
  virtual bool reviewing() const { return false; }
  // Why the shown card's import cannot start, in order; a plan with nothing to copy counts as a reason.
  virtual QStringList blockers(const IngestPlan& plan) = 0;
  // What stands in the way on the destination disks for the plan, the work disk's first; the blockers name them too.
  virtual QList<DestinationProblem> diskProblems(const IngestPlan&) { return {}; }
  // What the user should know before the shown card's import starts; it may start all the same.
  virtual QStringList warnings() { return {}; }
  // When the plan's copy should be done, from the last copy speed; none without one.
  virtual std::optional<QDateTime> estimatedFinish(const IngestPlan&) const { return std::nullopt; }
  // The number of physical disks when the whole card is already verified on the destinations, else none.
  virtual std::optional<int> savedCopies(const DetectedCard& card) = 0;
  virtual bool rawOnly(const DetectedCard& card) const = 0;
  virtual bool projectHasPhotoFolders(const QString& project) = 0;
  // The automatic keywords of the card's probed files, most frequent first.
  virtual QList<Keyword> autoKeywords(const DetectedCard& card) = 0;
  virtual void setByDay(bool on) = 0;

  virtual void startImport() = 0;
  virtual void eject(const QUuid& job) = 0;
  virtual void retryResolve(const QUuid& job) = 0;
  virtual void removeFromQueue(const QUuid& job) = 0;
  virtual std::optional<QDateTime> queueFinish() const = 0;

  // Editing applications ready to take an import's media.
  virtual bool resolveInstalled() const { return false; }
  virtual bool captureOneInstalled() const { return false; }
  virtual bool lightroomInstalled() const { return false; }

  // The cards of the running event, in the event's order.
  virtual QList<EventCardName> eventCards() const { return {}; }

  // A connected shoot disk offered for a shoot return, and the shoot-return sheet.
  virtual std::optional<VolumeIdentity> shootOffer() const { return std::nullopt; }
  virtual void dismissShootOffer() {}
  virtual bool shootReturnOpen() const { return false; }
  virtual void openShootReturn() {}
  // Refused (the sheet stays) while a shoot return runs.
  virtual void closeShootReturn() {}

  // Shows the file selected in the desktop's file manager.
  virtual void reveal(const QString& path);

  Views views;

 signals:
  // Something answered here changed (a plan, the offer, the event's cards): the screens redraw.
  void changed();
};
