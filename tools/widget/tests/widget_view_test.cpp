/*
 * Exercises the widget at three levels: reading a snapshot file, drawing it off screen, and
 * running the built program as a child process. One helper supplies the sample snapshots for the
 * first two, so the reading test can write a sample and compare it with a freshly built one. The
 * drawing test checks sizes and saves pictures, leaving the look itself to a human eye.
 */
#include "tools/widget/widget_view.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds one of three sample snapshots by name; a name other than "normal" or "station" falls into
// the last branch and gives the event sample. Together they cover levels -1 to 2, with and without
// progress and disks, so the drawing test reaches the different colours and optional sections.
WidgetSnapshot form(const QString& which) {
  WidgetSnapshot s;
  // A fixed UTC time rather than the current one: two calls with the same name must compare equal
  // in the reading test.
  s.updated = QDateTime::fromString(QStringLiteral("2024-06-01T09:30:00Z"), Qt::ISODate);
  if (which == QLatin1String("normal")) {
    s.title = QStringLiteral("Vantel Studio");
    s.headline = QStringLiteral("Copie en cours · encore ~12 min");
    s.progress = 0.42;
    s.progressLabel = QStringLiteral("Fin vers 9 h 42 · A001 FX6");
    s.level = 1;
    s.lines = {{QStringLiteral("1 import attend la Sauvegarde"), 1},
               {QStringLiteral("B003 → P-Mariage : vérifiée sur 2 disques"), 0},
               {QStringLiteral("C001 → P-Mariage : incomplète"), 2},
               {QStringLiteral("D002 → P-Clip : 1 copie"), 0}};
    s.disks = {{QStringLiteral("Travail"), QStringLiteral("T7 Shield"), QStringLiteral("1,2 To libres"), 0},
               {QStringLiteral("Sauvegarde"), QStringLiteral("LaCie"), QStringLiteral("800 Go libres"), 0}};
  } else if (which == QLatin1String("station")) {
    s.event = true;
    s.title = QStringLiteral("Poste · P-2024-06-01 Mariage Dupont");
    s.headline = QStringLiteral("Relié à l'ordinateur central");
    s.lines = {{QStringLiteral("6 carte(s) · 4 formatable(s)"), -1},
               {QStringLiteral("Travail → Sauvegarde · 180 Mo/s"), -1}};
  } else {
    s.event = true;
    s.title = QStringLiteral("Événement · P-2024-06-01 Mariage Dupont");
    s.headline = QStringLiteral("Sauvegarde en retard : 12 fichier(s), 4,2 Go");
    s.level = 2;
    s.progress = 0.7;
    s.progressLabel = QStringLiteral("Copie vers Sauvegarde · fin vers 10 h 05");
    s.lines = {{QStringLiteral("6 carte(s) · 4 formatable(s)"), 1},
               {QStringLiteral("1 carte(s) en erreur"), 2},
               {QStringLiteral("3 changement(s) à valider sur Sauvegarde"), 1},
               {QStringLiteral("Archive : 40 fichier(s) à copier"), -1}};
    s.disks = {{QStringLiteral("Travail"), QStringLiteral("T7"), QStringLiteral("120 Go · ~4 cartes"), 1},
               {QStringLiteral("Sauvegarde"), QStringLiteral("LaCie"), QStringLiteral("40 Go · ~1 cartes"), 2},
               {QStringLiteral("Archive"), QStringLiteral("Archive 2024"), QStringLiteral("3,1 To"), 0}};
  }
  return s;
}

TEST(WidgetView, ReadsTheFileOrShowsThePlaceholder) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("widget.json"));
  // Must run before the file is created, as it checks the fallback for a path that does not exist.
  EXPECT_EQ(VantelWidgetView::read(file).headline, QStringLiteral("Ouvre Vantel Studio une fois"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(form(QStringLiteral("event")).encode());
  f.close();
  // The event sample sets the flag, level, progress, label, lines and disks, so equality here
  // shows that they all survive encoding and decoding.
  EXPECT_EQ(VantelWidgetView::read(file), form(QStringLiteral("event")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("{\"event\":true}");
  f.close();
  // With the level absent from the JSON the result is -1, which draws a grey dot, and not 0, which
  // would draw a green one.
  EXPECT_EQ(VantelWidgetView::read(file).level, -1);
  EXPECT_EQ(VantelWidgetView::linesShown(VantelWidgetView::Family::small), 0);
  EXPECT_EQ(VantelWidgetView::linesShown(VantelWidgetView::Family::medium), 3);
  EXPECT_EQ(VantelWidgetView::linesShown(VantelWidgetView::Family::large), 8);
}

// Each form in each size, kept as pictures to look at.
TEST(WidgetView, EachFormInEachSize) {
  // VANTEL_SHOTS redirects the pictures; otherwise they go to a fixed folder under the temporary
  // directory, where a later run writes the same names again.
  const QString shots = qEnvironmentVariable("VANTEL_SHOTS", QDir::tempPath() + QStringLiteral("/vantel-widget-shots"));
  QDir().mkpath(shots);
  const struct {
    VantelWidgetView::Family family;
    const char* name;
  } sizes[] = {{VantelWidgetView::Family::small, "petit"},
               {VantelWidgetView::Family::medium, "moyen"},
               {VantelWidgetView::Family::large, "grand"}};
  for (const QString& which : {QStringLiteral("normal"), QStringLiteral("station"), QStringLiteral("event")})
    for (const auto& size : sizes) {
      // The view is never shown: grab() renders it through paintEvent directly, at the fixed size
      // set by its constructor.
      VantelWidgetView view(size.family);
      view.setEntry({QDateTime::currentDateTimeUtc(), form(which)});
      const QImage image = view.grab().toImage();
      EXPECT_EQ(image.size(), VantelWidgetView::sizeOf(size.family));
      // Three forms by three sizes give nine files, such as station-moyen.png.
      EXPECT_TRUE(image.save(shots + u'/' + which + u'-' + QLatin1String(size.name) + QStringLiteral(".png")));
    }
}

TEST(WidgetProgram, StartsOnAFileAndRefusesAnUnknownSize) {
  const QString program = QStringLiteral(VANTEL_WIDGET);
  QProcess bad;
  bad.start(program, {QStringLiteral("--taille"), QStringLiteral("énorme")});
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_EQ(bad.exitCode(), 2);
  EXPECT_TRUE(bad.readAllStandardError().contains("Taille inconnue"));

  QTemporaryDir dir;
  QProcess good;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the window open on a machine without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  good.setProcessEnvironment(env);
  good.start(program, {QStringLiteral("--taille"), QStringLiteral("grand"), QStringLiteral("--fichier"),
                       dir.filePath(QStringLiteral("widget.json"))});
  ASSERT_TRUE(good.waitForStarted(5000));
  // waitForFinished returns false on timeout, so false after 1.5 seconds means that the process is
  // still running.
  EXPECT_FALSE(good.waitForFinished(1500));  // it stays up, showing the placeholder
  good.kill();
  // Waits for the killed process to end before the QProcess object is destroyed.
  good.waitForFinished(5000);
}

}  // namespace
