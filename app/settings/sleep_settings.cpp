/*
 * Builds the choices of the disk sleep settings and the sentence that sums up a policy. Values are
 * minutes, and start and end are counted from midnight. Each list is made of fixed values;
 * keepStored() then adds the stored one if it is missing.
 */
#include "app/settings/sleep_settings.h"

namespace SleepSettings {

// Integer division drops the rest: 59 gives "59 min", while 60 and 90 both give "1 h".
QString duration(qint64 minutes) {
  return minutes > 59 ? QString::number(minutes / 60) + QStringLiteral(" h")
                      : QString::number(minutes) + QStringLiteral(" min");
}

namespace {
QString startLabel(qint64 minute) {
  return QStringLiteral("dès ") + QString::number(minute / 60) + QStringLiteral(" h");
}
QString endLabel(qint64 minute) { return QString::number(minute / 60) + QStringLiteral(" h"); }

// Compares values, not labels: 90 is added beside 60 though both read "1 h".
void keepStored(QList<Choice>& choices, const std::optional<qint64>& stored, const QString& label) {
  for (const Choice& c : choices)
    if (c.value == stored) return;
  choices.append({stored, label});
}
}  // namespace

QList<Choice> idleChoices(const std::optional<qint64>& stored) {
  QList<Choice> choices{{std::nullopt, QStringLiteral("Seulement la nuit")}};
  for (qint64 m : {15, 30, 60, 120}) choices.append({m, duration(m)});
  if (stored) keepStored(choices, stored, duration(*stored));
  return choices;
}

QList<Choice> startChoices(const std::optional<qint64>& stored) {
  QList<Choice> choices{{std::nullopt, QStringLiteral("Non")}};
  // The evening runs past midnight, so 0 and 1 follow 23.
  for (qint64 h : {18, 19, 20, 21, 22, 23, 0, 1}) choices.append({h * 60, startLabel(h * 60)});
  if (stored) keepStored(choices, stored, startLabel(*stored));
  return choices;
}

QList<Choice> endChoices(qint64 stored) {
  QList<Choice> choices;
  for (qint64 h : {5, 6, 7, 8, 9, 10}) choices.append({h * 60, endLabel(h * 60)});
  keepStored(choices, stored, endLabel(stored));
  return choices;
}

QString summary(const NightPolicy& policy) {
  QString s = QStringLiteral("Activée, ");
  if (!policy.idleMinutes)
    s += QStringLiteral("seulement la nuit");
  else
    s += QStringLiteral("après ") + duration(*policy.idleMinutes);
  // Tests presence, not the value: a start of 0 is midnight and still shows.
  if (policy.startMinute)
    s += QStringLiteral(", et la nuit dès ") + QString::number(*policy.startMinute / 60) + QStringLiteral(" h");
  return s + QStringLiteral(".");
}

}  // namespace SleepSettings
