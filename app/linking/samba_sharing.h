#pragma once

#include "app/linking/link_system.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Opening this computer to the others through Samba: the privileged helper (run through pkexec, the code on its
// standard input only) and the probes that read, without privileges, what the system has. Every call blocks:
// background threads only.
class SambaSharing {
 public:
  // The sharing account, the same on every computer of the crew.
  static QString account();

  struct Options {
    QString helper;  // the helper script, absolute
    QString pkexec = QStringLiteral("/usr/bin/pkexec");
    // Tests only: the helper's configuration folder in place of /etc/samba, and the helper run directly (the tests
    // run as root) instead of through pkexec.
    QString testRoot;
    QString smbHost = QStringLiteral("127.0.0.1");
    quint16 smbPort = 445;
  };
  // The helper beside the program, and VANTEL_TEST_SAMBA_ROOT when a test set it.
  static Options defaults();

  explicit SambaSharing(Options options = defaults());

  std::optional<QString> runAdmin(const LinkSystem::AdminRequest& request) const;
  // The most of the helper's output read: it says a line or two; one that pours out more is stopped and failed.
  static constexpr qsizetype adminOutputLimit = qsizetype(1) << 20;
  bool smbOpen() const;
  bool accountExists() const;
  QList<QPair<QString, QString>> sharePoints() const;

  // The helper's arguments for a request (never the code); absent with the French error text in `error` when a
  // folder or a name cannot be handed over as it is.
  static std::optional<QStringList> helperArguments(const LinkSystem::AdminRequest& request, QString* error);
  // Why a share name cannot be used as it is; absent when it can.
  static std::optional<QString> shareNameProblem(const QString& name);
  // The (name, folder) pairs of `testparm -s` output, the global section and the system's own shares left out.
  static QList<QPair<QString, QString>> parseSharePoints(const QString& testparmOutput);

 private:
  QString configFile() const;

  Options options_;
};
