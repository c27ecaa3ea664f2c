#include "AdminSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <atomic>
#include <unistd.h>

namespace admintest {

QString SourceDir() {
    return qEnvironmentVariable("KORVEX_SOURCE_DIR");
}

Ran Shell(const QString& line, const QProcessEnvironment& env, const QString& folder) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder.isEmpty() ? SourceDir() : folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), line});
    const bool done = p.waitForFinished(180000);
    if (!done) {
        p.kill();
        p.waitForFinished();
    }
    Ran ran;
    ran.output = QString::fromUtf8(p.readAll());
    ran.code = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return ran;
}

QProcessEnvironment ServerEnv(const QString& host) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* key : {"PGUSER", "PGDATABASE", "PGSERVICE", "PGPASSWORD", "PGOPTIONS"})
        env.remove(QString::fromLatin1(key));
    env.insert(QStringLiteral("PGHOST"), host);
    env.insert(QStringLiteral("PGPORT"), QStringLiteral("5432"));
    return env;
}

Ran KorvexDb(const QString& arguments, const QString& command) {
    return Shell((command.isEmpty() ? QStringLiteral("scripts/korvex-db") : command) + u' ' +
                     arguments,
                 QProcessEnvironment::systemEnvironment());
}

QStringList ReadmeBlock(const QString& heading) {
    QFile f(SourceDir() + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    QStringList block;
    qsizetype i = lines.indexOf(QStringLiteral("## ") + heading);
    if (i < 0)
        return {};
    while (++i < lines.size() && !lines[i].startsWith(QStringLiteral("    ")))
        if (lines[i].startsWith(QStringLiteral("## ")))
            return {};
    for (; i < lines.size() && lines[i].startsWith(QStringLiteral("    ")); ++i)
        block << lines[i].mid(4);
    return block;
}

Cluster::Cluster() : m_dir(QDir::tempPath() + QStringLiteral("/korvex-cluster-XXXXXX")) {
    const Ran ran = Shell(QStringLiteral("scripts/pg init '%1' empty").arg(m_dir.path()),
                          QProcessEnvironment::systemEnvironment());
    m_started = ran.code == 0;
    if (!m_started)
        ADD_FAILURE() << "no cluster: " << ran.output.toStdString();
}

Cluster::~Cluster() {
    Shell(QStringLiteral("scripts/pg stop '%1'").arg(m_dir.path()),
          QProcessEnvironment::systemEnvironment());
}

QString Cluster::ConnInfo(const QString& user, const QString& database) const {
    return QStringLiteral("host=%1 port=5432 user=%2 dbname=%3").arg(m_dir.path(), user, database);
}

namespace {

PGconn* connect(const QString& database) {
    PGconn* c = PQconnectdb(("dbname=" + database).toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK)
        ADD_FAILURE() << PQerrorMessage(c);
    return c;
}

QList<QStringList> rows(PGconn* c, const QString& sql) {
    QList<QStringList> result;
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        ADD_FAILURE() << sql.toStdString() << ": " << PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int j = 0; j < PQnfields(r); ++j)
            row << QString::fromUtf8(PQgetvalue(r, i, j));
        result << row;
    }
    PQclear(r);
    return result;
}

} // namespace

QString Restore(const QString& dumpFile) {
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("t_%1_up%2").arg(getpid()).arg(serial++);
    const Ran ran =
        Shell(QStringLiteral("psql -X -q -d postgres -c 'CREATE DATABASE %1' && "
                             "pg_restore --exit-on-error -d %1 '%2'")
                  .arg(name, SourceDir() + QStringLiteral("/tests/admin/databases/") + dumpFile),
              QProcessEnvironment::systemEnvironment());
    if (ran.code != 0)
        ADD_FAILURE() << "restore of " << dumpFile.toStdString() << ": "
                      << ran.output.toStdString();
    return name;
}

void DropDatabaseAndGroups(const QString& name) {
    Shell(QStringLiteral("psql -X -q -d postgres -c 'DROP DATABASE IF EXISTS %1 WITH (FORCE)' "
                         "-c 'DROP ROLE IF EXISTS %1_users, %1_admins'")
              .arg(name),
          QProcessEnvironment::systemEnvironment());
}

Contents Read(const QString& database) {
    Contents contents;
    PGconn* c = connect(database);
    for (const QStringList& t :
         rows(c,
              QStringLiteral("SELECT format('%I.%I', n.nspname, c.relname) FROM pg_class c "
                             "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind = 'r' "
                             "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                             "AND n.nspname NOT LIKE 'pg\\_%'")))
        for (const QStringList& row :
             rows(c, QStringLiteral("SELECT md5(t::text) FROM %1 t").arg(t[0])))
            ++contents.rows[t[0]][row[0]];
    for (const QStringList& o :
         rows(c, QStringLiteral("SELECT oid::text, md5(lo_get(oid)) FROM pg_largeobject_metadata")))
        contents.objects.insert(o[0], o[1]);
    PQfinish(c);
    return contents;
}

QString Dump(const QString& database) {
    const Ran ran = Shell(QStringLiteral("pg_dump -d %1").arg(database),
                          QProcessEnvironment::systemEnvironment());
    if (ran.code != 0)
        ADD_FAILURE() << ran.output.toStdString();
    static const QRegularExpression restrict(QStringLiteral("^\\\\(un)?restrict .*$"),
                                             QRegularExpression::MultilineOption);
    return QString(ran.output).remove(restrict);
}

} // namespace admintest
