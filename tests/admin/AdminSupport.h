#pragma once
// What the administration tests share: shell lines run as an administrator runs them, a cluster of
// a test's own, the README's command blocks, and a database as rows and files to compare.

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace admintest {

QString SourceDir();

struct Ran {
    int code = -1;
    QString output; // stdout and stderr as they came
};
// Runs line with bash in folder (the source folder by default).
Ran Shell(const QString& line, const QProcessEnvironment& env, const QString& folder = {});
// The environment with libpq pointed at host (port 5432) and nothing else of the suite's: no
// user, no database, as a fresh shell on that server has it.
QProcessEnvironment ServerEnv(const QString& host);
// The administration command on a database of the suite's cluster, as its superuser.
Ran KorvexDb(const QString& arguments, const QString& command = {});

// The lines of the first indented block after the README's heading "## heading".
QStringList ReadmeBlock(const QString& heading);

// An empty cluster in a folder of its own, stopped and removed at the end.
class Cluster final {
public:
    Cluster();
    ~Cluster();
    bool Started() const { return m_started; }
    QString Host() const { return m_dir.path(); }
    QString ConnInfo(const QString& user, const QString& database) const;

private:
    QTemporaryDir m_dir;
    bool m_started = false;
};

// A new database of the suite's cluster restored from a dump of tests/admin/databases.
QString Restore(const QString& dumpFile);
void DropDatabaseAndGroups(const QString& name);

// Every row of every table (md5 of its text, counted) and every large object's md5: what an
// upgrade must keep.
struct Contents {
    QMap<QString, QMap<QString, int>> rows; // table -> row md5 -> count
    QMap<QString, QString> objects;         // oid -> md5
};
Contents Read(const QString& database);
// pg_dump of schema and data, without what differs from dump to dump.
QString Dump(const QString& database);

} // namespace admintest
