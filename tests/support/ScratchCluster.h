#pragma once
// A PostgreSQL cluster of a test's own, in a temporary folder and reached only over a Unix socket
// there: a second server (one that a backup was restored into), or a server set back to an older
// copy of its own files. It runs the test server's programs, as the server's user when the test
// runs as root.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class ScratchCluster final {
public:
    // A new cluster (its own system identifier), started. Throws std::runtime_error when a server
    // program fails.
    ScratchCluster();
    // A copy of the files of other, taken while other is stopped (it is started again after),
    // started on a socket of its own: the same server as it was at that moment.
    static std::unique_ptr<ScratchCluster> CopyOf(ScratchCluster& other);
    ~ScratchCluster();
    ScratchCluster(const ScratchCluster&) = delete;
    ScratchCluster& operator=(const ScratchCluster&) = delete;

    void Start();
    void Stop();
    // The folder of its socket, for "host=" of a connection.
    QString Host() const { return m_dir.path(); }
    QString SocketPath() const { return Host() + QStringLiteral("/.s.PGSQL.5432"); }
    // Runs SQL as the superuser on database db; the first value of the last result.
    QString Exec(const QString& db, const QString& sql);
    // A backup of a database of the test server (pg_dump), restored here under the same name:
    // the same rows in a cluster of its own.
    void RestoreBackupOf(const QString& database);
    // Runs one of the server's programs (pg_dump, psql) against this cluster; its output.
    QByteArray Run(const QString& program, const QStringList& args, const QByteArray& input = {});

private:
    struct Copy {};
    explicit ScratchCluster(Copy);
    void configure();
    QByteArray server(const QString& program, const QStringList& args,
                      const QByteArray& input = {});

    QTemporaryDir m_dir{QStringLiteral("/tmp/korvex-pg-XXXXXX")};
    bool m_running = false;
};

} // namespace testsupport
