#pragma once

#include "core/ingest/card_file.h"
#include "core/ingest/media_info.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// Plausibility of a card's capture dates, and one offset that moves the dates of a whole card. Days are counted
// and added in a time zone (the calendar), so a shift across a daylight-saving change keeps the wall-clock time.
namespace CameraClock {

// 1 January 2015, 00:00, local time: a capture date before it means the camera's clock was reset.
const QDateTime& earliest();

// The French warning for dates that look wrong, or nothing. `recentExpected`: the card comes straight from the shoot.
std::optional<QString> warning(const QList<QDateTime>& dates, const QDateTime& now, bool recentExpected);

// Whole days from the day of `newest` to today, in seconds; negative when newest lies in the future.
double offsetToToday(const QDateTime& newest, const QDateTime& now,
                     const QTimeZone& calendar = QTimeZone::systemTimeZone());

// The date moved by whole calendar days first, then by the remaining seconds. A non-finite offset, or one
// whose days do not fit, leaves the date as it is.
QDateTime shift(const QDateTime& date, double offset, const QTimeZone& calendar = QTimeZone::systemTimeZone());

// The card's capture dates shifted (the modification date stands in for a missing one); sidecars are left out.
QHash<QString, MediaInfo> shifted(const QHash<QString, MediaInfo>& infos, const QList<CardFile>& files, double offset);

}  // namespace CameraClock
