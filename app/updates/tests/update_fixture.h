#pragma once

// A whole update road for tests: the local HTTPS site, a signing key made by `openssl genpkey`, an installed tree
// in a temporary prefix with a stand-in program, and a host that records what the center asks of the application.
// The process the swap script waits for is a stand-in too, ended when the center asks to quit.
#include "app/updates/tests/https_site.h"
#include "app/updates/update_center.h"
#include "core/updates/tests/package_maker.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <csignal>
#include <memory>

class UpdateRoad {
 public:
  UpdateRoad() {
    const QString keyFile = base_ + QStringLiteral("/annonces.pem");
    QByteArray out;
    if (vantel::test::runProgram(QStringLiteral("openssl"),
                                 {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                                  QStringLiteral("-out"), keyFile},
                                 &out) != 0)
      throw std::runtime_error("openssl genpkey: " + out.toStdString());
    const std::optional<QByteArray> der =
        vantel::test::standardOutputOf(QStringLiteral("openssl"),
                                       {QStringLiteral("pkey"), QStringLiteral("-in"), keyFile,
                                        QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER")});
    if (!der || der->size() < 32) throw std::runtime_error("openssl pkey");
    publicKey_ = der->right(32);
    keyFile_ = keyFile;

    config.announcementKey = QString::fromLatin1(publicKey_.toBase64());
    config.updateHost = site.host();
    config.announcementUrl = site.url(QStringLiteral("annonce.txt"));
    config.extraAuthorities = site.authority();
    config.layout.tree = base_ + QStringLiteral("/opt/vantel");
    config.layout.appSupport = base_ + QStringLiteral("/support");
    config.layout.tempDir = base_ + QStringLiteral("/tmp");
    config.layout.watchSeconds = 2;
    config.currentBuild = 40;
    marks = base_ + QStringLiteral("/started");
    writeProgram(config.layout.tree + QStringLiteral("/bin/vantel-studio"), "old");
    vantel::test::writeFile(config.layout.tree + QStringLiteral("/share/vantel-studio/version.json"),
                            R"({"id": "studio.vantel.VantelStudio", "build": 40})");

    app_ = std::make_unique<ChildProcess>(QStringLiteral("/bin/sleep"), QStringList{QStringLiteral("120")});
    host.settings = [this]() -> const AppSettings& { return settings; };
    host.changeSettings = [this](const std::function<void(AppSettings&)>& change) { change(settings); };
    host.copyRunning = [this] { return copyRunning; };
    host.quit = [this] {
      ++quits;
      app_->signalGroup(SIGKILL);
      app_->waitForExit(ChildProcess::deadlineAfter(30));
    };
    host.openUrl = [this](const QUrl& url) { opened.append(url); };
    host.report = [this](const QString& text) { reports.append(text); };
    host.processId = [this] { return qint64(app_->pid()); };
  }
  ~UpdateRoad() {
    // A swap script still waiting or swapping would go on moving trees while this test's home is taken away.
    const QByteArray scripts = QFile::encodeName(config.layout.tempDir + QStringLiteral("/vantel-maj-"));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
      if (pid.toLongLong() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(scripts))
        ::kill(pid_t(pid.toLongLong()), SIGKILL);
    }
    for (const QByteArray& line : vantel::test::readFile(marks).split('\n'))
      if (const qint64 pid = line.split(' ').value(1).toLongLong(); pid > 0) ::kill(pid_t(pid), SIGKILL);
  }

  // Signs the announcement with the key, through openssl, and publishes it as the site's announcement.
  QByteArray sign(const QByteArray& payload) const {
    const QString in = base_ + QStringLiteral("/payload"), sig = base_ + QStringLiteral("/sig");
    vantel::test::writeFile(in, payload);
    QByteArray out;
    if (vantel::test::runProgram(QStringLiteral("openssl"),
                                 {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
                                  keyFile_, QStringLiteral("-rawin"), QStringLiteral("-in"), in, QStringLiteral("-out"),
                                  sig},
                                 &out) != 0)
      throw std::runtime_error("openssl pkeyutl: " + out.toStdString());
    return vantel::test::readFile(sig);
  }
  void publish(const UpdateAnnouncement& a, bool goodSignature = true) const {
    const QByteArray payload = QJsonDocument(a.toJson()).toJson();
    QByteArray signature = sign(payload);
    if (!goodSignature) signature[5] = char(signature[5] ^ 0x20);
    site.put(QStringLiteral("annonce.txt"), payload + '\n' + signature.toBase64());
  }
  // A package of that build on the site, and an announcement for it (the address relative to the site).
  UpdateAnnouncement offer(const QString& address, qint64 build, const QString& programBody,
                           const QJsonArray& extra = {}, qint64 padding = 1100000) const {
    QJsonArray entries = package::tree(build, programBody, padding);
    for (const QJsonValue e : extra) entries.append(e);
    const QString name = address.section(u'/', -1);
    package::make(site.folder() + u'/' + name, entries);
    UpdateAnnouncement a;
    a.build = build;
    a.version = QStringLiteral("9.%1").arg(build);
    a.notes = QStringLiteral("Copie plus rapide.\nRapports plus clairs.");
    a.url = site.url(address).toString();
    a.sha256 = UpdateAnnouncement::sha256Hex(site.folder() + u'/' + name).toUpper();
    return a;
  }
  QString startsAndStays(const char* word) const {
    return QStringLiteral("echo %1 $$ >> '%2'\nexec sleep 60\n").arg(QLatin1String(word), marks);
  }
  QString oldTreeProgram() const {
    return vantel::test::readFile(config.layout.tree + QStringLiteral("/bin/vantel-studio"));
  }

  HttpsSite site;
  UpdateConfig config;
  UpdateCenter::Host host;
  AppSettings settings;
  bool copyRunning = false;
  int quits = 0;
  QList<QUrl> opened;
  QStringList reports;
  QString marks;

 private:
  void writeProgram(const QString& path, const char* word) {
    vantel::test::writeFile(path, "#!/bin/sh\n" + startsAndStays(word).toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QString base_ = vantel::test::makeTempDir(QStringLiteral("road"));
  QString keyFile_;
  QByteArray publicKey_;
  std::unique_ptr<ChildProcess> app_;  // started by our spawner, as the test site
};
