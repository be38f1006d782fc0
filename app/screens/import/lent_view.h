#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The place of a view that another screen lends: it holds the view its maker gives, makes it again when the
// maker's inputs (the key) change, and stays hidden while the view is not wanted or nobody makes it.
class LentView : public QWidget {
  Q_OBJECT
 public:
  explicit LentView(QWidget* parent = nullptr);

  void update(bool wanted, const QString& key, const std::function<QWidget*()>& make);
  QWidget* view() const { return view_; }

 private:
  QPointer<QWidget> view_;
  std::optional<QString> key_;
};
