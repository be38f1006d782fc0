// A message names cards, disks and files as their makers wrote them: the alert shows each name's direction controls
// and line breaks as visible escapes, so a name reads as it is and the words after it keep their order.
#include "app/screens/shell/main_window.h"

#include <gtest/gtest.h>

#include <QMessageBox>

TEST(OutsideNameAlert, NamesInAMessageShowAsTheyAreWritten) {
  const QString rlo(QChar(0x202e)), isolate(QChar(0x2067)), pop(QChar(0x2069));
  const struct {
    const char* what;
    QString message;
    QString shown;
  } cases[] = {
      {"a direction override in a card name",
       QStringLiteral("Carte ") + rlo + QStringLiteral("DSS : la carte ne répond plus."),
       QStringLiteral("Carte \\u202eDSS : la carte ne répond plus.")},
      {"an isolate in a file name",
       QStringLiteral("Impossible de lire « ") + isolate + QStringLiteral("A") + pop +
           QStringLiteral(" » sur la carte."),
       QStringLiteral("Impossible de lire « \\u2067A\\u2069 » sur la carte.")},
      {"a tab and an escape in a disk name", QStringLiteral("T7\tB\x1b[2J débranché."),
       QStringLiteral("T7\\tB\\x1b[2J débranché.")},
      {"the message's own line breaks", QStringLiteral("Copie arrêtée.\nRebranche la carte."),
       QStringLiteral("Copie arrêtée.\nRebranche la carte.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindow window;
    window.show();
    window.setLastError(c.message);
    ASSERT_NE(window.messageAlert(), nullptr);
    EXPECT_EQ(window.messageAlert()->text().toStdString(), c.shown.toStdString());
    // A new text in the open alert too.
    window.setLastError(QStringLiteral("Puis : ") + c.message);
    EXPECT_EQ(window.messageAlert()->text().toStdString(), (QStringLiteral("Puis : ") + c.shown).toStdString());
  }
}
