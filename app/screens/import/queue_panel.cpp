/*
 * Shows the waiting queue through a small set of reused rows laid over a full list of its entries.
 * `refresh` rebuilds that list from the imports model, sets the scroll bar's range and then calls
 * `fillRows`, which writes the entries from the scroll position on into the rows. Scrolling calls
 * `fillRows` alone and does not read the model again. The row buttons change nothing in the panel
 * themselves: they act on the queue or the services, whose signals bring a new refresh.
 */
#include "app/screens/import/queue_panel.h"

#include "app/import/import_screen_services.h"
#include "app/model/cards_model.h"
#include "app/model/imports_model.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"

#include <QHBoxLayout>
#include <QHash>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ScreenWidgets;

namespace {

// The place number of a queued card, on a round field.
class Badge : public QLabel {
 public:
  explicit Badge(QWidget* parent) : QLabel(parent) {
    // Round for a short number, a capsule for a long one: place 20000 is not cut.
    setMinimumWidth(22);
    // The corner radius used in `paintEvent` is half this height; change both together, or the
    // badge is no longer round at its minimum width.
    setFixedHeight(22);
    setContentsMargins(4, 0, 4, 0);
    setAlignment(Qt::AlignCenter);
    setFont(Theme::font(13, QFont::Bold));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner scope ends this painter before QLabel opens its own, as a widget can have only
      // one active painter at a time. The field is drawn first so that the number lies on top.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(Theme::field());
      p.drawRoundedRect(QRectF(rect()), 11, 11);
    }
    QLabel::paintEvent(event);
  }
};

QToolButton* arrowButton(const QString& symbol, const QString& help, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(Icons::icon(symbol, Theme::text()));
  b->setIconSize(QSize(12, 12));
  b->setFixedSize(24, 22);
  helpAide(b, help);
  return b;
}

}  // namespace

// One queued card. Rows are kept and filled again in place, so a click never removes the button it came from.
class QueuePanel::Row : public QWidget {
 public:
  // Builds an empty row; the id, the texts and the enabled state of the arrows come from
  // `fillRows`.
  Row(QueuePanel* panel, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    badge = new Badge(this);
    title = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    title->setObjectName(QStringLiteral("queuedTitle"));
    size = label(QString(), 12, QFont::Normal, Theme::secondary(), this);
    size->setObjectName(QStringLiteral("queuedSize"));
    up = arrowButton("arrow.up"_sym, QStringLiteral("Passer plus tôt"), this);
    up->setObjectName(QStringLiteral("earlier"));
    down = arrowButton("arrow.down"_sym, QStringLiteral("Passer plus tard"), this);
    down->setObjectName(QStringLiteral("later"));
    remove = new QPushButton(QStringLiteral("Retirer"), this);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setFont(Theme::font(11));
    helpAide(remove, QStringLiteral("La carte sort de la file sans être copiée ; elle revient à l'écran Importer."));
    row->addWidget(badge);
    row->addWidget(title, 1);
    row->addSpacing(8);
    row->addWidget(size);
    row->addWidget(up);
    row->addWidget(down);
    row->addWidget(remove);
    // The id is read through `this` at the click, not captured, so a row that was filled again
    // acts on the card it shows now.
    connect(up, &QToolButton::clicked, this, [this, panel] { panel->imports_.queue().move(id, -1); });
    connect(down, &QToolButton::clicked, this, [this, panel] { panel->imports_.queue().move(id, 1); });
    connect(remove, &QPushButton::clicked, this, [this, panel] { panel->services_.removeFromQueue(id); });
  }

  // The card the row stands for at the moment; null until the first fill.
  QUuid id;
  Badge* badge;
  ElidedLabel* title;
  QLabel* size;
  QToolButton* up;
  QToolButton* down;
  QPushButton* remove;
};

QueuePanel::QueuePanel(ImportsModel& imports, const CardsModel& cards, ImportScreenServices& services, QWidget* parent)
    : Panel(parent), imports_(imports), cards_(cards), services_(services) {
  setObjectName(QStringLiteral("queuePanel"));
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(label(QStringLiteral("File d'attente"), 16, QFont::Bold, Theme::text(), this));
  counts_ = label(QString(), 13, QFont::Normal, Theme::secondary(), this);
  counts_->setObjectName(QStringLiteral("counts"));
  header->addWidget(counts_);
  header->addStretch(1);
  finish_ = label(QString(), 14, QFont::Bold, Theme::accent(), this);
  finish_->setObjectName(QStringLiteral("queueFinish"));
  header->addWidget(finish_);
  content()->addLayout(header);
  // A queue of thousands of cards keeps a few rows, filled again as the scroll bar moves.
  rowArea_ = new QWidget(this);
  rowArea_->setObjectName(QStringLiteral("queuedRows"));
  auto* rowArea = new QHBoxLayout(rowArea_);
  rowArea->setContentsMargins(0, 0, 0, 0);
  rowArea->setSpacing(6);
  rowColumn_ = new QVBoxLayout;
  rowColumn_->setContentsMargins(0, 0, 0, 0);
  rowArea->addLayout(rowColumn_, 1);
  scroll_ = new QScrollBar(Qt::Vertical, rowArea_);
  scroll_->setObjectName(QStringLiteral("queueScroll"));
  scroll_->hide();
  // Moving the bar only refills the rows from the list already held, which keeps scrolling cheap
  // on a long queue.
  connect(scroll_, &QScrollBar::valueChanged, this, &QueuePanel::fillRows);
  rowArea->addWidget(scroll_);
  // Wheel events that the rows do not take travel up to their parent, so one filter here covers
  // the whole area.
  rowArea_->installEventFilter(this);
  addWidget(rowArea_);
  othersWaiting_ = wrappingLabel(QString(), 12, QFont::Normal, Theme::secondary(), this);
  othersWaiting_->setObjectName(QStringLiteral("othersWaiting"));
  addWidget(othersWaiting_);

  // The two signals have the same signature, which lets one loop connect them.
  for (auto signal : {&ImportsModel::queueVersionChanged, &ImportsModel::jobsChanged})
    connect(&imports_, signal, this, &QueuePanel::refresh);
  connect(&cards_, &CardsModel::cardsWaitingChanged, this, &QueuePanel::refresh);
  connect(&services_, &ImportScreenServices::changed, this, &QueuePanel::refresh);
  refresh();
}

// Scrolls the queue when the wheel turns over its rows. With the bar hidden there is nothing to
// scroll, and the event goes on to the base class.
bool QueuePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == rowArea_ && event->type() == QEvent::Wheel && scroll_->isVisible()) {
    // One wheel notch is 120: a delta of 240 moves two cards up, towards the front of the queue.
    // `setValue` keeps the result within the range.
    const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    scroll_->setValue(scroll_->value() - steps * scroll_->singleStep());
    // Taken here, so an enclosing scroll area does not move as well.
    return true;
  }
  return Panel::eventFilter(watched, event);
}

void QueuePanel::refresh() {
  // The jobs by id, once: a queue of 20,000 cards is looked up in one pass, not once per card.
  QHash<QUuid, const ImportJob*> byId;
  byId.reserve(imports_.jobs().size());
  int running = 0;
  for (const ImportJob& job : imports_.jobs()) {
    byId.insert(job.id, &job);
    if (job.running()) ++running;
  }
  queued_.clear();
  // Keeps the queue's order and skips an id that has no job. The fields are copied rather than
  // pointed to, because `fillRows` also runs later, from the scroll bar, when the jobs may have
  // changed.
  for (const QUuid& id : imports_.queue().waiting())
    if (const ImportJob* job = byId.value(id)) queued_.append({job->id, job->title, job->bytes});
  const int othersWaiting = int(cards_.cardsWaiting().size());

  // Detected cards that wait for their settings keep the panel visible even with an empty queue;
  // the row area is then hidden further down.
  const bool shown = !queued_.isEmpty() || othersWaiting > 0;
  setShown(this, shown);
  if (!shown) return;

  setText(counts_, QStringLiteral("%1 en copie · %2 en attente").arg(running).arg(queued_.size()));
  const std::optional<QDateTime> finish = services_.queueFinish();
  setShown(finish_, finish.has_value());
  if (finish) setText(finish_, QStringLiteral("toute la file finie vers ") + JobPanel::hourText(*finish));

  // With 30 cards queued there are 12 rows and `last` is 18, the place at which the final 12 cards
  // fill them. With 5 cards there are 5 rows, `last` is 0 and the bar is hidden.
  const int rowCount = std::min(int(queued_.size()), shownRows);
  // Rows are added but not removed when the queue shrinks; `fillRows` hides those left over.
  while (rows_.size() < rowCount) {
    auto* row = new Row(this, rowArea_);
    rowColumn_->addWidget(row);
    rows_ << row;
  }
  const int last = std::max(0, int(queued_.size()) - rowCount);
  {
    // A shorter range can pull the value down and send `valueChanged`, which would fill the rows
    // halfway through this update. They are filled once below instead.
    const QSignalBlocker quiet(scroll_);
    scroll_->setRange(0, last);
    scroll_->setPageStep(std::max(1, rowCount));
    scroll_->setSingleStep(1);
  }
  setShown(scroll_, last > 0);
  setShown(rowArea_, rowCount > 0);
  fillRows();

  setShown(othersWaiting_, othersWaiting > 0);
  setText(othersWaiting_, QString::number(othersWaiting) +
                              QStringLiteral(" autre(s) carte(s) branchée(s) attendent leurs réglages : elles "
                                             "s'affichent l'une après l'autre, dans l'ordre d'arrivée."));
}

// Row `i` shows the queued card at the scroll value plus `i`. At value 18, the twelfth row shows
// index 29, with 30 on its badge.
void QueuePanel::fillRows() {
  const int first = scroll_->value();
  for (int i = 0; i < rows_.size(); ++i) {
    Row* row = rows_[i];
    const int at = first + i;
    setShown(row, at < queued_.size());
    // A row past the end keeps its old content and id but is hidden, so its buttons cannot be
    // clicked.
    if (at >= queued_.size()) continue;
    const Queued& job = queued_[at];
    row->id = job.id;
    setText(row->badge, QString::number(at + 1));
    setText(row->title, job.title);
    // Every row has the same buttons: heard with the card they act on. Rows are reused, so named at each fill.
    row->up->setAccessibleName(QStringLiteral("Passer plus tôt : ") + job.title);
    row->down->setAccessibleName(QStringLiteral("Passer plus tard : ") + job.title);
    row->remove->setAccessibleName(QStringLiteral("Retirer ") + job.title);
    setText(row->size, FrenchCounts::bytes(job.bytes));
    // The arrows go by the place in the queue, not the row: the top row of a scrolled list can
    // still move earlier. A card alone in the queue has both disabled.
    row->up->setEnabled(at > 0);
    row->down->setEnabled(at + 1 < queued_.size());
  }
}
