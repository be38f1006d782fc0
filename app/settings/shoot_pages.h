#pragma once

#include <QList>
#include <QString>

#include <optional>

// The sub-pages of the shoot settings, chosen with a segmented control and remembered under "tournagePage".
namespace ShootPages {

enum class Page { ceMac, equipe, sousProjets, postes, suivi };

QList<Page> all();
QString id(Page page);
QString title(Page page);
// What the sub-page is for and, after "Ce qui circule :", what it sends away from this computer.
QString line(Page page);
// Exactly one of the five identifiers, case included; nothing for any other text.
std::optional<Page> fromId(const QString& id);

}  // namespace ShootPages
