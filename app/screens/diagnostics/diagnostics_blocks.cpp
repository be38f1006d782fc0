#include "app/screens/diagnostics/diagnostics_blocks.h"

#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/theme.h"

#include <QLabel>

namespace DiagnosticsBlocks {

// The same header and label as the settings window's own blocks, help bubble included.
QWidget* header(const QString& symbol, const QString& title, const QString& line, QWidget* parent) {
  return new BlockHeader(symbol, title, line, parent);
}

QWidget* settingLabel(const QString& title, const QString& help, QWidget* parent) {
  return new SettingLabel(title, help, parent);
}

}  // namespace DiagnosticsBlocks
