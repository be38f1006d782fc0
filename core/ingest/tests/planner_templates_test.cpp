/*
 * Checks the text rules that turn folder settings into folders below a project, without a card or
 * a disk. A setting is first expanded into a base and a full template, then resolved with a day, a
 * camera and an operator into a clean relative path. Other checks go the opposite way and read the
 * base, or the card structure folder, back out of a finished path. The last test covers the day
 * text that fills {date}.
 */
#include "core/ingest/ingest_planner.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

using namespace IngestPlanner;

TEST(FolderTemplates, ResolveCleansEveryComponent) {
  // Each component loses its outer spaces, then its outer underscores, once and in that order: "
  // _a_ " gives "a", but "_ a" gives " a". This is also how an empty operator leaves no trace:
  // "2024-05-01_FX6_" ends as "2024-05-01_FX6". A template that comes to nothing, such as {camera}
  // filled with "/", gives way to the default folder.
  const struct {
    const char* folderTemplate;
    const char* camera;
    const char* operatorName;
    const char* folder;
  } cases[] = {
      {"2-RUSHS/{date}_{camera}", "FX6", "", "2-RUSHS/2024-05-01_FX6"},
      {"2-RUSHS/{date}_{camera}", "", "", "2-RUSHS/2024-05-01"},
      {"  \t ", "FX6", "", "2-RUSHS/2024-05-01_FX6"},
      {"", "FX6", "", "2-RUSHS/2024-05-01_FX6"},
      {"{cadreur}", "FX6", "   ", "2-RUSHS/2024-05-01_FX6"},
      {"2-RUSHS/{date}_{camera}_{cadreur}", "FX6", "  Léa ", "2-RUSHS/2024-05-01_FX6_Léa"},
      {"2-RUSHS/{date}_{camera}_{cadreur}", "FX6", "", "2-RUSHS/2024-05-01_FX6"},
      {"a/../b/./c", "", "", "a/b/c"},
      {"//a///b/", "", "", "a/b"},
      {"X/{date}_{camera}", "A:B", "", "X/2024-05-01_A-B"},
      {"X/ _a_ /y", "", "", "X/a/y"},
      {"X/_ a", "", "", "X/ a"},
      {"X/{date}_{caméra}", "R5C", "", "X/2024-05-01_R5C"},
      {"X/{date}_{Camera}", "R5C", "", "X/2024-05-01_{Camera}"},
      // Names from outside never make "." or ".." components.
      {"2-RUSHS/{camera}/{cadreur}", "..", " . ", "2-RUSHS"},
      {"{camera}", "../../etc", "", "etc"},
      {"{camera}", "/", "", "2-RUSHS/2024-05-01"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve(QString::fromUtf8(c.folderTemplate), QStringLiteral("2024-05-01"), QString::fromUtf8(c.camera),
                      QString::fromUtf8(c.operatorName)),
              QString::fromUtf8(c.folder))
        << c.folderTemplate << " / " << c.camera;
}

TEST(FolderTemplates, ExpandSplitsBaseAndTemplate) {
  // The base ends at the first component that is the rush or photo folder or holds a placeholder.
  // When that folder is absent it is put in between: "Tournage/{date}_{camera}" becomes
  // "Tournage/2-RUSHS/{date}_{camera}". A setting that starts with a placeholder has an empty base
  // and stays as it is. Letter case counts, so "2-rushs/X" is all base.
  const struct {
    const char* setting;
    bool photos;
    const char* base;
    const char* folderTemplate;
  } cases[] = {
      {"Tournage/{date}_{camera}", false, "Tournage", "Tournage/2-RUSHS/{date}_{camera}"},
      {"Tournage/{date}_{camera}", true, "Tournage", "Tournage/7-PHOTOS/BRUTES/{date}_{camera}"},
      {"Clients/Rendu", false, "Clients/Rendu", "Clients/Rendu/2-RUSHS"},
      {"{date}_{camera}", false, "", "{date}_{camera}"},
      {"2-RUSHS/{date}_{camera}", false, "", "2-RUSHS/{date}_{camera}"},
      {"A/2-RUSHS/X", false, "A", "A/2-RUSHS/X"},
      {"A/B/7-PHOTOS/BRUTES/{date}", true, "A/B", "A/B/7-PHOTOS/BRUTES/{date}"},
      {"2-rushs/X", false, "2-rushs/X", "2-rushs/X/2-RUSHS"},
      {"/Jour1//{date}/", false, "Jour1", "Jour1/2-RUSHS/{date}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand(QString::fromUtf8(c.setting), c.photos),
              (Expanded{QString::fromUtf8(c.base), QString::fromUtf8(c.folderTemplate)}))
        << c.setting;
}

TEST(FolderTemplates, EventTemplatesBasesAndCardFiles) {
  EXPECT_EQ(eventTemplate(defaultRushFolder), QStringLiteral("2-RUSHS/{date}_{camera}_{cadreur}"));
  EXPECT_EQ(eventTemplate(QStringLiteral("2-RUSHS")), QStringLiteral("2-RUSHS/{date}_{camera}_{cadreur}"));
  EXPECT_EQ(eventTemplate(QStringLiteral(" ")), QStringLiteral("2-RUSHS/{date}_{camera}_{cadreur}"));
  // A template that already names the operator is left alone, wherever the placeholder stands.
  EXPECT_EQ(eventTemplate(QStringLiteral("X/{cadreur}_{date}")), QStringLiteral("X/{cadreur}_{date}"));

  // An empty base means the rush folder is at the top; nullopt, below, means the path holds
  // neither folder.
  EXPECT_EQ(base(QStringLiteral("2-RUSHS/x/y.mp4")), QString());
  EXPECT_EQ(base(QStringLiteral("SP/7-PHOTOS/BRUTES/x.jpg")), QStringLiteral("SP"));
  // The first of the two folders in the path sets the base.
  EXPECT_EQ(base(QStringLiteral("A/B/2-RUSHS/x/7-PHOTOS/y")), QStringLiteral("A/B"));
  EXPECT_EQ(base(QStringLiteral("x/y")), std::nullopt);

  EXPECT_TRUE(isCardFile(QStringLiteral("2-RUSHS/d/_CARTE/a.bin")));
  // The component must match exactly, in letter case and in length.
  EXPECT_FALSE(isCardFile(QStringLiteral("2-RUSHS/d/_carte/a.bin")));
  EXPECT_FALSE(isCardFile(QStringLiteral("2-RUSHS/d/_CARTES/a.bin")));
}

TEST(FolderTemplates, DayIsTheLocalCalendarDay) {
  const QDateTime lateEvening(QDate(2024, 5, 1), QTime(23, 30));  // local time
  EXPECT_EQ(dayFormatter().string(lateEvening), QStringLiteral("2024-05-01"));
  // West of Greenwich this moment is already 2 May in UTC; the local day must still come out.
  EXPECT_EQ(dayFormatter().string(lateEvening.toUTC()), QStringLiteral("2024-05-01"));
  EXPECT_EQ(dayFormatter().string(QDateTime(QDate(987, 1, 2), QTime(12, 0))), QStringLiteral("0987-01-02"));
  // Days are written by hand for most years: every one reads as the C locale writes it.
  const IngestPlanner::DayFormatter utc(QTimeZone::utc());
  // The dates sit at the edges: years of one to five digits, a leap day, a year before our era and
  // an invalid date.
  for (const QDate d : {QDate(1, 1, 1), QDate(9, 12, 31), QDate(99, 2, 3), QDate(1000, 10, 10), QDate(2024, 2, 29),
                        QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(-44, 3, 15), QDate()}) {
    const QDateTime noon = d.isValid() ? QDateTime(d, QTime(12, 0), QTimeZone::utc()) : QDateTime();
    EXPECT_EQ(utc.string(noon), QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd"))) << d.toString().toStdString();
  }
}
