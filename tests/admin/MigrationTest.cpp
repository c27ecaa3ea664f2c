// The migration mechanism of the administration command, on a copy of the command and of db/ with
// migrations of the test's own after the real ones, over a clone of the suite's template.
#include "AdminSupport.h"

#include <TestDatabase.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace admintest;
using testsupport::TestDatabase;

namespace {

class Migrations : public testsupport::DbTest {
protected:
    void SetUp() override {
        ASSERT_EQ(
            Shell(QStringLiteral("mkdir -p '%1/scripts' && cp scripts/korvex-db '%1/scripts/' && "
                                 "cp -r db '%1/'")
                      .arg(m_tree.path()),
                  QProcessEnvironment::systemEnvironment())
                .code,
            0);
    }
    void Add(const QString& file, const QByteArray& sql) {
        QFile f(m_tree.filePath(QStringLiteral("db/migrations/") + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sql);
    }
    Ran Upgrade() {
        return KorvexDb(QStringLiteral("upgrade dbname=") + DatabaseName(),
                        m_tree.filePath(QStringLiteral("scripts/korvex-db")));
    }
    static QString Scalar(const QString& sql) { return TestDatabase::Scalar(sql); }
    QTemporaryDir m_tree;
};

TEST_F(Migrations, EachNewFileRunsOnceInNumberOrderWithItsRecord) {
    // Written out of order: the later one needs what the earlier makes.
    Add(QStringLiteral("9991_fill.sql"), "INSERT INTO probe (step) VALUES ('zweite');\n");
    Add(QStringLiteral("9990_make.sql"),
        "CREATE TABLE probe (n serial, step text);\nINSERT INTO probe (step) VALUES ('erste');\n");
    const Ran first = Upgrade();
    ASSERT_EQ(first.code, 0) << first.output.toStdString();
    EXPECT_TRUE(first.output.contains(QStringLiteral("Migration 9990_make angewandt\n  Migration "
                                                     "9991_fill angewandt")))
        << first.output.toStdString();
    EXPECT_TRUE(first.output.contains(QStringLiteral("Stand 9991")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT string_agg(step, ',' ORDER BY n) FROM probe")),
              QStringLiteral("erste,zweite"));
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT string_agg(name, ',' ORDER BY nr) FROM korvex_migration "
                              "WHERE nr > 9000")),
        QStringLiteral("9990_make,9991_fill"));
    // The users' group may write what a migration made.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT has_table_privilege(rolname, 'probe', 'INSERT') FROM "
                                    "korvex_roles WHERE kind = 'users_group'")),
              QStringLiteral("t"));
    const QString generation =
        Scalar(QStringLiteral("SELECT last_value FROM korvex_schema_generation"));

    const Ran again = Upgrade();
    ASSERT_EQ(again.code, 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QStringLiteral("keine neue Migration")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM probe")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT last_value FROM korvex_schema_generation")),
              generation);
}

TEST_F(Migrations, AFailingFileLeavesNothingOfItselfAndStopsTheRest) {
    Add(QStringLiteral("9990_good.sql"), "CREATE TABLE good (a int);\n");
    Add(QStringLiteral("9991_bad.sql"), "CREATE TABLE half (a int);\nSELECT 1/0;\n");
    Add(QStringLiteral("9992_later.sql"), "CREATE TABLE later (a int);\n");
    const Ran ran = Upgrade();
    EXPECT_NE(ran.code, 0);
    EXPECT_TRUE(ran.output.contains(QStringLiteral("Migration 9990_good angewandt")));
    EXPECT_TRUE(ran.output.contains(QStringLiteral("db/migrations/9991_bad.sql:2:")))
        << ran.output.toStdString();
    EXPECT_TRUE(ran.output.contains(
        QStringLiteral("abgebrochen: Migration 9991_bad (nichts davon gespeichert)")));
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT concat_ws(',', to_regclass('good'), to_regclass('half'), "
                              "to_regclass('later'))")),
        QStringLiteral("good"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT max(nr) FROM korvex_migration")),
              QStringLiteral("9990"));
}

TEST_F(Migrations, RefusedBeforeAnythingRuns) {
    // A file that ends its transaction itself would leave its record to a transaction of its own.
    Add(QStringLiteral("9990_own_transaction.sql"),
        "BEGIN;\nCREATE TABLE probe (a int);\nCOMMIT;\n");
    Ran ran = Upgrade();
    EXPECT_NE(ran.code, 0);
    EXPECT_TRUE(ran.output.contains(QStringLiteral("9990_own_transaction.sql steuert selbst "
                                                   "Transaktionen")))
        << ran.output.toStdString();
    QFile::remove(m_tree.filePath(QStringLiteral("db/migrations/9990_own_transaction.sql")));

    // A database a newer program upgraded.
    TestDatabase::Exec(
        QStringLiteral("INSERT INTO korvex_migration (nr, name) VALUES (9999, '9999_x')"));
    Add(QStringLiteral("9990_make.sql"), "CREATE TABLE probe (a int);\n");
    ran = Upgrade();
    EXPECT_NE(ran.code, 0);
    EXPECT_TRUE(
        ran.output.contains(QStringLiteral("Migrationen, die dieser Stand von db/migrations "
                                           "nicht kennt (9999)")))
        << ran.output.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT to_regclass('probe')")), QString());
    TestDatabase::Exec(QStringLiteral("DELETE FROM korvex_migration WHERE nr = 9999"));

    // init wants an empty database in UTF8.
    const QString other = DatabaseName() + QStringLiteral("_other");
    const QString latin = DatabaseName() + QStringLiteral("_latin1");
    ASSERT_EQ(
        Shell(QStringLiteral("psql -X -q -d postgres -c 'CREATE DATABASE %1' -c \"CREATE "
                             "DATABASE %2 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' "
                             "TEMPLATE template0\" && psql -X -q -d %1 -c 'CREATE TABLE fremd "
                             "(a int)'")
                  .arg(other, latin),
              QProcessEnvironment::systemEnvironment())
            .code,
        0);
    const Ran notEmpty = KorvexDb(QStringLiteral("init dbname=") + other);
    const Ran notUtf8 = KorvexDb(QStringLiteral("init dbname=") + latin);
    TestDatabase::Drop(other);
    TestDatabase::Drop(latin);
    EXPECT_NE(notEmpty.code, 0);
    EXPECT_TRUE(notEmpty.output.contains(QStringLiteral("die Datenbank ist nicht leer")))
        << notEmpty.output.toStdString();
    EXPECT_NE(notUtf8.code, 0);
    EXPECT_TRUE(notUtf8.output.contains(QStringLiteral("die Datenbank hat die Kodierung LATIN1")))
        << notUtf8.output.toStdString();
}

// A database's name is only ever a name to the command, whatever it holds (blanks, quotes, a
// statement after a semicolon, "|", umlauts up to a name's 63 bytes): the database is set up,
// upgraded and given a user, and its two group roles are named after it within 63 bytes.
TEST(AdminCommand, ADatabasesNameIsNeverRunAndItsGroupsFit) {
    QString name = QStringLiteral("Lager|Süd'); CREATE TABLE injected (); --");
    while (name.toUtf8().size() < 62)
        name += QStringLiteral("Ä");
    if (name.toUtf8().size() < 63)
        name += u'x';
    QString stem = name;
    while (stem.toUtf8().size() > 56)
        stem.chop(1);
    const QString user = QStringLiteral("t_%1_gast").arg(getpid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KX_NAME"), name);
    env.insert(QStringLiteral("KX_USERS"), stem + QStringLiteral("_users"));
    env.insert(QStringLiteral("KX_ADMINS"), stem + QStringLiteral("_admins"));
    ASSERT_EQ(Shell(QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -d postgres -v n=\"$KX_NAME\" "
                                   "<<<'CREATE DATABASE :\"n\"'"),
                    env)
                  .code,
              0);
    const Ran ran = Shell(QStringLiteral("export PGDATABASE=\"$KX_NAME\" && scripts/korvex-db "
                                         "init '' && scripts/korvex-db upgrade '' && "
                                         "scripts/korvex-db adduser '' %1")
                              .arg(user),
                          env);
    const Ran found = Shell(
        QStringLiteral("PGDATABASE=\"$KX_NAME\" psql -X -A -t -c \"SELECT to_regclass('injected') "
                       "IS NULL\" -c \"SELECT rolname FROM korvex_roles k JOIN pg_roles r USING "
                       "(rolname) ORDER BY kind\""),
        env);
    Shell(QStringLiteral("psql -X -q -d postgres -v n=\"$KX_NAME\" -v u=\"$KX_USERS\" "
                         "-v a=\"$KX_ADMINS\" <<<'DROP DATABASE :\"n\" WITH (FORCE); "
                         "DROP ROLE IF EXISTS :\"a\", :\"u\", %1'")
              .arg(user),
          env);
    EXPECT_EQ(ran.code, 0) << ran.output.toStdString();
    EXPECT_TRUE(ran.output.contains(QStringLiteral("Datenbank %1 aktualisiert").arg(name)))
        << ran.output.toStdString();
    EXPECT_EQ(found.output, QStringLiteral("t\n%1_admins\n%2\n%1_users\n").arg(stem, user));
}

} // namespace
