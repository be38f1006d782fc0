// The desktop widget of Vantel Studio: "vantel-widget [--taille petit|moyen|grand] [--fichier <widget.json>]".

#include "tools/widget/widget_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>

#include <cstdio>

// Builds the application object first because widgets and the command-line parser both depend on
// it, then turns the options into a window and hands control to the event loop.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Set before the window exists, since the footer formats its time with the default QLocale.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  QApplication::setApplicationName(QStringLiteral("Vantel Studio"));
  QApplication::setDesktopFileName(QStringLiteral("studio.vantel.VantelStudio.Widget"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Le widget de Vantel Studio : imports, sauvegardes, tournage."));
  parser.addHelpOption();
  const QCommandLineOption size(QStringLiteral("taille"), QStringLiteral("petit, moyen ou grand"),
                                QStringLiteral("taille"), QStringLiteral("moyen"));
  const QCommandLineOption file(QStringLiteral("fichier"), QStringLiteral("le fichier de l'état (pour les essais)"),
                                QStringLiteral("fichier"), WidgetSnapshot::url());
  parser.addOption(size);
  parser.addOption(file);
  // Handles --help and unknown options itself by ending the process, so the code below sees only
  // well-formed arguments.
  parser.process(app);
  const auto family = VantelWidgetView::familyNamed(parser.value(size));
  // An omitted option yields "moyen" and passes; "Grand" with a capital does not match and exits
  // with 2.
  if (!family) {
    std::fprintf(stderr, "Taille inconnue : %s (petit, moyen ou grand)\n", qPrintable(parser.value(size)));
    return 2;
  }
  VantelWidgetWindow window(*family, parser.value(file));
  window.show();
  return app.exec();
}
