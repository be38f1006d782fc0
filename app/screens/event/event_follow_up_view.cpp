/*
 * Keeps the event's follow-up page in step with the models: the copies under way, the cards to
 * format, the disks and a footer line. Changes lead to a redraw request, and redraw works out each
 * section again from the current state before handing it to its widget. The volumes known to the
 * database are the exception: they are read in the background, kept in known_ and drawn when the
 * read ends. Event and disk changes start that read again.
 */
#include "app/screens/event/event_follow_up_view.h"

#include "app/event/event_card_lists.h"
#include "app/event/event_controller.h"
#include "app/event/event_follow_up.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/monitoring/suivi_views.h"
#include "app/screens/shell/theme.h"
#include "core/database/app_database.h"
#include "platform/async.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

EventFollowUpView::EventFollowUpView(EventParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), redraw_(this, [this] { redraw(); }) {
  setObjectName(QStringLiteral("followUp"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  now_ = new SuiviNow(this);
  toFormat_ = new SuiviToFormat(this);
  disks_ = new SuiviDisks(this);
  footer_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), false, true}, this);
  footer_->setObjectName(QStringLiteral("footerLine"));
  for (QWidget* w : {static_cast<QWidget*>(now_), static_cast<QWidget*>(toFormat_), static_cast<QWidget*>(disks_),
                     static_cast<QWidget*>(footer_)})
    column->addWidget(w);

  // Redraw recomputes all sections whatever changed, so these signals can share one handler.
  const auto later = [this] { redraw_.request(); };
  connect(&parts_.events, &EventController::changed, this, later);
  connect(&parts_.events, &EventController::progressChanged, this, later);
  connect(&parts_.events, &EventController::spacesChanged, this, later);
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, later);
  connect(&parts_.share, &EventShare::stationsChanged, this, later);
  connect(&parts_.studio, &StudioController::changed, this, later);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, later);
  // An event or disk change can make the known volumes out of date, so these two signals read them
  // again; readKnownVolumes asks for the redraw itself.
  connect(&parts_.library, &LibraryModel::eventChanged, this, [this] { readKnownVolumes(); });
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] { readKnownVolumes(); });
  readKnownVolumes();
  // The read just started ends later, so this first drawing does not wait for it.
  redraw();
}

void EventFollowUpView::readKnownVolumes() {
  // Asked for before the read, so that the change shows at once with the volumes known so far.
  redraw_.request();
  // The background read captures this shared pointer, which keeps the database open until it ends
  // even if the library lets go of it meanwhile.
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  if (!db) {
    known_.reset();
    return;
  }
  // Reads may end out of order, and only the latest may be stored. If reads 4 and 5 are both under
  // way and 5 ends first, 4 then finds readTicket_ at 5 and is dropped.
  const quint64 ticket = ++readTicket_;
  Async::run(
      this,
      [db]() -> std::optional<QList<VolumeRecord>> {
        // A failed read becomes an empty result that replaces known_, so an older list is not
        // shown as current.
        try {
          return db->volumes();
        } catch (...) {
          return std::nullopt;  // the disks are then named "—"
        }
      },
      [this, ticket](const std::optional<QList<VolumeRecord>>& read) {
        if (ticket != readTicket_) return;
        known_ = read;
        redraw_.request();
      });
}

void EventFollowUpView::redraw() {
  const std::optional<EventRecord>& event = parts_.library.event();
  setVisible(event.has_value());
  // Without an event the page is hidden and its sections keep their last content, unseen.
  if (!event) return;
  // The sections below share this one reading of the controller, so their cards and disks agree
  // with each other.
  const EventFollowUp::Live live = EventFollowUp::live(parts_.events);

  // The jobs copying now, then those waiting, each in the jobs' order.
  QList<ImportJob> running, waiting;
  for (const ImportJob& j : parts_.imports.jobs()) {
    // Jobs of other projects are skipped, as are those neither running nor waiting. Jobs A
    // waiting, B running and C waiting are shown as B, A, C.
    if (j.project != event->project) continue;
    if (j.running())
      running << j;
    else if (j.step == ImportJob::Step::waiting)
      waiting << j;
  }
  // The same split feeds two sections: the number of cards not yet formatable goes to now_, and
  // both lists go to toFormat_.
  const EventCardLists lists = eventCardLists(live.cards);
  now_->set(EventFollowUp::flows(live, *event, running + waiting), live.lastMirrorSync, int(lists.others.size()));

  QList<SuiviCard> green, others;
  for (const EventCard& c : lists.formatable) green << EventFollowUp::card(live, c);
  for (const EventCard& c : lists.others) others << EventFollowUp::card(live, c);
  toFormat_->set(green, others);

  // This computer's disks, then the stations' work disks, aged by the share's clock.
  EventShare& share = parts_.share;
  // The services may have no clock set, and calling an empty function would throw; the system's
  // UTC time then stands in.
  const QDateTime now = share.services().now ? share.services().now() : QDateTime::currentDateTimeUtc();
  QList<SuiviDisks::Group> groups;
  for (const EventFollowUp::DiskGroup& g :
       EventFollowUp::diskGroups(live, *event, known_, EventFollowUp::stations(share.stations()),
                                 parts_.events.editorName(), now))
    groups.append({g.first, g.second});
  disks_->set(groups);

  // With no footer to show, the label is hidden and emptied, so no earlier text stays in it.
  const std::optional<QString> footer =
      EventFollowUp::footerLine(live.cards,
                                EventFollowUp::studioSummary(parts_.settings.settings(), parts_.studio, event));
  footer_->setVisible(footer.has_value());
  footer_->setText(footer.value_or(QString()));
}
