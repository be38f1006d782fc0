#pragma once

#include <QLabel>

// The title of a section: its text in capitals (accents kept), 11 semibold, secondary colour, tracking 0.4.
class SectionLabel : public QLabel {
  Q_OBJECT
 public:
  explicit SectionLabel(const QString& text, QWidget* parent = nullptr);
};
