#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The card panel's sentences that depend only on a few values.
namespace CardPanelTexts {

struct Lines {
  QString title;
  QString detail;
};

// Without a card on screen: the cards whose resumed copy waits for its disk, else the cards plugged back whose stopped
// copy is about to resume (read again first), else the cards still being imported, else the invitation to plug one in.
Lines emptyState(const QStringList& waitingForDisk, const QStringList& importing, const QStringList& resuming = {});

// The import button for the card's selection: none means every file.
QString importButton(const std::optional<QSet<QString>>& selection);
// What the import button acts on, for a screen reader: the sidebar's entry « Importer » has the same name.
QString importDescription(const QString& name, bool folder);

}  // namespace CardPanelTexts
