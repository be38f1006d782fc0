#pragma once

#include <QString>

class QLabel;
class QWidget;

// The pieces the diagnostics blocks are drawn with: a block's header (symbol, title, one line) and a setting's
// label (title over a help line), in the settings window's sizes.
namespace DiagnosticsBlocks {

QWidget* header(const QString& symbol, const QString& title, const QString& line, QWidget* parent = nullptr);
QWidget* settingLabel(const QString& title, const QString& help, QWidget* parent = nullptr);

}  // namespace DiagnosticsBlocks
