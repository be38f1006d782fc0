/*
 * Shows one sidebar group of disks held by the team, each as a clickable row with the disk's name
 * and who has it. forGroup() turns a group title into a role, and the static disks() picks and
 * orders the holders for that role. rebuild() turns them into TeamDiskRow widgets, skipping the
 * work when a digest of their texts is unchanged, and hides the whole widget when there are none.
 * Names come separately: reload() reads them from the library into names_ and then calls
 * rebuild(). Clicking a row opens that volume in the library screen.
 */
#include "app/screens/team/team_disks_sidebar.h"

#include "app/disks/search_scope.h"
#include "app/model/disks_model.h"
#include "app/model/library_browser_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "app/team/team_controller.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "platform/async.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// paintEvent() draws name_ and chez_ itself; the button's text is set but not painted there. The
// accessible name joins both parts.
TeamDiskRow::TeamDiskRow(const QString& name, const QString& chez, QWidget* parent)
    : QAbstractButton(parent), name_(name), chez_(chez) {
  setObjectName(QStringLiteral("teamDiskRow"));
  setText(MenuText::literal(name));
  setAccessibleName(name + QStringLiteral(", ") + chez);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
}

// The height of 28 is fixed by the size policy, with an 18 pixel line between margins of 5 that
// paintEvent() also uses. The width of 180 is only a hint, as the row expands.
QSize TeamDiskRow::sizeHint() const { return QSize(180, 5 + 18 + 5); }

void TeamDiskRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hasFocus()) {
    p.setPen(QPen(Theme::accent(), 1.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }
  QColor icon = Theme::secondary();
  icon.setAlphaF(0.7);
  p.drawPixmap(QRect(10 + 2, 5 + 2, 14, 14),
               Icons::pixmap(QStringLiteral("externaldrive"), 14, icon, devicePixelRatioF()));
  const int x = 10 + 18 + 9;
  // The name is served first and "chez …" gets the rest. At a width of 200, x is 37 and w is 153;
  // a name 100 wide leaves 153 - 100 - 4 = 49, drawn from 141 to the right margin at 190. The
  // max() calls keep a very narrow row from producing negative widths.
  const int w = std::max(0, width() - x - 10);
  const QFontMetrics nameFont(Theme::font(13));
  const QFontMetrics chezFont(Theme::font(11));
  // The name on one line; "chez …" in what is left after a gap of 4, cut at its end.
  const int nameWidth = std::min(nameFont.horizontalAdvance(name_), w);
  const QString shownName = nameFont.elidedText(name_, Qt::ElideRight, nameWidth);
  const QString shownChez = chezFont.elidedText(chez_, Qt::ElideRight, std::max(0, w - nameWidth - 4));
  p.setPen(Theme::secondary());
  p.setFont(Theme::font(13));
  p.drawText(QRect(x, 5, nameWidth, 18), Qt::AlignVCenter | Qt::AlignLeft, shownName);
  p.setFont(Theme::font(11));
  p.drawText(QRect(x + nameWidth + 4, 5, std::max(0, w - nameWidth - 4), 18), Qt::AlignVCenter | Qt::AlignRight,
             shownChez);
  // Keeps the texts as actually cut, so they can be read from the widget without looking at its
  // pixels.
  setProperty("shownName", shownName);
  setProperty("shownChez", shownChez);
}

QList<TeamHolder> TeamDisksSidebar::disks(const QHash<QString, TeamHolder>& holders,
                                          const QList<VolumeIdentity>& mounted, const AppSettings& settings,
                                          const QMap<QString, QString>& knownNames, std::optional<TeamDiskRole> role) {
  if (!settings.showTeamDisks) return {};
  // Disks named by the settings' roles or mounted now count as local and are left out, even when
  // the team also reports a holder for them.
  QSet<QString> local = settings.roleUUIDs();
  for (const VolumeIdentity& v : mounted) local.insert(v.uuid);
  QList<TeamHolder> out;
  for (const TeamHolder& h : holders)
    if (!local.contains(h.volumeUUID) && h.role == role) out.append(h);
  // QHash iterates in no fixed order, so without this sort the rows could change places between
  // rebuilds and alter the digest. A disk missing from knownNames compares as an empty name and
  // comes before the named ones.
  std::sort(out.begin(), out.end(), [&](const TeamHolder& a, const TeamHolder& b) {
    const QString na = knownNames.value(a.volumeUUID), nb = knownNames.value(b.volumeUUID);
    return na != nb ? na < nb : a.volumeUUID < b.volumeUUID;  // a steady order among equal names
  });
  return out;
}

// The computer's name is preferred, then the person's; an empty string counts as missing.
// PlatformWords::apply() touches only the generic fallback, so real names are shown as they were
// given.
QString TeamDisksSidebar::chez(const TeamHolder& holder) {
  if (holder.computerName && !holder.computerName->isEmpty()) return QStringLiteral("chez ") + *holder.computerName;
  if (holder.person && !holder.person->isEmpty()) return QStringLiteral("chez ") + *holder.person;
  return PlatformWords::apply(QStringLiteral("chez un autre Mac"));
}

QString TeamDisksSidebar::seenText(const QDateTime& seen, const QDateTime& now) {
  // A time in the future, as from a computer whose clock runs ahead, is clamped to 0 and reads
  // "maintenant".
  const qint64 s = std::max<qint64>(0, seen.secsTo(now));
  const auto ago = [](qint64 n, const QString& one, const QString& many) {
    return QStringLiteral("il y a ") + QString::number(n) + u' ' + (n >= 2 ? many : one);
  };
  if (s < 60) return QStringLiteral("maintenant");
  if (s < 3600) return ago(s / 60, QStringLiteral("minute"), QStringLiteral("minutes"));
  // From one hour on, local calendar days decide, not elapsed hours: seen at 22:00 and read at
  // 01:00 gives "hier", though only three hours passed. Under an hour the minutes win, even across
  // midnight.
  const qint64 days = seen.toLocalTime().date().daysTo(now.toLocalTime().date());
  if (days == 0) return ago(s / 3600, QStringLiteral("heure"), QStringLiteral("heures"));
  if (days == 1) return QStringLiteral("hier");
  if (days == 2) return QStringLiteral("avant-hier");
  if (days < 7) return ago(days, QStringLiteral("jour"), QStringLiteral("jours"));
  // The divisions round down: 20 days give 2 weeks, 30 give 4, 31 give 1 month, 364 give 12 months
  // and 365 give 1 year.
  if (days < 31) return ago(days / 7, QStringLiteral("semaine"), QStringLiteral("semaines"));
  if (days < 365) return ago(days / 30, QStringLiteral("mois"), QStringLiteral("mois"));
  return ago(days / 365, QStringLiteral("an"), QStringLiteral("ans"));
}

QString TeamDisksSidebar::help(const TeamHolder& holder, const QDateTime& now) {
  // Only the closing sentence goes through PlatformWords::apply(), which keeps the holder's name
  // out of the word replacement.
  return QStringLiteral("Disque chez ") + holder.who() + QStringLiteral(", vu ") + seenText(holder.seenAt, now) +
         QStringLiteral(" : voir ses dossiers et fichiers. ") +
         PlatformWords::apply(QStringLiteral("Branché sur ce Mac, il devient un disque de ce Mac."));
}

// Looks at all holders, whatever the showTeamDisks setting or the mounted volumes say; nullopt
// means that the team has no holder for this uuid.
std::optional<QString> TeamDisksSidebar::whoHolds(const TeamController& team, const QString& uuid) {
  const auto it = team.holders().constFind(uuid);
  if (it == team.holders().cend()) return std::nullopt;
  return it->who();
}

// The title must match exactly. "Autres disques" leaves the role empty, while an unknown title
// returns nullptr, which the caller has to handle.
TeamDisksSidebar* TeamDisksSidebar::forGroup(Parts parts, const QString& groupTitle, bool withHeader, QWidget* parent) {
  std::optional<TeamDiskRole> role;
  if (groupTitle == QLatin1String("Travail"))
    role = TeamDiskRole::travail;
  else if (groupTitle == QLatin1String("Sauvegarde"))
    role = TeamDiskRole::sauvegarde;
  else if (groupTitle == QLatin1String("Archive"))
    role = TeamDiskRole::archive;
  else if (groupTitle != QLatin1String("Autres disques"))
    return nullptr;
  return new TeamDisksSidebar(parts, role, withHeader ? groupTitle : QString(), parent);
}

TeamDisksSidebar::TeamDisksSidebar(Parts parts, std::optional<TeamDiskRole> role, const QString& header,
                                   QWidget* parent)
    : QWidget(parent), parts_(parts), role_(role) {
  setObjectName(QStringLiteral("teamDisks"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  if (!header.isEmpty()) {
    header_ = Theme::label(header, {.size = 11, .weight = QFont::DemiBold, .colour = Theme::secondary()}, this);
    header_->setContentsMargins(10, 10, 10, 2);
    outer->addWidget(header_);
  }
  // Rows live in an inner layout so that clearLayout(column_) leaves the header above them alone.
  column_ = new QVBoxLayout;
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
  outer->addLayout(column_);
  // Holders, settings and volumes are read afresh by rebuild(); only the names are cached, so only
  // a new index version needs reload().
  connect(&parts_.team, &TeamController::holdersChanged, this, &TeamDisksSidebar::rebuild);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &TeamDisksSidebar::rebuild);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &TeamDisksSidebar::rebuild);
  connect(&parts_.library, &LibraryModel::indexVersionChanged, this, &TeamDisksSidebar::reload);
  reload();
  rebuild();
}

void TeamDisksSidebar::reload() {
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  Async::run(
      this,
      [db]() -> QMap<QString, QString> {
        if (!db) return {};
        try {
          return SearchScopes::knownVolumeNames(db->volumes());
        } catch (...) {
          return {};  // unnamed disks read "Disque"
        }
      },
      [this](QMap<QString, QString> names) {
        // The names are replaced as a whole. After a failed read the map is empty, and the rows
        // fall back to "Disque".
        names_ = std::move(names);
        rebuild();
      });
}

void TeamDisksSidebar::rebuild() {
  const QList<TeamHolder> shown =
      disks(parts_.team.holders(), parts_.disks.volumes(), parts_.settings.settings(), names_, role_);
  // One instant serves both the digest and the tooltips, so the two cannot disagree about a disk's
  // age.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QStringList parts;
  // The help text carries the age, so a rebuild after "il y a 2 minutes" has become 3 redraws the
  // rows, even if nothing else changed.
  for (const TeamHolder& h : shown) parts << h.volumeUUID << names_.value(h.volumeUUID) << chez(h) << help(h, now);
  const QString digest = parts.join(u'\x1f');
  // Done before the digest test, so visibility is brought up to date even when the rows are left
  // as they are.
  setVisible(!shown.isEmpty());
  if (digest == shownDigest_) return;
  shownDigest_ = digest;
  clearLayout(column_);
  rows_.clear();
  for (const TeamHolder& h : shown) {
    const QString known = names_.value(h.volumeUUID);
    auto* row = new TeamDiskRow(known.isEmpty() ? QStringLiteral("Disque") : known, chez(h), this);
    const QString text = help(h, now);
    row->setToolTip(text);
    helpAide(row, text);
    const QString uuid = h.volumeUUID;
    connect(row, &QAbstractButton::clicked, this, [this, uuid] {
      // The volume is chosen before the screen changes, so the browser is already set to this disk
      // when the library screen is requested.
      parts_.browser.setLibraryVolume(uuid);
      parts_.window.setScreen(Screen::library);
    });
    column_->addWidget(row);
    rows_.append(row);
  }
}
