#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

// The main window's screens, in their fixed order. Header-only so the model can hold the current one
// without linking the shell.
enum class Screen {
  importer,
  library,
  mapping,
  event,
  studio,
  eventVantel,
  triage,
  journal,
  stations,
  archiveStation,
  backups,
};

// The case name, as the tester journal records a change of screen.
inline QString toString(Screen s) {
  switch (s) {
    case Screen::importer: return QStringLiteral("importer");
    case Screen::library: return QStringLiteral("library");
    case Screen::mapping: return QStringLiteral("mapping");
    case Screen::event: return QStringLiteral("event");
    case Screen::studio: return QStringLiteral("studio");
    case Screen::eventVantel: return QStringLiteral("eventVantel");
    case Screen::triage: return QStringLiteral("triage");
    case Screen::journal: return QStringLiteral("journal");
    case Screen::stations: return QStringLiteral("stations");
    case Screen::archiveStation: return QStringLiteral("archiveStation");
    case Screen::backups: return QStringLiteral("backups");
  }
  return QString();
}

inline QList<Screen> allScreens() {
  return {Screen::importer, Screen::library,        Screen::mapping, Screen::event,
          Screen::studio,   Screen::eventVantel,    Screen::triage,  Screen::journal,
          Screen::stations, Screen::archiveStation, Screen::backups};
}

inline size_t qHash(Screen s, size_t seed = 0) { return qHash(static_cast<int>(s), seed); }
