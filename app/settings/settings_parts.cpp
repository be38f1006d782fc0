/*
 * Forwards the pages' reads and changes to the models behind SettingsParts and ties their signals
 * to a page's redraw.
 */
#include "app/settings/settings_parts.h"

#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/settings/settings_disks.h"

// Does not call redraw itself, so the page draws its first state on its own. Plugging in a disk
// can redraw twice: on volumesChanged, then on SettingsDisks::changed once the new readings are
// in.
void onSettingsShown(const SettingsParts& parts, QObject* context, const std::function<void()>& redraw) {
  QObject::connect(&parts.settings, &SettingsModel::settingsChanged, context, redraw);
  QObject::connect(&parts.library, &LibraryModel::eventChanged, context, redraw);
  QObject::connect(&parts.disks, &DisksModel::volumesChanged, context, redraw);
  QObject::connect(&parts.disks, &DisksModel::netSpaceChanged, context, redraw);
  QObject::connect(&parts.diskState, &SettingsDisks::changed, context, redraw);
}

const AppSettings& SettingsParts::record() const { return settings.settings(); }

void SettingsParts::change(const std::function<void(AppSettings&)>& edit) const { settings.changeSettings(edit); }

bool SettingsParts::eventActive() const { return library.event().has_value(); }

void SettingsParts::report(const QString& text) const { window.report(text); }
