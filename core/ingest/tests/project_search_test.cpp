/*
 * Checks the project search field on lists held in memory: which projects a typed text finds, and
 * whether that text may be offered as the name of a new one. Both questions ignore case, accents
 * and separators, so the queries vary these against the same few names.
 */
#include "core/ingest/project_search.h"
#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

using ProjectSearch::Item;

namespace {

const QList<Item> items = {
    {QStringLiteral("P-MariagePlage"), QStringLiteral("TRAVAIL-01"), true},
    {QStringLiteral("P-Foret"), QStringLiteral("ARCHIVE"), false},
    {QStringLiteral("P-ForetNoire"), QStringLiteral("ARCHIVE"), false},
    {QStringLiteral("Archives_2023"), QStringLiteral("NAS"), true},
};

// Keeps the order of the list, so the comparisons also check that filtering does not reorder the
// projects.
QStringList names(const QList<Item>& list) {
  QStringList out;
  for (const Item& i : list) out.append(i.name);
  return out;
}

}  // namespace

// A blank query returns every project. "foret noire" finds P-ForetNoire as if typed without its
// space, while "p-foret" shows that the prefix can be searched too.
TEST(ProjectSearch, FilterForgivesCaseAccentsAndSeparators) {
  const struct {
    const char* query;
    QStringList found;
  } cases[] = {
      {"", names(items)},
      {" \t ", names(items)},
      {"mariage plage", {QStringLiteral("P-MariagePlage")}},
      {"Mariage-Plage", {QStringLiteral("P-MariagePlage")}},
      {"MARIAGE_PLAGE", {QStringLiteral("P-MariagePlage")}},
      {"mariageplage", {QStringLiteral("P-MariagePlage")}},
      {"forêt", {QStringLiteral("P-Foret"), QStringLiteral("P-ForetNoire")}},
      {"foret noire", {QStringLiteral("P-ForetNoire")}},
      {"p-foret", {QStringLiteral("P-Foret"), QStringLiteral("P-ForetNoire")}},
      {"archives 2023", {QStringLiteral("Archives_2023")}},
      {"neige", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(ProjectSearch::filter(items, QString::fromUtf8(c.query))), c.found) << c.query;
}

// "Forêt" would become P-Foret, which exists, so nothing is offered; with an empty list the same
// text is accepted.
TEST(ProjectSearch, CreateNameOnlyForANewProject) {
  const struct {
    QList<Item> items;
    const char* query;
    const char* created;  // nullptr: nothing to create
  } cases[] = {
      {items, "Forêt", nullptr},         {items, "  forêt de sapins ", "P-ForetDeSapins"},
      {items, "archives 2023", nullptr},  // the typed text itself names a project
      {items, "?!…", nullptr},           {{}, "?!…", nullptr},
      {{}, "Forêt", "P-Foret"},          {{}, "\tmariage plage", "P-MariagePlage"},
  };
  for (const auto& c : cases) {
    // The result is an optional, empty when the text leaves no usable name.
    const auto name = ProjectSearch::createName(c.items, QString::fromUtf8(c.query));
    if (c.created)
      EXPECT_EQ(name, QString::fromUtf8(c.created)) << c.query;
    else
      EXPECT_EQ(name, std::nullopt) << c.query;
  }
}
