/*
 * Lists the library's disks with a switch on each visible row, and keeps those rows in step with
 * the settings, the mounted volumes and the team's holders. reload() reads the volume records
 * through Async::run, stores them in records_ and calls rebuild(), which splits them by mount
 * state, sorts them and redraws only when a digest of what they show has changed. Signals that
 * affect which records are listed go to reload(); those that only affect how they look go to
 * rebuild(). The switches and the name field write through changeSettings().
 */
#include "app/screens/team/team_disk_share.h"

#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "app/team/team_controller.h"
#include "core/database/app_database.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// An explicit entry wins either way: with false stored and byDefault true, the result is false. A
// uuid absent from choices follows byDefault, so its answer moves when the default does.
bool TeamDiskShare::isShared(const QMap<QString, bool>& choices, bool byDefault, const QString& uuid) {
  const auto it = choices.constFind(uuid);
  return it != choices.cend() ? *it : byDefault;
}

// The count is ignored while showing is true. rebuild() asks for a title only when at least one
// disk is unplugged, so 0 does not come from there.
QString TeamDiskShare::foldTitle(int unplugged, bool showing) {
  if (showing) return QStringLiteral("Replier les disques débranchés");
  return QStringLiteral("+ ") + QString::number(unplugged) + QStringLiteral(" débranché") +
         (unplugged >= 2 ? QStringLiteral("s") : QString());
}

TeamDiskShare::TeamDiskShare(TeamController& team, SettingsModel& settings, DisksModel& disks, LibraryModel& library,
                             QWidget* parent)
    : QWidget(parent), team_(team), settings_(settings), disks_(disks), library_(library) {
  setObjectName(QStringLiteral("teamDiskShare"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new SectionLabel(QStringLiteral("Disques partagés avec l'équipe"), this));

  const QString fieldTitle = QStringLiteral("Nom de l'équipe dans la recherche (ex. Ma boîte de prod)");
  column->addWidget(Theme::label(fieldTitle, {.size = 12, .colour = Theme::text(), .wrap = true}, this));
  label_ = new QLineEdit(this);
  label_->setObjectName(QStringLiteral("teamLabel"));
  label_->setAccessibleName(fieldTitle);
  label_->setText(settings_.settings().teamLabel);
  // textEdited fires for typing but not for setText(), so refreshing the field from the settings
  // below does not write the value back.
  connect(label_, &QLineEdit::textEdited, this,
          [this](const QString& text) { settings_.changeSettings([text](AppSettings& s) { s.teamLabel = text; }); });
  column->addWidget(label_);
  column->addWidget(
      Theme::label(QStringLiteral(
                       "Choisis les disques que l'équipe peut voir. Un disque éteint reste privé : rien de lui n'est "
                       "envoyé. Ce qui a déjà été envoyé reste chez l'équipe."),
                   {.size = 11, .colour = Theme::secondary(), .wrap = true}, this));

  // The rows get a holder of their own, so clearLayout(rows_) in rebuild() leaves the title, the
  // name field and the explanation in place.
  auto* rowsHolder = new QWidget(this);
  rows_ = new QVBoxLayout(rowsHolder);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(6);
  column->addWidget(rowsHolder);

  connect(&settings_, &SettingsModel::settingsChanged, this, [this] {
    // While the field has focus its text is left alone, since setText() would move the cursor to
    // the end under someone typing.
    if (!label_->hasFocus() && label_->text() != settings_.settings().teamLabel)
      label_->setText(settings_.settings().teamLabel);
    rebuild();
  });
  connect(&disks_, &DisksModel::volumesChanged, this, &TeamDiskShare::rebuild);
  connect(&library_, &LibraryModel::indexVersionChanged, this, &TeamDiskShare::reload);
  connect(&library_, &LibraryModel::opened, this, &TeamDiskShare::reload);
  connect(&team_, &TeamController::holdersChanged, this, &TeamDiskShare::reload);
  // Draws once with records_ still empty, so the page has its "Aucun disque" line until reload()
  // delivers records.
  rebuild();
  reload();
}

QSet<QString> TeamDiskShare::mounted() const {
  QSet<QString> uuids;
  for (const VolumeIdentity& v : disks_.volumes()) uuids.insert(v.uuid);
  return uuids;
}

void TeamDiskShare::reload() {
  // The database pointer and the held uuids are captured by value: the first lambda reads no
  // member of this widget, and the shared_ptr keeps the database alive while it runs. The held set
  // is a snapshot, which is why holdersChanged leads here and not just to rebuild().
  const std::shared_ptr<AppDatabase> db = library_.db();
  QSet<QString> held;
  for (auto it = team_.holders().cbegin(); it != team_.holders().cend(); ++it) held.insert(it.key());
  Async::run(
      this,
      [db, held]() -> QList<VolumeRecord> {
        QList<VolumeRecord> kept;
        if (!db) return kept;
        try {
          for (const VolumeRecord& r : db->volumes())
            if (!r.isDeclared() && !held.contains(r.uuid)) kept.append(r);
        } catch (...) {
          return {};  // an unreadable library lists no disk
        }
        return kept;
      },
      [this](QList<VolumeRecord> records) {
        records_ = std::move(records);
        rebuild();
      });
}

void TeamDiskShare::rebuild() {
  const QSet<QString> here = mounted();
  QList<VolumeRecord> plugged, unplugged;
  for (const VolumeRecord& r : records_) (here.contains(r.uuid) ? plugged : unplugged).append(r);
  // Only the two local lists are sorted; records_ keeps the order it was read in. The stable sort
  // leaves disks of equal name in that order, so unchanged records give an unchanged digest.
  const auto byName = [](const VolumeRecord& a, const VolumeRecord& b) { return a.displayName() < b.displayName(); };
  std::stable_sort(plugged.begin(), plugged.end(), byName);
  std::stable_sort(unplugged.begin(), unplugged.end(), byName);

  const AppSettings& s = settings_.settings();
  // The digest holds what the rows depend on: the fold state, then uuid, name, mount state and
  // effective sharing of each disk, including those behind a closed fold. The team's name is left
  // out, so editing it does not tear down the rows.
  QStringList parts{QString::number(showOffline_)};
  for (const auto* list : {&plugged, &unplugged})
    for (const VolumeRecord& r : *list)
      parts << r.uuid << r.displayName() << QString::number(here.contains(r.uuid))
            << QString::number(isShared(s.teamSharedDisks, s.teamShareByDefault, r.uuid));
  parts << QString::number(plugged.size());
  const QString digest = parts.join(u'\x1f');
  // With no records the digest is still two zeros around a separator, which differs from the
  // initial empty shownDigest_, so the first call draws.
  if (digest == shownDigest_) return;
  shownDigest_ = digest;

  clearLayout(rows_);
  // These pointers belong to the rows just cleared, so they are reset before new ones are made;
  // fold_ stays null if no disk is unplugged.
  switches_.clear();
  fold_ = nullptr;
  QWidget* holder = rows_->parentWidget();
  const auto addRow = [&](const VolumeRecord& r, bool isPlugged) {
    auto* row = new QWidget(holder);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Theme::label(r.displayName(), {.size = 13, .plain = true}, row));
    texts->addWidget(Theme::label(isPlugged ? QStringLiteral("Branché") : QStringLiteral("Débranché"),
                                  {.size = 11, .colour = Theme::secondary()}, row));
    line->addLayout(texts, 1);
    auto* toggle = new QCheckBox(row);
    toggle->setObjectName(QStringLiteral("teamShare-") + r.uuid);
    toggle->setAccessibleName(r.displayName());
    // Set before the connect below, so drawing a row does not itself store an explicit choice.
    toggle->setChecked(isShared(s.teamSharedDisks, s.teamShareByDefault, r.uuid));
    // The handler outlives this call, while r refers to a list local to it, so the uuid is copied.
    const QString uuid = r.uuid;
    connect(toggle, &QCheckBox::toggled, this, [this, uuid](bool on) {
      // An explicit entry, also when it equals the default: a later change of the default leaves it alone.
      settings_.changeSettings([uuid, on](AppSettings& st) { st.teamSharedDisks.insert(uuid, on); });
    });
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    rows_->addWidget(row);
    switches_.append(toggle);
  };
  for (const VolumeRecord& r : plugged) addRow(r, true);
  if (!unplugged.isEmpty()) {
    auto* fold = new QPushButton(foldTitle(int(unplugged.size()), showOffline_), holder);
    fold->setObjectName(QStringLiteral("teamShareFold"));
    fold->setFlat(true);
    fold->setCursor(Qt::PointingHandCursor);
    fold->setStyleSheet(Theme::textButtonSheet(Theme::accent(), QStringLiteral("text-align: left; padding: 0;")));
    connect(fold, &QPushButton::clicked, this, [this] {
      showOffline_ = !showOffline_;
      rebuild();
    });
    rows_->addWidget(fold, 0, Qt::AlignLeft);
    fold_ = fold;
    // Behind a closed fold no rows are built, so switches() holds the plugged disks alone.
    if (showOffline_)
      for (const VolumeRecord& r : unplugged) addRow(r, false);
  }
  // This tests records_, not the visible rows: when every known disk is unplugged, the fold button
  // appears without this message.
  if (records_.isEmpty())
    rows_->addWidget(Theme::label(QStringLiteral("Aucun disque connu pour l'instant."),
                                  {.size = 11, .colour = Theme::secondary()}, holder));
}
