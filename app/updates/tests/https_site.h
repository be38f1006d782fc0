#pragma once

// A local update site for tests: python's http.server over TLS with a certificate made here by openssl for
// "localhost", on a loopback port. It serves the files of its folder; "/detour/<name>" redirects to the same file
// on 127.0.0.1 (another host name for the same loopback), "/ici/<name>" to the same file on localhost,
// "/lent/<name>" serves it two seconds late and "/goutte/<name>" sends it ten bytes every 0.5 s, never quite silent;
// "/enorme/<name>" announces a terabyte before sending it, and "/sans-fin/<name>" sends bytes without a length or
// an end; "/code/<n>/<name>" answers with the HTTP code n and a short page, as a failing server does (a long one,
// past an announcement's limit, for a name starting with "longue"; none for 204 and 304, which have no body; no
// address to go to for a 3xx), and "/boucle/<name>" redirects to another address of its own that redirects back.
// The server is started by our spawner: QProcess's vfork-style start shares the test's memory with a child that
// ThreadSanitizer does not know of, which breaks its view of every thread.
#include "platform/child_process.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <csignal>
#include <memory>
#include <stdexcept>

class HttpsSite {
 public:
  HttpsSite() : dir_(vantel::test::makeTempDir(QStringLiteral("site"))) {
    const QString key = dir_ + QStringLiteral("/../site.key"), cert = dir_ + QStringLiteral("/../site.pem");
    QByteArray out;
    if (vantel::test::runProgram(QStringLiteral("openssl"),
                                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                  QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                                  QStringLiteral("subjectAltName=DNS:localhost")},
                                 &out) != 0)
      throw std::runtime_error("openssl req: " + out.toStdString());
    authority_ = QSslCertificate::fromPath(cert);
    const QString script = QStringLiteral(R"PY(
import http.server, ssl, sys, os, time
os.chdir(sys.argv[1])
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        for prefix, host in (("/detour/", "127.0.0.1"), ("/ici/", "localhost")):
            if self.path.startswith(prefix):
                self.send_response(302)
                self.send_header("Location", "https://%s:%d/%s" % (host, self.server.server_port, self.path[len(prefix):]))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        if self.path.startswith("/boucle/"):
            self.send_response(302)
            back = self.path[:-len("?encore")] if self.path.endswith("?encore") else self.path + "?encore"
            self.send_header("Location", "https://localhost:%d%s" % (self.server.server_port, back))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/code/"):
            code = int(self.path.split("/")[2])
            body = b"<html><body>Erreur %d</body></html>" % code
            if self.path.split("/")[3].startswith("longue"):
                body += b" " * 100000
            self.send_response(code)
            if code in (204, 304):
                self.end_headers()
                return
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path.startswith("/goutte/"):
            with open(self.path[len("/goutte/"):], "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for i in range(0, len(body), 10):
                    self.wfile.write(body[i:i + 10])
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass
            return
        if self.path.startswith("/enorme/") or self.path.startswith("/sans-fin/"):
            self.send_response(200)
            if not self.path.startswith("/sans-fin/"):
                self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            try:
                if not self.path.startswith("/sans-fin/"):
                    with open(self.path[len("/enorme/"):], "rb") as f:
                        self.wfile.write(f.read())
                else:
                    while True:
                        self.wfile.write(b"x" * 65536)
            except OSError:
                pass
            return
        if self.path.startswith("/lent/"):
            time.sleep(2)
            self.path = self.path[len("/lent"):]
        return super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_port, flush=True)
server.serve_forever()
)PY");
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) throw std::runtime_error("python3 not found");
    server_ = std::make_unique<ChildProcess>(python, QStringList{QStringLiteral("-c"), script, dir_, cert, key});
    QByteArray line;
    if (server_->readUntil(line, "\n", 0, ChildProcess::deadlineAfter(30)) != ChildProcess::Read::marker)
      throw std::runtime_error("the test site did not start");
    port_ = line.trimmed().toInt();
  }
  ~HttpsSite() { server_->signalGroup(SIGKILL); }  // the destructor reaps it

  QString folder() const { return dir_; }
  QList<QSslCertificate> authority() const { return authority_; }
  QString host() const { return QStringLiteral("localhost"); }
  QUrl url(const QString& path) const { return QUrl(QStringLiteral("https://localhost:%1/%2").arg(port_).arg(path)); }
  bool put(const QString& name, const QByteArray& bytes) const {
    return vantel::test::writeFile(dir_ + u'/' + name, bytes);
  }

 private:
  QString dir_;
  QList<QSslCertificate> authority_;
  std::unique_ptr<ChildProcess> server_;
  int port_ = 0;
};
