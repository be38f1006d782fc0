#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The pages of the settings window. The id is also the word stored under "settingsTab"; `importer` is "import".
// mac, suivi and avance are never listed: they stay so that older stored words keep a meaning.
enum class SettingsSection { general, importer, disques, tournage, mac, equipe, montage, recherche, suivi, avance };

inline size_t qHash(SettingsSection s, size_t seed = 0) { return ::qHash(int(s), seed); }

namespace SettingsSections {

// The user-defaults key of the last chosen page, and its default.
inline const QString tabKey = QStringLiteral("settingsTab");
inline const QString tabDefault = QStringLiteral("general");
// The user-defaults key of the shoot container's sub-page, and its default.
inline const QString shootPageKey = QStringLiteral("tournagePage");
inline const QString shootPageDefault = QStringLiteral("ceMac");

// Every case, in declaration order.
QList<SettingsSection> all();
QString id(SettingsSection s);
QString title(SettingsSection s);
QString icon(SettingsSection s);

// Exactly the ten ids; anything else gives none.
std::optional<SettingsSection> fromId(const QString& id);
// A stored word, older ones included, to a page; never fails.
SettingsSection from(const QString& stored);

// The six sidebar rows: general, import, disks, editing, search, then the shared-library page outside an event or
// the shoot page during one.
QList<SettingsSection> sidebar(bool eventActive);
// Those rows, without the pages this build has no content for.
QList<SettingsSection> listed(bool eventActive, const QSet<SettingsSection>& built);
// The page shown for the stored word: its page when listed, else general. The stored word is left as it is.
SettingsSection selected(const QString& stored, const QList<SettingsSection>& listed);

// The page whose content a tab shows: mac and suivi show the shoot container, avance the general page.
SettingsSection content(SettingsSection tab);

}  // namespace SettingsSections
