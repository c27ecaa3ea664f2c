#include "ScratchCluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVersionNumber>

#include <libpq-fe.h>

#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The newest server installed, as scripts/pg picks it.
QString binDir() {
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString& v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber n = QVersionNumber::fromString(v);
        if (QFile::exists(root.filePath(v + QStringLiteral("/bin/initdb"))) && n > bestVersion) {
            bestVersion = n;
            best = root.filePath(v + QStringLiteral("/bin"));
        }
    }
    if (best.isEmpty())
        throw std::runtime_error("scratch cluster: no PostgreSQL server programs");
    return best;
}

bool asRoot() {
    return ::geteuid() == 0;
}

void giveToServerUser(const QString& path) {
    if (!asRoot())
        return;
    const passwd* pw = ::getpwnam("postgres");
    if (!pw || ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("scratch cluster: cannot hand the folder to the server's user");
}

} // namespace

ScratchCluster::ScratchCluster() {
    if (!m_dir.isValid())
        throw std::runtime_error("scratch cluster: no temporary folder");
    giveToServerUser(m_dir.path());
    server(QStringLiteral("initdb"),
           {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-U"),
            QStringLiteral("postgres"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
            QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
            QStringLiteral("--no-sync")});
    configure();
    Start();
}

ScratchCluster::ScratchCluster(Copy) {
    if (!m_dir.isValid())
        throw std::runtime_error("scratch cluster: no temporary folder");
    giveToServerUser(m_dir.path());
}

std::unique_ptr<ScratchCluster> ScratchCluster::CopyOf(ScratchCluster& other) {
    std::unique_ptr<ScratchCluster> copy(new ScratchCluster(Copy{}));
    other.Stop();
    QProcess cp;
    cp.start(
        QStringLiteral("cp"),
        {QStringLiteral("-a"), other.m_dir.filePath(QStringLiteral("data")), copy->m_dir.path()});
    const bool copied = cp.waitForFinished(60000) && cp.exitCode() == 0;
    other.Start();
    if (!copied)
        throw std::runtime_error("scratch cluster: copy failed");
    copy->configure();
    copy->Start();
    return copy;
}

ScratchCluster::~ScratchCluster() {
    try {
        Stop();
    } catch (...) {
    }
}

// The last setting of a name wins: a copy only adds its own socket folder.
void ScratchCluster::configure() {
    QFile conf(m_dir.filePath(QStringLiteral("data/postgresql.conf")));
    if (!conf.open(QIODevice::Append))
        throw std::runtime_error("scratch cluster: cannot write postgresql.conf");
    conf.write(QStringLiteral("listen_addresses = ''\nunix_socket_directories = '%1'\n"
                              "fsync = off\nsynchronous_commit = off\nmax_connections = 20\n"
                              "shared_buffers = 16MB\n")
                   .arg(m_dir.path())
                   .toUtf8());
}

void ScratchCluster::Start() {
    if (m_running)
        return;
    server(QStringLiteral("pg_ctl"),
           {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
            m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
            QStringLiteral("start")});
    m_running = true;
}

void ScratchCluster::Stop() {
    if (!m_running)
        return;
    m_running = false;
    server(QStringLiteral("pg_ctl"),
           {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
            QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
}

QString ScratchCluster::Exec(const QString& db, const QString& sql) {
    const QByteArray info =
        QStringLiteral("host=%1 port=5432 user=postgres dbname=%2").arg(Host(), db).toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    const std::string err = PQerrorMessage(c);
    QString value;
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        value = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(c);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error("scratch cluster: " + err);
    return value;
}

void ScratchCluster::RestoreBackupOf(const QString& database) {
    // The test server is the one of the libpq environment. Its group roles are the cluster's,
    // not the database's: the copy goes without owners and rights, as into another installation.
    const QByteArray backup = server(QStringLiteral("pg_dump"), {QStringLiteral("--no-owner"),
                                                                 QStringLiteral("--no-privileges"),
                                                                 QStringLiteral("-d"), database});
    Exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(database));
    Run(QStringLiteral("psql"),
        {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
         QStringLiteral("-d"), database},
        backup);
}

QByteArray ScratchCluster::Run(const QString& program, const QStringList& args,
                               const QByteArray& input) {
    QStringList all{QStringLiteral("-h"), Host(),
                    QStringLiteral("-p"), QStringLiteral("5432"),
                    QStringLiteral("-U"), QStringLiteral("postgres")};
    all << args;
    return server(program, all, input);
}

QByteArray ScratchCluster::server(const QString& program, const QStringList& args,
                                  const QByteArray& input) {
    QProcess p;
    QString exe = binDir() + u'/' + program;
    QStringList all = args;
    // The server refuses to run as root.
    if (asRoot() && (program == u"initdb" || program == u"pg_ctl")) {
        all.prepend(exe);
        all.prepend(QStringLiteral("--"));
        all.prepend(QStringLiteral("postgres"));
        all.prepend(QStringLiteral("-u"));
        exe = QStringLiteral("runuser");
    }
    p.setWorkingDirectory(QDir::tempPath());
    p.start(exe, all);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("scratch cluster: " + program + ": " +
                                  QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
    return p.readAllStandardOutput();
}

} // namespace testsupport
