/*
 * Two strips of controls share one LibraryBrowserModel: one holds the filters, the other shows a
 * chip for each disk with results. Data runs in a loop: a click passes a lambda to
 * browser_.change(), which edits LibraryState, and refresh() later copies that state back onto the
 * widgets. The handlers never touch labels or call refresh() themselves, so the bars show a new
 * state only once refresh() has run. The filter bar keeps its widgets and updates them, while the
 * disk bar discards its contents and builds them again each time.
 */
#include "app/screens/library/library_bars.h"

#include "app/library/library_texts.h"
#include "app/model/library_browser_model.h"
#include "app/model/settings_model.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "core/volumes/twin_disks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

// A filter's menu, heard by the filter it sets: its button's label changes with the choice, the menu's name does not.
QToolButton* menuButton(const QString& name, const QString& heard, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  // The default popup mode opens the menu only after a long press; with InstantPopup a plain click
  // opens it.
  b->setPopupMode(QToolButton::InstantPopup);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* menu = new QMenu(b);
  menu->setAccessibleName(heard);
  b->setMenu(menu);
  return b;
}

// A disk chip: the dot, the disk's label in semibold, then its facts, on a capsule of the tile colour.
class DiskChip : public QToolButton {
 public:
  DiskChip(const QString& name, const QString& facts, bool mounted, QWidget* parent)
      : QToolButton(parent), name_(name), facts_(facts), mounted_(mounted) {
    // paintEvent draws name_ and facts_ itself and never this text, but LibraryDiskBar::texts()
    // reads it back, so both must carry the same words.
    setText(MenuText::literal(name + QStringLiteral(" ") + facts));
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    // These gaps mirror the offsets in paintEvent and must change with them: left edge 10, dot 7,
    // gap 6, name, gap 6, facts, right edge 10. A name 60 px wide and facts 90 px wide give 39 +
    // 150 = 189.
    const int w = 10 + 7 + 6 + QFontMetrics(bold).horizontalAdvance(name_) + 6 +
                  QFontMetrics(font()).horizontalAdvance(facts_) + 10;
    return {w, QFontMetrics(font()).height() + 10};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(underMouse() ? Theme::field() : Theme::tile());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Centres the 7 px dot on the chip's height: at height 25 it spans 9 to 16.
    const QRectF dot(10, height() / 2.0 - 3.5, 7, 7);
    if (mounted_) {
      p.setBrush(Theme::greenDot());
      p.drawEllipse(dot);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Theme::secondary(), 1));
      // A 1 px pen straddles its path, so the ring is inset by half a pixel to keep the same 7 px
      // outer size as the filled dot.
      p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    int x = 10 + 7 + 6;
    p.setFont(bold);
    p.setPen(Theme::text());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, name_);
    // The name is measured in the bold font it was drawn with; the regular font would misplace the
    // facts. With a 60 px name they start at 23 + 60 + 6 = 89.
    x += QFontMetrics(bold).horizontalAdvance(name_) + 6;
    p.setFont(font());
    p.setPen(Theme::secondary());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, facts_);
  }

 private:
  QString name_;
  QString facts_;
  bool mounted_;
};

}  // namespace

// browser and settings are kept as references, so both must outlive the bar.
LibraryFilterBar::LibraryFilterBar(LibraryBrowserModel& browser, const SettingsModel& settings,
                                   std::function<bool()> teamConfigured, QWidget* parent)
    : QWidget(parent), browser_(browser), settings_(settings), teamConfigured_(std::move(teamConfigured)) {
  setObjectName(QStringLiteral("libraryFilterBar"));
  auto* flow = new FlowRow(8, this);
  flow->setContentsMargins(0, 0, 0, 0);

  scope_ = new QWidget(this);
  auto* scopeRow = new QHBoxLayout(scope_);
  scopeRow->setContentsMargins(0, 0, 0, 0);
  scopeRow->setSpacing(0);
  auto* group = new QButtonGroup(scope_);
  // Segments are appended in the order of allCases(), because refresh() pairs button and scope by
  // index.
  for (SearchScope sc : SearchScopes::allCases()) {
    auto* b = new QToolButton(scope_);
    b->setCheckable(true);
    group->addButton(b);
    scopeRow->addWidget(b);
    scopeSegments_ << b;
    // clicked is emitted for a user's click but not for setChecked(), so refresh() can set the
    // segments without causing another change. The same holds for the checkbox below.
    connect(b, &QToolButton::clicked, this, [this, sc] { browser_.change([sc](LibraryState& s) { s.scope = sc; }); });
  }
  helpAide(scope_, QStringLiteral("Chercher dans tous les fichiers, seulement les tiens (disques non partagés), ou "
                                  "seulement ceux de la boîte (équipe)."));
  flow->addWidget(scope_);

  project_ = menuButton(QStringLiteral("projectMenu"), QStringLiteral("Projet"), this);
  disk_ = menuButton(QStringLiteral("diskMenu"), QStringLiteral("Disque"), this);
  kind_ = menuButton(QStringLiteral("kindMenu"), QStringLiteral("Type"), this);
  camera_ = menuButton(QStringLiteral("cameraMenu"), QStringLiteral("Caméra"), this);
  for (QToolButton* b : {project_, disk_, kind_, camera_}) flow->addWidget(b);

  date_ = new QComboBox(this);
  date_->setObjectName(QStringLiteral("datePicker"));
  date_->setAccessibleName(QStringLiteral("Période"));
  date_->addItems({QStringLiteral("Toutes dates"), QStringLiteral("7 derniers jours"),
                   QStringLiteral("30 derniers jours"), QStringLiteral("Cette année")});
  // activated fires on a user's choice only, not on setCurrentIndex() in refresh(). The index
  // itself is stored as dateFilter, so reordering the items changes what a stored value means.
  connect(date_, &QComboBox::activated, this,
          [this](int i) { browser_.change([i](LibraryState& s) { s.dateFilter = i; }); });
  flow->addWidget(date_);

  mounted_ = new QCheckBox(QStringLiteral("Disques branchés"), this);
  mounted_->setObjectName(QStringLiteral("mountedOnly"));
  helpAide(mounted_, QStringLiteral("Afficher seulement les fichiers des disques branchés"));
  connect(mounted_, &QCheckBox::clicked, this,
          [this](bool on) { browser_.change([on](LibraryState& s) { s.filters.mountedOnly = on; }); });
  flow->addWidget(mounted_);

  // The menus are filled when they open, from the lists of the last search.
  connect(project_->menu(), &QMenu::aboutToShow, this, [this] {
    QMenu* m = project_->menu();
    m->clear();
    m->addAction(QStringLiteral("Tous"), this,
                 [this] { browser_.change([](LibraryState& s) { s.filters.projectIDs.reset(); }); });
    for (const ProjectRecord& p : browser_.projects()) {
      // The filter works by id, so a project that has none cannot be offered, and reading *p.id
      // would be undefined.
      if (!p.id) continue;
      const qint64 id = *p.id;
      m->addAction(MenuText::literal(p.name), this,
                   [this, id] { browser_.change([id](LibraryState& s) { s.filters.projectIDs = QSet<qint64>{id}; }); });
    }
  });
  connect(disk_->menu(), &QMenu::aboutToShow, this, [this] {
    QMenu* m = disk_->menu();
    m->clear();
    m->addAction(QStringLiteral("Tous"), this, [this] {
      // The folder filter is dropped along with the disk in a single change, so a folder browsed
      // earlier does not go on narrowing the new choice.
      browser_.change([](LibraryState& s) {
        s.filters.volumeUUIDs.reset();
        s.filters.folder.reset();
      });
    });
    const QHash<QString, QString> twins = browser_.eventContext().twins;
    for (const VolumeRecord& v : browser_.offeredVolumes()) {
      const QString uuid = v.uuid;
      m->addAction(MenuText::literal(TwinDisks::among(v.name, uuid, twins)), this, [this, uuid] {
        browser_.change([uuid](LibraryState& s) {
          s.filters.volumeUUIDs = QSet<QString>{uuid};
          s.filters.folder.reset();
        });
      });
    }
  });
  connect(kind_->menu(), &QMenu::aboutToShow, this, [this] {
    QMenu* m = kind_->menu();
    m->clear();
    m->addAction(QStringLiteral("Tous"), this,
                 [this] { browser_.change([](LibraryState& s) { s.filters.kinds.reset(); }); });
    const QList<std::pair<QString, MediaKind>> kinds{{QStringLiteral("Vidéos"), MediaKind::video},
                                                     {QStringLiteral("Photos"), MediaKind::photo},
                                                     {QStringLiteral("Sons"), MediaKind::audio}};
    // The list is local to this handler, so each action copies its kind; the action runs after the
    // list is gone.
    for (const auto& entry : kinds)
      m->addAction(entry.first, this, [this, kind = entry.second] {
        browser_.change([kind](LibraryState& s) { s.filters.kinds = QSet<MediaKind>{kind}; });
      });
  });
  connect(camera_->menu(), &QMenu::aboutToShow, this, [this] {
    QMenu* m = camera_->menu();
    m->clear();
    m->addAction(QStringLiteral("Toutes"), this,
                 [this] { browser_.change([](LibraryState& s) { s.filters.cameras.reset(); }); });
    for (const QString& c : browser_.cameras())
      m->addAction(MenuText::literal(c), this,
                   [this, c] { browser_.change([c](LibraryState& s) { s.filters.cameras = QSet<QString>{c}; }); });
  });
  // Must come last: it touches every widget made above, and the scope segments and menu buttons
  // have no text until it runs.
  refresh();
}

void LibraryFilterBar::refresh() {
  const LibraryBrowserModel& b = browser_;
  const LibraryState& s = b.state();
  const AppSettings& settings = settings_.settings();
  // An empty std::function throws when called, so it is tested first and counts as no team.
  scope_->setVisible(teamConfigured_ && teamConfigured_());
  for (int i = 0; i < scopeSegments_.size(); ++i) {
    scopeSegments_[i]->setText(SearchScopes::title(SearchScopes::allCases()[i], settings.teamLabel));
    // The group is exclusive, so unchecking its checked button has no effect; the check moves when
    // the new segment is set. Going from segment 0 to 2, the call for 0 is ignored and the call
    // for 2 unchecks it.
    scopeSegments_[i]->setChecked(SearchScopes::allCases()[i] == s.scope);
  }
  project_->setText(MenuText::literal(LibraryTexts::projectLabel(s.filters, b.projects())));
  disk_->setText(MenuText::literal(LibraryTexts::diskLabel(s.filters, b.offeredVolumes(), b.eventContext().twins)));
  kind_->setText(LibraryTexts::kindLabel(s.filters));
  camera_->setText(MenuText::literal(LibraryTexts::cameraLabel(s.filters)));
  date_->setCurrentIndex(s.dateFilter);
  mounted_->setChecked(s.filters.mountedOnly);
  // New labels change the buttons' widths, so the layout must drop its cached geometry.
  if (layout()) layout()->invalidate();
}

// The bar starts without chips; the first refresh() fills it.
LibraryDiskBar::LibraryDiskBar(LibraryBrowserModel& browser, QWidget* parent) : QWidget(parent), browser_(browser) {
  setObjectName(QStringLiteral("libraryDiskBar"));
  flow_ = new FlowRow(8, this);
  flow_->setContentsMargins(0, 0, 0, 0);
}

void LibraryDiskBar::refresh() {
  // takeAt() hands over the layout item, which does not own its widget, so each is released
  // separately. deleteLater() lets a chip whose click led here finish its signal before it is
  // destroyed.
  while (QLayoutItem* item = flow_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const LibraryState& s = browser_.state();
  const std::optional<LibraryOrder::WhereAreThey> where = LibraryOrder::whereAreThey(s.rows, s.filters);
  setVisible(where.has_value());
  // The old chips are already gone by now, so a hidden bar keeps no stale buttons.
  if (!where) return;
  flow_->addWidget(ScreenWidgets::label(QStringLiteral("Sur :"), 12, QFont::Normal, Theme::secondary(), this));
  // Two disks of one name read apart, as in the disk menu.
  const QHash<QString, QString> twins = LibraryTexts::twins(browser_.offeredVolumes(), true);
  // Expects a group with at least one row, since first() needs one. twins is captured by reference
  // because chip never outlives this call, whereas the click handler inside copies the uuid it
  // will need later.
  const auto chip = [this, &twins](const LibraryOrder::DiskGroup& g) {
    const VolumeRecord& v = g.rows.first().volume;
    auto* c = new DiskChip(TwinDisks::among(LibraryTexts::chipName(v), v.uuid, twins),
                           LibraryTexts::chipFacts(g, &FrenchCounts::bytes), g.mounted(), this);
    helpAide(c, g.mounted() ? QStringLiteral("Ne montrer que ce disque")
                            : QStringLiteral("Ce disque est débranché : branche-le pour ouvrir les fichiers"));
    const QString uuid = g.uuid;
    connect(c, &QToolButton::clicked, this, [this, uuid] {
      browser_.change([uuid](LibraryState& st) {
        st.filters.volumeUUIDs = QSet<QString>{uuid};
        st.filters.folder.reset();
      });
    });
    flow_->addWidget(c);
  };
  for (const LibraryOrder::DiskGroup& g : where->mounted) chip(g);
  // The button sits between the mounted and the unplugged chips. With 2 mounted and 3 unplugged
  // disks, the folded bar holds 2 chips and the button; unfolded, 3 more chips follow it.
  if (!where->unplugged.isEmpty()) {
    auto* unfold = new QToolButton(this);
    unfold->setObjectName(QStringLiteral("unfoldUnplugged"));
    unfold->setAutoRaise(true);
    unfold->setText(LibraryTexts::unfoldLabel(int(where->unplugged.size()), s.showOfflineDisks));
    QFont uf = unfold->font();
    uf.setPixelSize(12);
    uf.setWeight(QFont::DemiBold);
    unfold->setFont(uf);
    unfold->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; padding: 5px 10px; }").arg(Theme::css(Theme::accent())));
    helpAide(unfold, QStringLiteral("Montrer ou cacher les disques débranchés qui ont des résultats"));
    // The fold lives in LibraryState and not in the button, which is destroyed at each refresh().
    // The handler flips the value current at the click, not the one seen when the button was
    // built.
    connect(unfold, &QToolButton::clicked, this,
            [this] { browser_.change([](LibraryState& st) { st.showOfflineDisks = !st.showOfflineDisks; }); });
    flow_->addWidget(unfold);
    if (s.showOfflineDisks)
      for (const LibraryOrder::DiskGroup& g : where->unplugged) chip(g);
  }
}

// Reads the layout rather than the child widgets, which may still include old chips awaiting
// deletion. The cast leaves out what is not a tool button and also accepts DiskChip, as a subclass
// of QToolButton.
QList<QToolButton*> LibraryDiskBar::buttons() const {
  QList<QToolButton*> out;
  for (int i = 0; i < flow_->count(); ++i)
    if (auto* b = qobject_cast<QToolButton*>(flow_->itemAt(i)->widget())) out << b;
  return out;
}

QStringList LibraryDiskBar::texts() const {
  QStringList out;
  for (QToolButton* b : buttons()) out << MenuText::shown(b->text());
  return out;
}
