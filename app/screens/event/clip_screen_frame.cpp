/*
 * Builds what the clip screens have in common: the widget frame, the row of filter buttons and the
 * request for the event's clips. The functions keep no state of their own: widgets go to the Qt
 * parent passed in, and the reading is handed to the ClipsLoader as a callable.
 */
#include "app/screens/event/clip_screen_frame.h"

#include "app/event/clips_loader.h"
#include "app/event/event_shot_list.h"
#include "app/model/library_model.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "core/database/app_database.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include <memory>

// `screen` must not have a layout yet, because the outer one installs itself on it. The pointers
// returned own nothing; the widgets go with `screen`.
ClipScreenFrame clipScreenFrame(QWidget* screen, int paneWidth) {
  ClipScreenFrame f{};
  auto* outer = new QHBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  f.content = new QWidget(screen);
  outer->addWidget(f.content);
  f.columns = new QHBoxLayout(f.content);
  f.columns->setContentsMargins(0, 0, 0, 0);
  f.columns->setSpacing(0);

  f.pane = new QWidget(f.content);
  f.pane->setFixedWidth(paneWidth);
  auto* paneRow = new QHBoxLayout(f.pane);
  paneRow->setContentsMargins(0, 0, 0, 0);
  paneRow->setSpacing(0);
  f.paneBody = new QWidget(f.pane);
  Theme::fill(f.paneBody, Theme::panel());
  paneRow->addWidget(f.paneBody, 1);
  // The rule sits inside the fixed paneWidth, so paneBody gets that width less the rule's.
  paneRow->addWidget(Theme::rule(Qt::Vertical, f.pane));
  f.columns->addWidget(f.pane);

  f.main = new QWidget(f.content);
  f.columns->addWidget(f.main, 1);
  return f;
}

void requestEventClips(ClipsLoader& loader, const LibraryModel& library, const std::optional<QString>& folder,
                       const QString& query) {
  const std::shared_ptr<AppDatabase> db = library.db();
  const std::optional<EventRecord> ev = library.event();
  if (!db || !ev) {
    loader.request([] { return EventVantel::Clips(); }, false);
    return;
  }
  // All captures are copies, since the load can run after this call has returned; the shared
  // pointer keeps the database alive until then.
  loader.request([db, ev = *ev, folder, query] { return EventVantel::load(*db, ev, folder, query); }, !query.isEmpty());
}

QWidget* filterSegments(const QStringList& texts, QButtonGroup* group, Qt::FocusPolicy focus, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* segments = new QHBoxLayout(row);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  row->setStyleSheet(Theme::checkedSheet());
  for (int i = 0; i < int(texts.size()); ++i) {
    auto* b = new QPushButton(texts[i], row);
    b->setCheckable(true);
    b->setFocusPolicy(focus);
    group->addButton(b, i);
    segments->addWidget(b);
  }
  // With no texts the group has no button 0 and nothing is checked.
  if (QAbstractButton* first = group->button(0)) first->setChecked(true);
  return row;
}
