#include "QueryChecks.h"
#include <TestDatabase.h>
#include <VoskQuery2.h>
#include <VoskStatementCache.h>
#include <VoskTransaction.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>

using Dunmere::StatementCache;
using testsupport::DbTest;
using testsupport::TestDatabase;

namespace {

class StatementCacheTest : public DbTest {
protected:
    void SetUp() override {
        m_db.Connect();
        m_db.Exec(QStringLiteral("CREATE TEMP TABLE sc (a integer, t text)"));
        m_db.Exec(QStringLiteral("INSERT INTO sc VALUES (1, 'eins'), (2, 'zwei')"));
    }

    // The statements this connection's server process holds prepared for us.
    int keptOnServer(const QByteArray& sql = {}) { return keptOn(m_db, sql); }
    static int keptOn(TVoskDatabase& db, const QByteArray& sql) {
        PGresult* r = PQexecParams(
            db.Handle(),
            "SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'korvex\\_auto\\_%' "
            "AND ($1 = '' OR statement = $1)",
            1, nullptr, std::array<const char*, 1>{sql.constData()}.data(), nullptr, nullptr, 0);
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    }

    QString pid() {
        TVoskQuery2 q(&m_db, QStringLiteral("SELECT pg_backend_pid()"));
        q.Open();
        return q.Fields(0).AsString();
    }

    TVoskDatabase m_db;
};

// A connection of another user, for DDL that stays open while this one works.
class OtherConnection final {
public:
    OtherConnection() : m_conn(PQconnectdb("")) {}
    ~OtherConnection() { PQfinish(m_conn); }
    void Exec(const char* sql) {
        PGresult* r = PQexec(m_conn, sql);
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << PQresultErrorMessage(r);
        PQclear(r);
    }
    // Sends a statement without waiting for it; Finish gives its SQLSTATE, empty when it went.
    void Send(const char* sql) { EXPECT_EQ(PQsendQuery(m_conn, sql), 1) << sql; }
    std::string Finish() {
        std::string state;
        while (PGresult* r = PQgetResult(m_conn)) {
            if (PQresultStatus(r) == PGRES_FATAL_ERROR)
                state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            PQclear(r);
        }
        return state;
    }
    std::string State(const char* sql) {
        Send(sql);
        return Finish();
    }

private:
    PGconn* m_conn;
};

} // namespace

TEST(StatementCacheKinds, OnlyPlannableStatementsAreKept) {
    for (const char* sql :
         {"SELECT 1", "select 1", "  \n\tSelect 1", "(SELECT 1) UNION (SELECT 2)",
          "-- Kommentar\nWITH x AS (SELECT 1) SELECT * FROM x", "/* a /* b */ c */ INSERT INTO t",
          "update t set a = 1", "DELETE FROM t", "VALUES (1)", "TABLE t", "MERGE INTO t"})
        EXPECT_TRUE(StatementCache::Keepable(sql)) << sql;
    for (const char* sql :
         {"", "  ", "BEGIN", "COMMIT", "SET search_path = x", "SHOW DateStyle", "VACUUM t",
          "DISCARD ALL", "DEALLOCATE ALL", "EXPLAIN SELECT 1", "CREATE TABLE t (a int)", "LISTEN x",
          "selectx 1", "/* SELECT */ CALL p()", "/* nie geschlossen SELECT 1", "-- SELECT 1"})
        EXPECT_FALSE(StatementCache::Keepable(sql)) << sql;
}

// A text is prepared on its second run, in that run's round trip, and answers alike from then
// on; a text run once, other parameter types and statements that are not planned stay unnamed.
TEST_F(StatementCacheTest, RepeatedTextIsPreparedWithoutAnExtraRoundTrip) {
    TVoskQuery2 q(&m_db, QStringLiteral("SELECT a, t FROM sc WHERE a = :a ORDER BY a"));
    const QByteArray sent = q.SentSQL();
    q.Bind(QStringLiteral("a"), 1);
    const qint64 before = m_db.RoundTrips();
    EXPECT_EQ(rowsText(q), QStringLiteral("1:eins"));
    EXPECT_EQ(keptOnServer(sent), 0);
    q.Bind(QStringLiteral("a"), 2);
    EXPECT_EQ(rowsText(q), QStringLiteral("2:zwei"));
    EXPECT_EQ(keptOnServer(sent), 1);
    for (int i = 0; i < 8; ++i) {
        q.Bind(QStringLiteral("a"), 1 + i % 2);
        EXPECT_EQ(rowsText(q), i % 2 ? QStringLiteral("2:zwei") : QStringLiteral("1:eins"));
    }
    EXPECT_EQ(m_db.RoundTrips() - before, 10);
    EXPECT_EQ(keptOnServer(sent), 1);
    EXPECT_EQ(q.FieldNames(), (QStringList{QStringLiteral("a"), QStringLiteral("t")}));

    // The same text with a text value and with null is a statement of its own types.
    q.Bind(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(rowsText(q), QStringLiteral("2:zwei"));
    EXPECT_EQ(rowsText(q), QStringLiteral("2:zwei"));
    q.Bind(QStringLiteral("a"), QVariant());
    EXPECT_EQ(rowsText(q), QString());
    EXPECT_EQ(keptOnServer(sent), 2);

    // A query object of its own with the same text shares the kept statement.
    TVoskQuery2 other(&m_db, QStringLiteral("SELECT a, t FROM sc WHERE a = :a ORDER BY a"));
    other.Bind(QStringLiteral("a"), 2);
    EXPECT_EQ(rowsText(other), QStringLiteral("2:zwei"));
    EXPECT_EQ(keptOnServer(sent), 2);

    TVoskQuery2 show(&m_db, QStringLiteral("SHOW DateStyle"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rowsText(show), QStringLiteral("ISO, YMD"));
    EXPECT_EQ(keptOnServer("SHOW DateStyle"), 0);

    // Writes are kept too and report their rows.
    TVoskQuery2 ins(&m_db, QStringLiteral("INSERT INTO sc VALUES (:a, 'neu')"));
    for (int i = 10; i < 13; ++i)
        EXPECT_EQ(ins.Bind(QStringLiteral("a"), i).ExecSQL(), 1);
    EXPECT_EQ(keptOnServer(ins.SentSQL()), 1);
    EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT 1")), QStringLiteral("1"));
}

// A kept statement whose table changed its columns, or that the session discarded, answers as
// the text does now, and costs one round trip more once.
TEST_F(StatementCacheTest, StaleOrDiscardedStatementIsPreparedAnew) {
    TVoskQuery2 q(&m_db, QStringLiteral("SELECT * FROM sc WHERE a = :a"));
    q.Bind(QStringLiteral("a"), 1);
    EXPECT_EQ(rowsText(q), QStringLiteral("1:eins"));
    EXPECT_EQ(rowsText(q), QStringLiteral("1:eins"));
    ASSERT_EQ(keptOnServer(q.SentSQL()), 1);

    m_db.Exec(QStringLiteral("ALTER TABLE sc ADD COLUMN b integer DEFAULT 7"));
    qint64 before = m_db.RoundTrips();
    EXPECT_EQ(rowsText(q), QStringLiteral("1:eins:7"));
    EXPECT_EQ(m_db.RoundTrips() - before, 2);
    EXPECT_EQ(keptOnServer(q.SentSQL()), 1);
    before = m_db.RoundTrips();
    EXPECT_EQ(rowsText(q), QStringLiteral("1:eins:7"));
    EXPECT_EQ(m_db.RoundTrips() - before, 1);
    // The stale one was removed on the server along with the new prepare's round trip.
    EXPECT_EQ(keptOnServer(), 1);

    m_db.Exec(QStringLiteral("DEALLOCATE ALL"));
    EXPECT_EQ(rowsText(q), QStringLiteral("1:eins:7"));
    EXPECT_EQ(keptOnServer(q.SentSQL()), 1);
}

// Inside a transaction nothing new is prepared and kept statements are not used, so a table
// changed in it fails nothing, and the transaction commits.
TEST_F(StatementCacheTest, TransactionsSendTheTextUnnamed) {
    TVoskQuery2 q(&m_db, QStringLiteral("SELECT * FROM sc WHERE a = :a"));
    q.Bind(QStringLiteral("a"), 2);
    EXPECT_EQ(rowsText(q), QStringLiteral("2:zwei"));
    EXPECT_EQ(rowsText(q), QStringLiteral("2:zwei"));
    TVoskQuery2 fresh(&m_db, QStringLiteral("SELECT t FROM sc WHERE a = :a"));
    fresh.Bind(QStringLiteral("a"), 1);
    {
        TVoskTransaction tx(m_db);
        m_db.Exec(QStringLiteral("ALTER TABLE sc ADD COLUMN c text DEFAULT 'x'"));
        EXPECT_EQ(rowsText(q), QStringLiteral("2:zwei:x"));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rowsText(fresh), QStringLiteral("eins"));
        tx.Commit();
    }
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(keptOnServer(fresh.SentSQL()), 0);
    EXPECT_EQ(rowsText(q), QStringLiteral("2:zwei:x"));
    // Runs inside a transaction do not count: the text is prepared on its second run after it.
    EXPECT_EQ(rowsText(fresh), QStringLiteral("eins"));
    EXPECT_EQ(keptOnServer(fresh.SentSQL()), 0);
    EXPECT_EQ(rowsText(fresh), QStringLiteral("eins"));
    EXPECT_EQ(keptOnServer(fresh.SentSQL()), 1);
}

// The server refusing the text at its second run gives the error an unnamed run gives, keeps
// nothing, and the text works once it can; a run-time error leaves the statement kept.
TEST_F(StatementCacheTest, ErrorsAreTheTextsOwn) {
    m_db.Exec(QStringLiteral("CREATE TEMP TABLE vergeht (a integer PRIMARY KEY)"));
    TVoskQuery2 q(&m_db, QStringLiteral("SELECT a FROM vergeht WHERE a = :a"));
    q.Bind(QStringLiteral("a"), 1);
    EXPECT_EQ(rowsText(q), QString());
    m_db.Exec(QStringLiteral("DROP TABLE vergeht"));
    const auto e = catchDbError([&] { q.Open(); });
    EXPECT_EQ(e.SqlState(), QStringLiteral("42P01"));
    EXPECT_GT(e.Position(), 0);
    EXPECT_EQ(keptOnServer(), 0);
    m_db.Exec(QStringLiteral("CREATE TEMP TABLE vergeht (a integer PRIMARY KEY)"));
    m_db.Exec(QStringLiteral("INSERT INTO vergeht VALUES (1)"));
    EXPECT_EQ(rowsText(q), QStringLiteral("1"));
    EXPECT_EQ(rowsText(q), QStringLiteral("1"));
    EXPECT_EQ(keptOnServer(q.SentSQL()), 1);

    TVoskQuery2 ins(&m_db, QStringLiteral("INSERT INTO vergeht VALUES (:a)"));
    EXPECT_EQ(ins.Bind(QStringLiteral("a"), 2).ExecSQL(), 1);
    EXPECT_EQ(ins.Bind(QStringLiteral("a"), 3).ExecSQL(), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(catchDbError([&] { ins.Bind(QStringLiteral("a"), 3).ExecSQL(); }).SqlState(),
                  QStringLiteral("23505"));
    EXPECT_EQ(ins.Bind(QStringLiteral("a"), 4).ExecSQL(), 1);
    EXPECT_EQ(keptOnServer(ins.SentSQL()), 1);
    EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT 1")), QStringLiteral("1"));
}

// A server process ended under a kept statement, or while one is being prepared, costs the
// statement nothing outside a transaction: the connection comes back and answers.
TEST_F(StatementCacheTest, LostConnectionWhileKeptOrPreparing) {
    TVoskQuery2 kept(&m_db, QStringLiteral("SELECT 40 + :x"));
    kept.Bind(QStringLiteral("x"), 2);
    EXPECT_EQ(rowsText(kept), QStringLiteral("42"));
    EXPECT_EQ(rowsText(kept), QStringLiteral("42"));
    ASSERT_EQ(keptOnServer(kept.SentSQL()), 1);
    const QString first = pid();
    TestDatabase::Exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(first));
    EXPECT_EQ(rowsText(kept), QStringLiteral("42"));
    EXPECT_NE(pid(), first);

    TVoskQuery2 once(&m_db, QStringLiteral("SELECT 'a' || :s"));
    once.Bind(QStringLiteral("s"), QStringLiteral("b"));
    EXPECT_EQ(rowsText(once), QStringLiteral("ab"));

    // Ended just before the second run, which would prepare: it is answered all the same.
    const QString second = pid();
    TestDatabase::Exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(second));
    EXPECT_EQ(rowsText(once), QStringLiteral("ab"));
    EXPECT_NE(pid(), second);
    EXPECT_EQ(PQpipelineStatus(m_db.Handle()), PQ_PIPELINE_OFF);

    // The new server process gets its own kept statements.
    EXPECT_EQ(keptOnServer(kept.SentSQL()), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rowsText(kept), QStringLiteral("42"));
        EXPECT_EQ(rowsText(once), QStringLiteral("ab"));
    }
    EXPECT_EQ(keptOnServer(kept.SentSQL()), 1);
    EXPECT_EQ(keptOnServer(once.SentSQL()), 1);
}

// Many texts run again: the server holds at most the capacity, the least recently used going,
// and every text still answers.
TEST_F(StatementCacheTest, KeptStatementsAreBounded) {
    const int n = StatementCache::kCapacity + 20;
    const auto text = [](int i) { return QStringLiteral("SELECT %1 + :x").arg(i); };
    TVoskQuery2 hot(&m_db, QStringLiteral("SELECT t FROM sc WHERE a = :a"));
    hot.Bind(QStringLiteral("a"), 2);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < n; ++i) {
            TVoskQuery2 q(&m_db, text(i));
            q.Bind(QStringLiteral("x"), 1);
            q.Open();
            ASSERT_EQ(q.Fields(0).AsInteger(), i + 1);
            if (i % 16 == 0) {
                EXPECT_EQ(rowsText(hot), QStringLiteral("zwei"));
            }
        }
        EXPECT_LE(keptOnServer(), StatementCache::kCapacity + 1);
    }
    EXPECT_EQ(m_db.Statements().KeptCount(), StatementCache::kCapacity);
    EXPECT_EQ(keptOnServer(hot.SentSQL()), 1);
    TVoskQuery2 early(&m_db, text(0));
    EXPECT_EQ(keptOnServer(early.SentSQL()), 0);
    early.Bind(QStringLiteral("x"), 5);
    EXPECT_EQ(rowsText(early), QStringLiteral("5"));
    EXPECT_EQ(keptOnServer(early.SentSQL()), 1);
}

// Long texts are not kept, and the kept texts together stay within their bytes: what the server
// holds for them grows with their texts.
TEST_F(StatementCacheTest, KeptTextsAreBoundedInBytes) {
    QString list;
    for (int i = 1; list.size() <= StatementCache::kMaxTextBytes; ++i)
        list += QString::number(i) + u',';
    TVoskQuery2 longText(&m_db,
                         QStringLiteral("SELECT count(*) FROM sc WHERE a IN (%1 0)").arg(list));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rowsText(longText), QStringLiteral("2"));
    EXPECT_EQ(keptOnServer(), 0);

    const QString padding(StatementCache::kMaxTextBytes - 100, u' ');
    const int n = int(StatementCache::kKeptBytes / StatementCache::kMaxTextBytes) * 2;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < n; ++i) {
            TVoskQuery2 q(&m_db, QStringLiteral("SELECT %1 + :x%2").arg(i).arg(padding));
            q.Bind(QStringLiteral("x"), 1);
            ASSERT_EQ(rowsText(q), QString::number(i + 1));
            EXPECT_LE(m_db.Statements().KeptBytes(), StatementCache::kKeptBytes);
        }
    EXPECT_GE(m_db.Statements().KeptCount(), n / 2 - 1);
    EXPECT_LE(keptOnServer(), m_db.Statements().KeptCount() + 1);
}

// A column retyped by another user right before the run: statements kept with parameter types
// the server took from the column answer as the text sent anew does, and a write is stored once,
// as sent. A statement kept with the layer's own types on the same table answers on.
TEST_F(StatementCacheTest, KeptStatementsFollowARetypedColumn) {
    TestDatabase::Exec(QStringLiteral("CREATE TABLE sc_plz (id serial PRIMARY KEY, plz integer)"));
    TVoskQuery2 ins(&m_db, QStringLiteral("INSERT INTO sc_plz (plz) VALUES (:plz)"));
    TVoskQuery2 sel(&m_db, QStringLiteral("SELECT count(*) FROM sc_plz WHERE plz = :c"));
    TVoskQuery2 typed(&m_db, QStringLiteral("SELECT count(*) FROM sc_plz WHERE id >= :id"));
    for (const char* plz : {"1000", "2000"}) {
        EXPECT_EQ(ins.Bind(QStringLiteral("plz"), QString::fromLatin1(plz)).ExecSQL(), 1);
        EXPECT_EQ(rowsText(sel.Bind(QStringLiteral("c"), QStringLiteral("1000"))),
                  QStringLiteral("1"));
        EXPECT_EQ(rowsText(typed.Bind(QStringLiteral("id"), 1)).toInt(), 1 + (plz[0] == '2'));
    }
    ASSERT_EQ(keptOnServer(ins.SentSQL()), 1);
    ASSERT_EQ(keptOnServer(sel.SentSQL()), 1);

    TestDatabase::Exec(QStringLiteral("ALTER TABLE sc_plz ALTER COLUMN plz TYPE text"));
    for (int round = 0; round < 2; ++round) {
        const QString suffix = round ? QStringLiteral("5") : QString();
        EXPECT_EQ(ins.Bind(QStringLiteral("plz"), QStringLiteral("01234") + suffix).ExecSQL(), 1);
        EXPECT_EQ(ins.Bind(QStringLiteral("plz"), QStringLiteral("D-01234") + suffix).ExecSQL(), 1);
        EXPECT_EQ(rowsText(sel.Bind(QStringLiteral("c"), QStringLiteral("D-01234") + suffix)),
                  QStringLiteral("1"));
        EXPECT_EQ(rowsText(sel.Bind(QStringLiteral("c"), QStringLiteral("01234") + suffix)),
                  QStringLiteral("1"));
    }
    EXPECT_EQ(rowsText(typed.Bind(QStringLiteral("id"), 1)), QStringLiteral("6"));
    EXPECT_EQ(
        TestDatabase::Scalar(QStringLiteral("SELECT string_agg(plz, ',' ORDER BY id) FROM sc_plz")),
        QStringLiteral("1000,2000,01234,D-01234,012345,D-012345"));
    EXPECT_EQ(keptOnServer(ins.SentSQL()), 1);

    // Statements removed on the server, the schema's check among them, are prepared again.
    m_db.Exec(QStringLiteral("DEALLOCATE ALL"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rowsText(sel.Bind(QStringLiteral("c"), QStringLiteral("01234"))),
                  QStringLiteral("1"));
    EXPECT_EQ(keptOnServer(sel.SentSQL()), 1);
    TestDatabase::Exec(QStringLiteral("DROP TABLE sc_plz"));
}

// A database without the schema's generation: statements whose parameter types the server would
// choose are sent unnamed each time; the others are kept as before.
TEST_F(StatementCacheTest, WithoutTheSchemasGenerationUntypedTextsGoUnnamed) {
    TestDatabase::Exec(
        QStringLiteral("ALTER SEQUENCE korvex_schema_generation RENAME TO korvex_schema_weg"));
    TVoskQuery2 untyped(&m_db, QStringLiteral("SELECT a FROM sc WHERE t = :t"));
    TVoskQuery2 typed(&m_db, QStringLiteral("SELECT t FROM sc WHERE a = :a"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rowsText(untyped.Bind(QStringLiteral("t"), QStringLiteral("zwei"))),
                  QStringLiteral("2"));
        EXPECT_EQ(rowsText(typed.Bind(QStringLiteral("a"), 1)), QStringLiteral("eins"));
    }
    EXPECT_EQ(keptOnServer(untyped.SentSQL()), 0);
    EXPECT_EQ(keptOnServer(typed.SentSQL()), 1);
    const qint64 before = m_db.RoundTrips();
    EXPECT_EQ(rowsText(untyped), QStringLiteral("2"));
    EXPECT_EQ(m_db.RoundTrips() - before, 1);
    TestDatabase::Exec(
        QStringLiteral("ALTER SEQUENCE korvex_schema_weg RENAME TO korvex_schema_generation"));
}

// The retype is under way in another user's open transaction when the kept write is sent: the
// write waits for it and is stored as the new column takes it.
TEST_F(StatementCacheTest, KeptWriteWaitingForARetypeStoresWhatWasSent) {
    TestDatabase::Exec(QStringLiteral("CREATE TABLE sc_wait (plz integer)"));
    TVoskQuery2 ins(&m_db, QStringLiteral("INSERT INTO sc_wait (plz) VALUES (:plz)"));
    for (int i = 0; i < 2; ++i)
        ins.Bind(QStringLiteral("plz"), QStringLiteral("7")).ExecSQL();
    ASSERT_EQ(keptOnServer(ins.SentSQL()), 1);
    OtherConnection other;
    other.Exec("BEGIN");
    other.Exec("ALTER TABLE sc_wait ALTER COLUMN plz TYPE text");
    auto write = std::async(std::launch::async, [&] {
        return ins.Bind(QStringLiteral("plz"), QStringLiteral("007")).ExecSQL();
    });
    // The write waits for the retype's lock.
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    other.Exec("COMMIT");
    EXPECT_EQ(write.get(), 1);
    EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT string_agg(plz, ',') FROM sc_wait")),
              QStringLiteral("7,7,007"));
    TestDatabase::Exec(QStringLiteral("DROP TABLE sc_wait"));
}

// Statements the layer prepares on the caller's word take no parameter type from a first
// preparation either, inside a transaction too; one that a changed table made fail its
// transaction is forgotten with it, so that the next transaction succeeds.
TEST_F(StatementCacheTest, PreparedOnRequestFollowsTheSchemaInsideTransactions) {
    TestDatabase::Exec(QStringLiteral("CREATE TABLE sc_tx (a integer, plz integer)"));
    TVoskQuery2 ins(&m_db, QStringLiteral("INSERT INTO sc_tx (a, plz) VALUES (:a, :plz)"));
    ins.SetPrepared(true);
    TVoskQuery2 sel(&m_db, QStringLiteral("SELECT CAST(plz AS text) FROM sc_tx WHERE plz = :plz"));
    sel.SetPrepared(true);
    TVoskQuery2 star(&m_db, QStringLiteral("SELECT * FROM sc_tx WHERE a = :a ORDER BY plz"));
    star.SetPrepared(true);
    const auto inTransaction = [&](const QString& plz) {
        TVoskTransaction tx(m_db);
        ins.Bind(QStringLiteral("a"), 1).Bind(QStringLiteral("plz"), plz).ExecSQL();
        const QString rows = rowsText(sel.Bind(QStringLiteral("plz"), plz)) + u'/' +
                             rowsText(star.Bind(QStringLiteral("a"), 1));
        tx.Commit();
        return rows;
    };
    EXPECT_EQ(inTransaction(QStringLiteral("1000")), QStringLiteral("1000/1:1000"));
    TestDatabase::Exec(QStringLiteral("DELETE FROM sc_tx"));
    TestDatabase::Exec(QStringLiteral("ALTER TABLE sc_tx ALTER COLUMN plz TYPE text"));
    // The whole row's type changed under the statement: its transaction fails, once.
    EXPECT_EQ(catchDbError([&] { inTransaction(QStringLiteral("1")); }).SqlState(),
              QStringLiteral("0A000"));
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(inTransaction(QStringLiteral("01234")), QStringLiteral("01234/1:01234"));
    EXPECT_EQ(inTransaction(QStringLiteral("D-1")), QStringLiteral("D-1/1:01234,1:D-1"));
    TestDatabase::Exec(QStringLiteral("DROP TABLE sc_tx"));
}

// DDL that nobody counts: the event trigger dropped while statements are kept, or disabled before
// a connection keeps any. Texts whose parameter types the server would choose go unnamed, and a
// retyped column stores what was sent. A role without superuser rights sees the trigger too.
TEST_F(StatementCacheTest, WithoutTheEventTriggerUntypedTextsGoUnnamed) {
    struct Restore {
        ~Restore() {
            TestDatabase::Exec(QStringLiteral(
                "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_event_trigger "
                "WHERE evtname = 'korvex_schema_changed') THEN CREATE EVENT TRIGGER "
                "korvex_schema_changed ON ddl_command_end EXECUTE FUNCTION "
                "korvex_schema_changed(); END IF; END $$;"
                "ALTER EVENT TRIGGER korvex_schema_changed ENABLE;"
                "DROP TABLE IF EXISTS sc_ohne; DROP ROLE IF EXISTS korvex_sc_plain"));
        }
    } restore;
    TestDatabase::Exec(QStringLiteral("CREATE TABLE sc_ohne (id serial PRIMARY KEY, plz integer)"));
    TVoskQuery2 ins(&m_db, QStringLiteral("INSERT INTO sc_ohne (plz) VALUES (:plz)"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ins.Bind(QStringLiteral("plz"), QStringLiteral("1000")).ExecSQL(), 1);
    ASSERT_EQ(keptOnServer(ins.SentSQL()), 1);

    TestDatabase::Exec(QStringLiteral("DROP EVENT TRIGGER korvex_schema_changed"));
    TestDatabase::Exec(QStringLiteral("ALTER TABLE sc_ohne ALTER COLUMN plz TYPE text"));
    for (const char* plz : {"01234", "D-01234", "00815"})
        EXPECT_EQ(ins.Bind(QStringLiteral("plz"), QString::fromLatin1(plz)).ExecSQL(), 1);
    EXPECT_EQ(TestDatabase::Scalar(
                  QStringLiteral("SELECT string_agg(plz, ',' ORDER BY id) FROM sc_ohne")),
              QStringLiteral("1000,1000,01234,D-01234,00815"));
    EXPECT_EQ(m_db.Statements().KeptCount(), 0);

    TestDatabase::Exec(
        QStringLiteral("CREATE EVENT TRIGGER korvex_schema_changed ON ddl_command_end "
                       "EXECUTE FUNCTION korvex_schema_changed();"
                       "DO $$ BEGIN CREATE ROLE korvex_sc_plain LOGIN; "
                       "EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
                       "GRANT SELECT ON sc_ohne TO korvex_sc_plain"));
    for (const bool enabled : {false, true}) {
        TestDatabase::Exec(
            QStringLiteral("ALTER EVENT TRIGGER korvex_schema_changed %1")
                .arg(enabled ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")));
        TVoskDatabase plain;
        plain.Connect(QStringLiteral("user=korvex_sc_plain"));
        TVoskQuery2 sel(&plain, QStringLiteral("SELECT count(*) FROM sc_ohne WHERE plz = :plz"));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rowsText(sel.Bind(QStringLiteral("plz"), QStringLiteral("01234"))),
                      QStringLiteral("1"));
        EXPECT_EQ(keptOn(plain, sel.SentSQL()), enabled ? 1 : 0) << enabled;
    }
}

// DDL on temporary tables moves no generation that another session sees, so its kept statements
// cost no second round trip; the session's own statements still follow its temporary tables,
// also ones dropped by DISCARD (which no trigger sees) and made anew.
TEST_F(StatementCacheTest, TemporaryTablesConcernTheirOwnSessionOnly) {
    m_db.Exec(QStringLiteral("CREATE TEMP TABLE sc_temp (plz integer)"));
    TVoskQuery2 ins(&m_db, QStringLiteral("INSERT INTO sc_temp VALUES (:plz)"));
    for (int i = 0; i < 2; ++i)
        ins.Bind(QStringLiteral("plz"), QStringLiteral("1000")).ExecSQL();
    ASSERT_EQ(keptOnServer(ins.SentSQL()), 1);
    {
        OtherConnection other;
        other.Exec("CREATE TEMP TABLE sc_fremd (a integer)");
        other.Exec("ALTER TABLE sc_fremd ADD COLUMN b text");
    }
    const qint64 before = m_db.RoundTrips();
    ins.Bind(QStringLiteral("plz"), QStringLiteral("2000")).ExecSQL();
    EXPECT_EQ(m_db.RoundTrips() - before, 1);

    m_db.Exec(QStringLiteral("ALTER TABLE sc_temp ALTER COLUMN plz TYPE text"));
    ins.Bind(QStringLiteral("plz"), QStringLiteral("01234")).ExecSQL();
    TVoskQuery2 all(&m_db, QStringLiteral("SELECT string_agg(plz::text, ',') FROM sc_temp"));
    EXPECT_EQ(rowsText(all), QStringLiteral("1000,1000,2000,01234"));
    m_db.Exec(QStringLiteral("DISCARD TEMP"));
    m_db.Exec(QStringLiteral("CREATE TEMP TABLE sc_temp (plz text)"));
    ins.Bind(QStringLiteral("plz"), QStringLiteral("00815")).ExecSQL();
    EXPECT_EQ(rowsText(all), QStringLiteral("00815"));
}

// Another session's counted change, open while a statement is prepared here against the
// catalogue as it was: the statement is prepared again once the change is committed.
TEST_F(StatementCacheTest, AStatementPreparedWhileAChangeIsOpenFollowsItsCommit) {
    TestDatabase::Exec(QStringLiteral(
        "CREATE FUNCTION sc_f(integer) RETURNS text LANGUAGE sql AS $$SELECT 'Zahl ' || $1$$"));
    OtherConnection other;
    other.Exec("BEGIN");
    other.Exec("CREATE FUNCTION sc_f(text) RETURNS text LANGUAGE sql AS $$SELECT 'Text ' || $1$$");
    TVoskQuery2 q(&m_db, QStringLiteral("SELECT sc_f(:v)"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rowsText(q.Bind(QStringLiteral("v"), QStringLiteral("0815"))),
                  QStringLiteral("Zahl 815"));
    EXPECT_EQ(keptOnServer(q.SentSQL()), 1);
    other.Exec("COMMIT");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rowsText(q), QStringLiteral("Text 0815"));
    TestDatabase::Exec(QStringLiteral("DROP FUNCTION sc_f(integer); DROP FUNCTION sc_f(text)"));
}

// Two sessions with temporary tables in open transactions, each then writing a row the other
// holds, do not deadlock; nor does counted DDL in two open transactions make one wait.
TEST_F(StatementCacheTest, CountingDDLMakesNoSessionWaitForAnother) {
    TestDatabase::Exec(QStringLiteral("CREATE TABLE sc_rows (id integer PRIMARY KEY, v integer); "
                                      "INSERT INTO sc_rows VALUES (1, 0)"));
    OtherConnection a;
    OtherConnection b;
    a.Exec("BEGIN");
    a.Exec("CREATE TEMP TABLE sc_a (x integer)");
    b.Exec("BEGIN");
    b.Exec("UPDATE sc_rows SET v = 2 WHERE id = 1");
    b.Send("CREATE TEMP TABLE sc_b (x integer)");
    a.Send("UPDATE sc_rows SET v = v + 1 WHERE id = 1"); // waits for b's row
    EXPECT_EQ(b.Finish(), "");
    b.Exec("COMMIT");
    EXPECT_EQ(a.Finish(), "");
    a.Exec("COMMIT");
    EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT v FROM sc_rows")), QStringLiteral("3"));

    a.Exec("BEGIN");
    a.Exec("CREATE TABLE sc_pa (x integer)");
    b.Exec("SET lock_timeout = '5s'");
    b.Exec("BEGIN");
    EXPECT_EQ(b.State("CREATE TABLE sc_pb (x integer)"), "");
    a.Exec("COMMIT");
    b.Exec("COMMIT");
    TestDatabase::Exec(QStringLiteral("DROP TABLE sc_rows, sc_pa, sc_pb"));
}
