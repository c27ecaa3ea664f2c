#include "QueryChecks.h"
#include <TestDatabase.h>
#include <VoskQuery2.h>
#include <VoskStatementCache.h>
#include <VoskTransaction.h>

#include <gtest/gtest.h>

#include <array>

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
    int keptOnServer(const QByteArray& sql = {}) {
        PGresult* r = PQexecParams(
            m_db.Handle(),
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

} // namespace

TEST(StatementCacheKinds, OnlyPlannableStatementsAreKept) {
    for (const char* sql :
         {"SELECT 1", "select 1", "  \n\tSelect 1", "(SELECT 1) UNION (SELECT 2)",
          "-- Kommentar\nWITH x AS (SELECT 1) SELECT * FROM x", "/* a /* b */ c */ INSERT INTO t",
          "update t set a = 1", "DELETE FROM t", "VALUES (1)", "TABLE t", "MERGE INTO t"})
        EXPECT_TRUE(StatementCache::Keepable(sql)) << sql;
    for (const char* sql :
         {"", "  ", "BEGIN", "COMMIT", "SET search_path = x", "SHOW DateStyle", "VACUUM t",
          "DISCARD ALL", "DEALLOCATE ALL", "EXPLAIN SELECT 1", "CREATE TABLE t (a int)",
          "LISTEN x", "selectx 1", "/* SELECT */ CALL p()", "/* nie geschlossen SELECT 1",
          "-- SELECT 1"})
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
