/*
 * Asks which disk becomes the backup disk and reports the answer by its UUID through chosen(). The
 * two static helpers prepare the question: offered() filters the disks and choiceLabel() words a
 * button, while the caller turns the results into Choice values. The dialog itself looks up no
 * disk, so its list stays as it was when built.
 */
#include "app/screens/shell/backup_disk_question.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// With disks A, B and C, where B's UUID is in workUuids, the result is A then C. An empty result
// leads to the warning in the constructor.
QList<VolumeIdentity> BackupDiskQuestion::offered(const QList<VolumeIdentity>& externalDisks,
                                                  const QSet<QString>& workUuids, const QSet<QString>& archiveUuids) {
  QList<VolumeIdentity> disks;
  for (const VolumeIdentity& v : externalDisks)
    if (!v.isNetwork() && !workUuids.contains(v.uuid) && !archiveUuids.contains(v.uuid)) disks.append(v);
  return disks;
}

// "SAUVEGARDE" with "2 To" gives "SAUVEGARDE · 2 To libres"; without a value it gives "SAUVEGARDE
// · ? libres".
QString BackupDiskQuestion::choiceLabel(const QString& name, const std::optional<QString>& freeSpace) {
  return name + QStringLiteral(" · ") + freeSpace.value_or(QStringLiteral("?")) + QStringLiteral(" libres");
}

BackupDiskQuestion::BackupDiskQuestion(const QString& project, const QList<Choice>& choices, QWidget* parent)
    : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setFixedWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto* title = new QLabel(QStringLiteral("Quel disque sert de Sauvegarde ?"), this);
  title->setFont(Theme::font(13, QFont::Bold));
  column->addWidget(title);

  auto* explanation =
      new QLabel(QStringLiteral("Les fichiers de ") + project +
                     QStringLiteral(" qui n'existent qu'en une copie y seront copiés et vérifiés. Ce disque devient "
                                    "ta Sauvegarde (modifiable dans Réglages)."),
                 this);
  explanation->setObjectName(QStringLiteral("explanation"));
  explanation->setFont(Theme::font(12));
  explanation->setWordWrap(true);
  QPalette p = explanation->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  explanation->setPalette(p);
  column->addWidget(explanation);

  // With no choice the loop below adds no button, leaving this advice and Annuler.
  if (choices.isEmpty()) {
    auto* warning = new QLabel(QStringLiteral("Branche le disque de Sauvegarde, puis recommence."), this);
    warning->setObjectName(QStringLiteral("warning"));
    warning->setWordWrap(true);
    QPalette wp = warning->palette();
    wp.setColor(QPalette::WindowText, Theme::orange());
    warning->setPalette(wp);
    column->addWidget(warning);
  }
  for (const Choice& c : choices) {
    auto* button = new QPushButton(Icons::icon(QStringLiteral("externaldrive")), c.label, this);
    button->setObjectName(QStringLiteral("disk:") + c.uuid);
    // The lambda keeps its own copy, since c refers to the caller's list, which may be gone by the
    // click.
    const QString uuid = c.uuid;
    connect(button, &QPushButton::clicked, this, [this, uuid] {
      // Sent before accept(), so listeners have the UUID before the dialog reports that it
      // finished. Annuler closes without this signal.
      emit chosen(uuid);
      accept();
    });
    column->addWidget(button, 0, Qt::AlignLeft);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
}
