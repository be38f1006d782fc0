/*
 * Turns stored words into pages and decides which pages the sidebar offers. A stored word goes
 * through from, which maps older words to current pages, then selected checks the result against
 * the rows now listed. Those rows come from sidebar, filtered by listed down to the pages that
 * have content. The enum keeps more cases than the sidebar shows, so id, title and icon answer for
 * all of them.
 */
#include "app/settings/settings_section.h"

#include "common/platform_words.h"

namespace SettingsSections {

// fromId searches this list, so a new page missing from it would not be recognised by its id.
QList<SettingsSection> all() {
  using S = SettingsSection;
  return {S::general, S::importer, S::disques,   S::tournage, S::mac,
          S::equipe,  S::montage,  S::recherche, S::suivi,    S::avance};
}

// These words are stored, so changing one makes saved choices fall back to general unless from
// learns the old word.
QString id(SettingsSection s) {
  switch (s) {
    case SettingsSection::general: return QStringLiteral("general");
    case SettingsSection::importer: return QStringLiteral("import");
    case SettingsSection::disques: return QStringLiteral("disques");
    case SettingsSection::tournage: return QStringLiteral("tournage");
    case SettingsSection::mac: return QStringLiteral("mac");
    case SettingsSection::equipe: return QStringLiteral("equipe");
    case SettingsSection::montage: return QStringLiteral("montage");
    case SettingsSection::recherche: return QStringLiteral("recherche");
    case SettingsSection::suivi: return QStringLiteral("suivi");
    case SettingsSection::avance: return QStringLiteral("avance");
  }
  // Reached only by a value outside the enum's cases. With no default in the switch, compilers can
  // warn when a new case is left out.
  return {};
}

QString title(SettingsSection s) {
  switch (s) {
    case SettingsSection::general: return QStringLiteral("Général");
    case SettingsSection::importer: return QStringLiteral("Import");
    case SettingsSection::disques: return QStringLiteral("Disques");
    case SettingsSection::tournage: return QStringLiteral("Tournage");
    case SettingsSection::mac: return PlatformWords::apply(QStringLiteral("Plusieurs Mac"));
    case SettingsSection::equipe: return QStringLiteral("Bibliothèque partagée");
    case SettingsSection::montage: return QStringLiteral("Montage");
    case SettingsSection::recherche: return QStringLiteral("Recherche");
    case SettingsSection::suivi: return QStringLiteral("Suivi");
    case SettingsSection::avance: return QStringLiteral("Avancé");
  }
  return {};
}

QString icon(SettingsSection s) {
  switch (s) {
    case SettingsSection::general: return QStringLiteral("gearshape");
    case SettingsSection::importer: return QStringLiteral("sdcard");
    case SettingsSection::disques: return QStringLiteral("externaldrive.fill");
    case SettingsSection::tournage: return QStringLiteral("bolt.fill");
    case SettingsSection::mac: return QStringLiteral("network");
    case SettingsSection::equipe: return QStringLiteral("person.2.wave.2");
    case SettingsSection::montage: return QStringLiteral("film");
    case SettingsSection::recherche: return QStringLiteral("sparkle.magnifyingglass");
    case SettingsSection::suivi: return QStringLiteral("iphone");
    case SettingsSection::avance: return QStringLiteral("wrench.and.screwdriver");
  }
  return {};
}

std::optional<SettingsSection> fromId(const QString& word) {
  // Searching through id() keeps a single table of words for both directions. The match is exact
  // and case-sensitive: "import" is found, "Import" is not.
  for (SettingsSection s : all())
    if (id(s) == word) return s;
  return std::nullopt;
}

SettingsSection from(const QString& stored) {
  if (stored == QLatin1String("importer")) return SettingsSection::importer;
  // Tested before fromId, which would accept "mac" and "suivi" as pages of their own, and the
  // sidebar never lists those.
  if (stored == QLatin1String("reseau") || stored == QLatin1String("mac") || stored == QLatin1String("suivi"))
    return SettingsSection::tournage;
  if (stored == QLatin1String("avance")) return SettingsSection::general;
  // Current ids pass through here; an empty or unknown word ends at general.
  return fromId(stored).value_or(SettingsSection::general);
}

QList<SettingsSection> sidebar(bool eventActive) {
  using S = SettingsSection;
  QList<S> rows{S::general, S::importer, S::disques, S::montage, S::recherche};
  // Only the last row depends on the event, so the first five keep their places when one starts or
  // ends.
  rows.append(eventActive ? S::tournage : S::equipe);
  return rows;
}

QList<SettingsSection> listed(bool eventActive, const QSet<SettingsSection>& built) {
  QList<SettingsSection> rows = sidebar(eventActive);
  // Removal keeps the sidebar's order.
  rows.removeIf([&](SettingsSection s) { return !built.contains(s); });
  return rows;
}

SettingsSection selected(const QString& stored, const QList<SettingsSection>& rows) {
  const SettingsSection s = from(stored);
  // With "tournage" stored and no event active, the rows lack that page and general is shown; once
  // an event starts, the same word selects it again. General is returned even if the rows do not
  // hold it.
  return rows.contains(s) ? s : SettingsSection::general;
}

// Follows the same mapping as from, for callers that hold one of the unlisted values directly. The
// other pages are their own content.
SettingsSection content(SettingsSection tab) {
  switch (tab) {
    case SettingsSection::mac:
    case SettingsSection::suivi: return SettingsSection::tournage;
    case SettingsSection::avance: return SettingsSection::general;
    default: return tab;
  }
}

}  // namespace SettingsSections
