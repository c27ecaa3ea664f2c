// The program refuses a database of another version than it understands, in German and naming
// the administration command; the suite's template, set up by that command, passes.
#include "DatabaseVersion.h"
#include "TestDatabase.h"
#include "UDM1.h"
#include "Uloghelper.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {

class DatabaseVersion : public testsupport::DbTest {
protected:
    static QString Refusal(const QString& conninfo = {}) {
        TDM1 dm(nullptr, false);
        try {
            dm.Connect(conninfo);
        } catch (const EVoskException& e) {
            EXPECT_FALSE(dm.Configured()) << "a refused database stays closed";
            return e.Message();
        }
        return {};
    }
};

TEST_F(DatabaseVersion, OlderAndNewerDatabasesAreRefusedAndAnUnfinishedOneIsLogged) {
    ASSERT_FALSE(Dunmere::KnownMigrations().isEmpty());
    EXPECT_EQ(Refusal(), QString());
    const QString name = DatabaseName();
    const int top = Dunmere::KnownMigrations().last();
    const QString program = QStringLiteral("%1").arg(top, 4, 10, QLatin1Char('0'));

    TestDatabase::Exec(QStringLiteral("DELETE FROM korvex_migration WHERE nr = %1").arg(top));
    EXPECT_EQ(Refusal(),
              QStringLiteral("Die Datenbank „%1“ hat einen älteren Stand (%2) als dieses Programm "
                             "(%3). Der Verwalter aktualisiert sie mit „korvex-db upgrade“.")
                  .arg(name,
                       QStringLiteral("%1").arg(
                           Dunmere::KnownMigrations().value(Dunmere::KnownMigrations().size() - 2),
                           4, 10, QLatin1Char('0')),
                       program));
    TestDatabase::Exec(
        QStringLiteral("INSERT INTO korvex_migration (nr, name) VALUES (%1, 'x')").arg(top));

    TestDatabase::Exec(
        QStringLiteral("INSERT INTO korvex_migration (nr, name) VALUES (9999, 'x')"));
    EXPECT_TRUE(Refusal().startsWith(
        QStringLiteral("Die Datenbank „%1“ hat einen neueren Stand (9999) als dieses Programm (%2)")
            .arg(name, program)));
    TestDatabase::Exec(QStringLiteral("DELETE FROM korvex_migration WHERE nr = 9999"));

    // Without the record of migrations and the base's own table a database is not ours; made
    // before migrations existed, it has the base's generation table and no record.
    TestDatabase::Exec(QStringLiteral("ALTER TABLE korvex_migration RENAME TO korvex_migration_x"));
    EXPECT_EQ(Refusal(),
              QStringLiteral("Die Datenbank „%1“ ist nicht für KORVEX ERP eingerichtet. Der "
                             "Verwalter richtet sie mit „korvex-db init“ ein.")
                  .arg(name));
    TestDatabase::Exec(QStringLiteral("CREATE TABLE korvex_schema (generation bigint)"));
    EXPECT_TRUE(Refusal().contains(QStringLiteral("älteren Stand (0000")));
    TestDatabase::Exec(QStringLiteral("DROP TABLE korvex_schema"));
    TestDatabase::Exec(QStringLiteral("ALTER TABLE korvex_migration_x RENAME TO korvex_migration"));

    // Without the superuser's step the program works, keeping fewer statements prepared: it
    // starts and says what is missing in its log.
    TestDatabase::Exec(QStringLiteral("ALTER EVENT TRIGGER korvex_schema_changed DISABLE"));
    TLogSink::Clear();
    EXPECT_EQ(Refusal(), QString());
    EXPECT_TRUE(TLogSink::Contains(
        QStringLiteral("TDM1.Connect: Die Einrichtung der Datenbank „%1“ ist nicht abgeschlossen: "
                       "es fehlt der Schritt des Superusers („korvex-db superuser“).")
            .arg(name)));
    TestDatabase::Exec(QStringLiteral("ALTER EVENT TRIGGER korvex_schema_changed ENABLE"));
    EXPECT_EQ(Refusal(), QString());
}

// A login role made by hand, not by the administration command, is told what is missing in German
// rather than that it may not read the users' table; made a user, it starts.
TEST_F(DatabaseVersion, ARoleThatIsNoUserIsToldSo) {
    const QString role = QStringLiteral("t_%1_zoe").arg(QCoreApplication::applicationPid());
    TestDatabase::Exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    const QString conninfo = QStringLiteral("user=") + role;
    EXPECT_EQ(Refusal(conninfo),
              QStringLiteral("Die Datenbankrolle „%1“ ist kein Benutzer von KORVEX ERP in der "
                             "Datenbank „%2“. Der Verwalter richtet den Benutzer mit „korvex-db "
                             "adduser“ ein.")
                  .arg(role, DatabaseName()));
    TestDatabase::Exec(
        QStringLiteral("DO $$ BEGIN EXECUTE format('GRANT %I TO %1', (SELECT rolname FROM "
                       "korvex_roles WHERE kind = 'users_group')); END $$")
            .arg(role));
    EXPECT_EQ(Refusal(conninfo), QString());
    TestDatabase::Exec(QStringLiteral("DROP ROLE %1").arg(role));
}

} // namespace
