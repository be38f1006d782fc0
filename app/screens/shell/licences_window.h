#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The window "licences": the rights notice, where to ask for source code, the privacy note, and one box per free
// component of this build with its licence text (and FFmpeg's build notes) unfolded on demand, one at a time.
class LicencesWindow : public QWidget {
  Q_OBJECT
 public:
  struct Item {
    QString name;
    QString version;
    QString licence;
    QString role;
    QString link;
    QString file;  // resource name without ".txt"; also the entry's identity
  };

  static const QList<Item>& items();
  // The resource's text as UTF-8, or the message naming the link where it is missing or not UTF-8.
  static QString text(const Item& item);
  static QString buildNotes();
  // The rights notice cut before its first ". "; the notice built in when none is given.
  static QString copyright(const std::optional<QString>& notice = std::nullopt);
  static QString privacyURL();
  static QString contact();

  explicit LicencesWindow(QWidget* parent = nullptr);

  std::optional<QString> openText() const { return open_; }
  void setOpenText(const std::optional<QString>& file);
  // The box's "Lire la licence"/"Masquer la licence" button, and FFmpeg's build-notes button.
  QPushButton* licenceButton(const QString& file) const;
  QPushButton* buildButton() const { return build_; }
  // The text unfolded in the box of `file`, or none.
  std::optional<QString> shownText(const QString& file) const;

  void present();

 private:
  struct Box {
    QString file;
    QPushButton* licence;
    QLabel* text;
  };
  void refresh();

  std::optional<QString> open_;
  QList<Box> boxes_;
  QPushButton* build_ = nullptr;
};
