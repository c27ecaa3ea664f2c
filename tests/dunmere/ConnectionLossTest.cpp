// A connection lost around a statement: through a proxy that lets the server run a statement and
// then drops its answer, and by ending the server process from another connection.
#include <FaultProxy.h>
#include <ScratchCluster.h>
#include <TestDatabase.h>
#include <UDM1.h>
#include <VoskDatabase.h>
#include <VoskNotifyListener.h>
#include <VoskPipeline.h>
#include <VoskQuery2.h>
#include <VoskQueryStream.h>
#include <VoskTransaction.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

using testsupport::DbTest;
using testsupport::FaultProxy;
using testsupport::TestDatabase;
using TFate = EVoskConnectionLost::TFate;

namespace {

class ConnectionLossTest : public DbTest {
public:
    static void SetUpTestSuite() {
        DbTest::SetUpTestSuite();
        TestDatabase::Exec(
            QStringLiteral("CREATE TABLE lost (x integer); CREATE SEQUENCE lost_seq; "
                           "CREATE TABLE lost_once (x integer UNIQUE DEFERRABLE INITIALLY "
                           "DEFERRED)"));
    }

protected:
    void SetUp() override {
        TestDatabase::Exec(
            QStringLiteral("TRUNCATE lost, lost_once; ALTER SEQUENCE lost_seq RESTART"));
        m_db.Connect(m_proxy.ConnInfo());
    }
    void TearDown() override {
        m_db.Disconnect();
        AllowConnections(true);
    }
    // From outside the database: its own sessions may not close it.
    static void AllowConnections(bool allow) {
        PGconn* c = PQconnectdb("dbname=postgres");
        const QByteArray sql =
            QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                .arg(DatabaseName(), allow ? QStringLiteral("true") : QStringLiteral("false"))
                .toUtf8();
        PGresult* r = PQexec(c, sql.constData());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }
    static int Rows() {
        return TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM lost")).toInt();
    }
    // Runs work with the answer to its n-th statement lost; the fate it was told, if any.
    std::optional<TFate> CutAt(int n, const std::function<void()>& work) {
        m_proxy.CutAfter(n);
        try {
            work();
        } catch (const EVoskConnectionLost& e) {
            return e.Fate();
        }
        return std::nullopt;
    }
    void EndServerProcess() { EndServerProcessOf(m_db); }
    // Asked of the server: the number the client was told may be another's.
    static void EndServerProcessOf(TVoskDatabase& db) {
        TVoskQuery2 own(&db, QStringLiteral("SELECT pg_backend_pid()"));
        own.Open();
        TestDatabase::Exec(
            QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(own.Fields(0).AsInteger()));
    }
    static std::optional<TFate> FateOf(const std::function<void()>& work) {
        const auto loss = LossOf(work);
        return loss ? std::optional<TFate>(loss->Fate()) : std::nullopt;
    }

    // The work's loss as thrown, if any.
    static std::optional<EVoskConnectionLost> LossOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const EVoskConnectionLost& e) {
            return e;
        }
        return std::nullopt;
    }
    static bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    FaultProxy m_proxy;
    TVoskDatabase m_db;
};

} // namespace

TEST_F(ConnectionLossTest, AWriteWhoseAnswerWasLostIsNeverSentAgain) {
    struct Case {
        const char* name;
        std::function<void(TVoskDatabase&)> write;
        int rows;
        int cut = 1; // the statement that may write
    } cases[] = {
        {"plain", [](TVoskDatabase& db) { db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)")); },
         1},
        {"parameters",
         [](TVoskDatabase& db) { db.Exec(QStringLiteral("INSERT INTO lost VALUES ($1)"), {2}); },
         1},
        {"prepared",
         [](TVoskDatabase& db) {
             TVoskQuery2 q(&db, QStringLiteral("INSERT INTO lost VALUES (:x)"));
             q.SetPrepared(true);
             q.Bind(QStringLiteral("x"), 3).ExecSQL();
         },
         1, 2},
        {"two in one text",
         [](TVoskDatabase& db) {
             db.Exec(QStringLiteral("INSERT INTO lost VALUES (4); INSERT INTO lost VALUES (5)"));
         },
         2},
        {"query that writes",
         [](TVoskDatabase& db) {
             TVoskQuery2 q(
                 &db, QStringLiteral(
                          "WITH w AS (INSERT INTO lost VALUES (6) RETURNING x) SELECT x FROM w"));
             q.Open();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase::Exec(QStringLiteral("TRUNCATE lost"));
        EXPECT_EQ(CutAt(c.cut, [&] { c.write(m_db); }), TFate::Unknown);
        EXPECT_EQ(Rows(), c.rows);
        // The connection comes back for the next statement.
        m_proxy.CutAfter(0);
        EXPECT_EQ(m_db.Exec(QStringLiteral("UPDATE lost SET x = x")), c.rows);
    }
    // A sequence moves once.
    EXPECT_EQ(CutAt(1,
                    [&] {
                        TVoskQuery2 q(&m_db, QStringLiteral("SELECT nextval('lost_seq')"));
                        q.Open();
                    }),
              TFate::Unknown);
    m_proxy.CutAfter(0);
    TVoskQuery2 next(&m_db, QStringLiteral("SELECT nextval('lost_seq')"));
    next.Open();
    EXPECT_EQ(next.Fields(0).AsInteger(), 2);
}

TEST_F(ConnectionLossTest, ReadsAndWhatCannotHaveRunAreSentAgain) {
    TestDatabase::Exec(QStringLiteral("INSERT INTO lost VALUES (7)"));
    // A query that does not write is answered on the new connection, marked read-only or not.
    for (const bool readOnly : {false, true}) {
        TVoskQuery2 q(&m_db, QStringLiteral("SELECT x FROM lost"));
        q.SetRepeatable(readOnly);
        EXPECT_EQ(CutAt(1, [&] { q.Open(); }), std::nullopt);
        EXPECT_TRUE(m_proxy.HasCut());
        EXPECT_EQ(q.Fields(0).AsInteger(), 7);
    }
    // A prepared statement whose preparation was cut never ran: it runs once.
    TVoskQuery2 insert(&m_db, QStringLiteral("INSERT INTO lost VALUES (:x)"));
    insert.SetPrepared(true);
    EXPECT_EQ(CutAt(1, [&] { insert.Bind(QStringLiteral("x"), 8).ExecSQL(); }), std::nullopt);
    EXPECT_EQ(Rows(), 2);
    // A loss found before the send (the server went while idle) is healed first: sent once.
    m_proxy.CutAfter(0);
    m_proxy.CloseAll();
    m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (9)"));
    EXPECT_EQ(Rows(), 3);
    EndServerProcess();
    m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (10)"));
    EXPECT_EQ(Rows(), 4);
}

TEST_F(ConnectionLossTest, AFailedReconnectRaisesAndTheProgramLivesOn) {
    m_db.SetSessionSetting(QStringLiteral("korvex.login"), QStringLiteral("anna"));
    EndServerProcess();
    AllowConnections(false);
    for (int i = 0; i < 2; ++i) {
        try {
            m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
            ADD_FAILURE() << "no connection, yet no error";
        } catch (const EVoskConnectionLost& e) {
            EXPECT_EQ(e.Fate(), TFate::NotSent);
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Keine Verbindung zur Datenbank.")));
        }
        EXPECT_FALSE(m_db.Connected());
    }
    TVoskQuery2 q(&m_db, QStringLiteral("SELECT current_setting('korvex.login')"));
    EXPECT_THROW(q.Open(), EVoskConnectionLost);
    AllowConnections(true);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("anna"));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(ConnectionLossTest, ATransactionIsStoredWholeOrNotAtAllAndSaysWhich) {
    const auto write = [this] {
        TVoskTransaction tx(m_db);
        m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
        m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (2)"));
        tx.Commit();
    };
    // BEGIN, two inserts, the transaction's number, COMMIT, and one beyond the last.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        TestDatabase::Exec(QStringLiteral("TRUNCATE lost"));
        const std::optional<TFate> fate = CutAt(n, write);
        const int rows = Rows();
        if (fate) {
            EXPECT_EQ(*fate, TFate::NotStored);
            EXPECT_EQ(rows, 0);
        } else {
            // BEGIN cut before anything was written is begun anew; a lost COMMIT was looked up.
            EXPECT_EQ(rows, 2);
        }
        EXPECT_EQ(m_proxy.HasCut(), n <= 5);
        m_proxy.CutAfter(0);
        EXPECT_FALSE(m_db.InTransaction());
        m_db.Exec(QStringLiteral("SELECT 1"));
    }
}

TEST_F(ConnectionLossTest, AFailedAnnouncementCountsAsLost) {
    m_db.SetSessionSetting(QStringLiteral("korvex.login"), QStringLiteral("anna"));
    m_db.Listen(QStringLiteral("korvex_notify"));
    int resets = 0;
    m_db.AfterReset = [&] { ++resets; };
    m_proxy.CloseAll();
    // The reconnect announces the session again; one of those answers is lost: not ready.
    m_proxy.CutAfter(3);
    EXPECT_THROW(m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)")), EVoskConnectionLost);
    EXPECT_FALSE(m_db.Connected());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(Rows(), 0);
    // The next statement reconnects and announces everything before it runs.
    m_proxy.CutAfter(0);
    TVoskQuery2 q(&m_db,
                  QStringLiteral("SELECT current_setting('korvex.login'), "
                                 "(SELECT string_agg(c, ',') FROM pg_listening_channels() c)"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("anna"));
    EXPECT_EQ(q.Fields(1).AsString(), QStringLiteral("korvex_notify"));
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(m_db.Connected());
}

TEST_F(ConnectionLossTest, ListenersHearOfWhatTheyMissedAndListenOnTheNewSocket) {
    m_db.Disconnect();
    TDM1 dm;
    dm.Connect(m_proxy.ConnInfo());
    dm.SetLoginName(QStringLiteral("anna"));
    TVoskNotifyListener::AttachConnection(&dm);
    TVoskNotifyListener listener;
    listener.SetAction(QStringLiteral("Refresh"));
    int missed = 0;
    int heard = 0;
    listener.OnMissed = [&](QObject*) { ++missed; };
    listener.OnEvent = [&](QObject*, const QString&, const QString&, const QStringList&) {
        ++heard;
    };
    m_proxy.CloseAll();
    // Sent while the connection was down: gone.
    TestDatabase::Exec(QStringLiteral("SELECT korvex_notify('Refresh', '', '{}'::jsonb)"));
    EXPECT_EQ(dm.GetSetting(QStringLiteral("Firma"), QStringLiteral("-")), QStringLiteral("-"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(missed, 1);
    EXPECT_EQ(heard, 0);
    // What is sent now arrives through the new socket without a statement of ours.
    TestDatabase::Exec(QStringLiteral("SELECT korvex_notify('Refresh', '', '{}'::jsonb)"));
    QElapsedTimer t;
    t.start();
    while (heard == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(missed, 1);
}

TEST_F(ConnectionLossTest, ALossInsideTheLayersOwnTransactionNeverWedgesTheConnection) {
    // Rolled back as code did that asked libpq whether a transaction was open, which a dead
    // connection cannot tell; then by a caller that rolls back unasked.
    for (const bool unasked : {false, true}) {
        SCOPED_TRACE(unasked);
        m_proxy.SetRefuseUntilCleared(true);
        m_proxy.CutAfter(2); // BEGIN, the UPDATE
        m_db.StartTransaction();
        try {
            m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
            m_db.Commit();
            ADD_FAILURE() << "no loss";
        } catch (const EVoskConnectionLost& e) {
            EXPECT_EQ(e.Fate(), TFate::NotStored);
            if (unasked || m_db.InTransaction())
                m_db.Rollback();
        }
        EXPECT_FALSE(m_db.OwnTransaction());
        m_proxy.SetRefuseUntilCleared(false);
        // The action has ended: back in the event loop.
        QCoreApplication::processEvents();
        m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (2)"));
        TVoskQuery2 q(&m_db, QStringLiteral("SELECT 42"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 42);
    }
    EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT string_agg(x::text, ',') FROM lost")),
              QStringLiteral("2,2"));

    // A pipeline's reads inside the transaction: the transaction is what was lost.
    m_proxy.CutAfter(3); // BEGIN, the INSERT, the pipeline
    m_db.StartTransaction();
    m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (4)"));
    TVoskQuery2 read(&m_db, QStringLiteral("SELECT count(*) FROM lost"));
    TVoskPipeline pipeline(m_db);
    pipeline.Add(read);
    EXPECT_EQ(LossOf([&] { pipeline.Run(); })->Fate(), TFate::NotStored);
    m_db.Rollback();
    m_proxy.CutAfter(0);
    EXPECT_EQ(Rows(), 2);
    m_db.Exec(QStringLiteral("SELECT 1"));

    // Code that swallows the loss and goes on: the rest of its transaction never runs on its own,
    // and its commit says that nothing was stored.
    TestDatabase::Exec(QStringLiteral("TRUNCATE lost"));
    m_proxy.CutAfter(2);
    m_db.StartTransaction();
    EXPECT_THROW(m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)")), EVoskConnectionLost);
    m_proxy.CutAfter(0);
    EXPECT_EQ(LossOf([&] { m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (3)")); })->Fate(),
              TFate::NotStored);
    EXPECT_EQ(LossOf([&] { m_db.Commit(); })->Fate(), TFate::NotStored);
    EXPECT_EQ(Rows(), 0);
    m_db.Exec(QStringLiteral("SELECT 1"));
}

// The rest of a transaction whose connection went never runs on a new connection: not after event
// loops that turn inside its owner (processEvents, a question's loop, an action queued meanwhile),
// not after a loss that code in between swallowed; its commit says that nothing was stored.
TEST_F(ConnectionLossTest, ALostTransactionStaysLostUntilItsOwnerEndsIt) {
    m_db.Disconnect();
    TDM1 dm(nullptr, false);
    dm.Connect(m_proxy.ConnInfo());
    TVoskDatabase& db = dm.Database();
    const auto owner = [&] {
        db.StartTransaction();
        db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
        EndServerProcessOf(db);
        // A caption asked meanwhile stands in with its default.
        EXPECT_EQ(dm.makeText(990077, QStringLiteral("Vorgabe")), QStringLiteral("Vorgabe"));
        QCoreApplication::processEvents();
        std::optional<TFate> queued;
        QTimer::singleShot(0, [&] {
            queued = FateOf([&] { db.Exec(QStringLiteral("INSERT INTO lost VALUES (2)")); });
        });
        QEventLoop question;
        QTimer::singleShot(30, &question, &QEventLoop::quit);
        question.exec();
        EXPECT_EQ(queued, TFate::NotStored);
        EXPECT_TRUE(db.InTransaction());
        EXPECT_EQ(FateOf([&] { db.Exec(QStringLiteral("INSERT INTO lost VALUES (3)")); }),
                  TFate::NotStored);
        EXPECT_EQ(FateOf([&] {
                      TVoskTransaction step(db);
                      db.Exec(QStringLiteral("INSERT INTO lost VALUES (4)"));
                      step.Commit();
                  }),
                  TFate::NotStored);
        EXPECT_EQ(FateOf([&] { db.Commit(); }), TFate::NotStored);
    };
    // As an action runs, inside an event delivery; and as code outside any.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        owner();
        ran = true;
    });
    EXPECT_TRUE(WaitFor([&] { return ran; }));
    owner();
    EXPECT_EQ(Rows(), 0);
    // Ended by its owner: the next statement opens the connection again.
    EXPECT_FALSE(db.InTransaction());
    db.Exec(QStringLiteral("INSERT INTO lost VALUES (5)"));
    EXPECT_EQ(Rows(), 1);
}

// An action that returned without ending its lost transaction (a fault of its own) holds up no
// later action, also one that runs right behind it before the event loop turns again.
TEST_F(ConnectionLossTest, AnOwnerThatLeftItsLostTransactionOpenHoldsUpNoLaterAction) {
    QStringList done;
    const auto action = [&](const QString& name, const std::function<void()>& work) {
        QTimer::singleShot(0, [&done, name, work] {
            try {
                work();
                done << name;
            } catch (const EVoskDatabaseError& e) {
                done << name + QStringLiteral(": ") + e.Message();
            }
        });
    };
    action(QStringLiteral("leaks"), [this] {
        m_db.StartTransaction();
        m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
        EndServerProcess();
        EXPECT_THROW(m_db.Exec(QStringLiteral("SELECT 1")), EVoskConnectionLost);
    });
    for (const int x : {2, 3})
        action(QStringLiteral("stores %1").arg(x), [this, x] {
            TVoskTransaction tx(m_db);
            m_db.Exec(QStringLiteral("INSERT INTO lost VALUES ($1)"), {x});
            tx.Commit();
        });
    EXPECT_TRUE(WaitFor([&] { return done.size() == 3; }));
    EXPECT_EQ(done, (QStringList{QStringLiteral("leaks"), QStringLiteral("stores 2"),
                                 QStringLiteral("stores 3")}));
    EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT string_agg(x::text, ',') FROM lost")),
              QStringLiteral("2,3"));
}

// Process numbers are reused: a session of the same role that has the number the old one had
// keeps its transaction when the connection reconnects.
TEST_F(ConnectionLossTest, AReconnectEndsItsOwnOldSessionOnly) {
    TVoskDatabase other;
    other.Connect();
    other.StartTransaction();
    other.Exec(QStringLiteral("INSERT INTO lost VALUES (7)"));
    m_db.Disconnect();
    m_proxy.SetBackendPid(PQbackendPID(other.Handle()));
    m_db.Connect(m_proxy.ConnInfo());
    ASSERT_EQ(PQbackendPID(m_db.Handle()), PQbackendPID(other.Handle()));
    EndServerProcess();
    EXPECT_EQ(m_db.Exec(QStringLiteral("SELECT 1")), 1);
    other.Commit();
    EXPECT_EQ(Rows(), 1);
}

TEST_F(ConnectionLossTest, AFailedTransactionsLostCommitIsNotStored) {
    const auto work = [this] {
        TVoskTransaction tx(m_db);
        m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
        EXPECT_THROW(m_db.Exec(QStringLiteral("SELECT 1/0")), EVoskDatabaseError);
        tx.Commit();
    };
    // BEGIN, INSERT, the failed statement, COMMIT.
    EXPECT_EQ(CutAt(4, work), TFate::NotStored);
    EXPECT_TRUE(m_proxy.HasCut());
    EXPECT_EQ(Rows(), 0);
}

TEST_F(ConnectionLossTest, AReadLostWhileTheServerIsAwaySaysNothingWasDone) {
    TestDatabase::Exec(QStringLiteral("INSERT INTO lost VALUES (7)"));
    m_proxy.SetRefuseUntilCleared(true);
    TestDatabase::Exec(QStringLiteral("CREATE OR REPLACE FUNCTION lost_put(v int) RETURNS int "
                                      "LANGUAGE sql AS 'INSERT INTO lost VALUES (v) RETURNING v'"));
    for (const char* sql :
         {"SELECT x FROM lost", "SELECT coalesce(max(x), 0)::numeric(10, 2) FROM lost WHERE x IN "
                                "(SELECT unnest(ARRAY[7, 8])) AND lower('A') = 'a'"}) {
        SCOPED_TRACE(sql);
        TVoskQuery2 q(&m_db, QString::fromLatin1(sql));
        EXPECT_EQ(CutAt(1, [&] { q.Open(); }), TFate::NotSent);
        m_proxy.SetRefuseUntilCleared(false);
        m_db.Exec(QStringLiteral("SELECT 1"));
        m_proxy.SetRefuseUntilCleared(true);
    }
    // One that writes stays unknown, also through a function of the schema whose text shows no
    // write.
    for (const char* sql :
         {"SELECT nextval('lost_seq')", "SELECT korvex_notify('Refresh', '', '{}'::jsonb)",
          "SELECT lost_put(8)", "SELECT x FROM lost WHERE x < public.lost_put(9)"}) {
        SCOPED_TRACE(sql);
        TVoskQuery2 writes(&m_db, QString::fromLatin1(sql));
        EXPECT_EQ(CutAt(1, [&] { writes.Open(); }), TFate::Unknown);
        m_proxy.SetRefuseUntilCleared(false);
        m_db.Exec(QStringLiteral("SELECT 1"));
        m_proxy.SetRefuseUntilCleared(true);
    }
    m_proxy.SetRefuseUntilCleared(false);
    m_db.Exec(QStringLiteral("SELECT 1"));
    TestDatabase::Exec(QStringLiteral("DELETE FROM lost WHERE x <> 7"));

    // A chunk stream's BEGIN whose answer was lost is begun again.
    TVoskQuery2 chunks(&m_db, QStringLiteral("SELECT x FROM lost"));
    std::unique_ptr<TVoskChunkStream> stream;
    EXPECT_EQ(CutAt(1, [&] { stream = chunks.OpenChunks(10); }), std::nullopt);
    EXPECT_TRUE(m_proxy.HasCut());
    ASSERT_TRUE(stream);
    const PGresult* chunk = stream->NextChunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(PQntuples(chunk), 1);
}

TEST_F(ConnectionLossTest, ACommitLostWhileTheServerIsAwayIsResolvedWhenItAnswersAgain) {
    struct Case {
        const char* name;
        bool halfOpen;
        bool stores; // a deferred check refuses the second row at the commit
    } cases[] = {
        {"stored", false, true}, {"refused at commit", false, false}, {"pulled cable", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase::Exec(QStringLiteral("TRUNCATE lost_once"));
        m_proxy.SetHalfOpen(c.halfOpen);
        m_proxy.SetRefuseUntilCleared(true);
        // BEGIN, two inserts, the transaction's number, COMMIT.
        m_proxy.CutAfter(5);
        const auto loss = LossOf([&] {
            TVoskTransaction tx(m_db);
            m_db.Exec(QStringLiteral("INSERT INTO lost_once VALUES (1)"));
            m_db.Exec(QStringLiteral("INSERT INTO lost_once VALUES ($1)"), {c.stores ? 2 : 1});
            tx.Commit();
        });
        ASSERT_TRUE(loss);
        EXPECT_EQ(loss->Fate(), TFate::Unknown);
        const QByteArray xid = loss->Xid();
        ASSERT_FALSE(xid.isEmpty());
        EXPECT_EQ(m_db.UnresolvedXids(), QList<QByteArray>{xid});
        std::optional<bool> told;
        int calls = 0;
        m_db.WhenResolved(xid, [&](bool stored) {
            told = stored;
            ++calls;
        });
        EXPECT_EQ(m_db.ResolveFate(xid), std::nullopt);
        m_proxy.SetRefuseUntilCleared(false);
        // The next statement's reconnect asks.
        m_db.Exec(QStringLiteral("SELECT 1"));
        EXPECT_FALSE(m_db.Unresolved(xid));
        EXPECT_TRUE(WaitFor([&] { return told.has_value(); }));
        EXPECT_EQ(told, c.stores);
        EXPECT_EQ(m_db.ResolveFate(xid), c.stores);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM lost_once")).toInt(),
                  c.stores ? 2 : 0);
        m_proxy.ReleaseHalfOpen();
    }
}

// A fate is taken only from the server history the transaction ran in: a backup restored into a
// cluster of its own has other transactions under the same numbers once its own work passes
// them, and the same server set back to an older copy of its files does not know the number yet.
// Neither answer is taken; the fate is told as one that cannot be learned any more, never as
// stored. The role is no superuser, as those of a company's server are not.
TEST_F(ConnectionLossTest, AFateIsLearnedOnlyFromTheServerHistoryTheTransactionRanIn) {
    using testsupport::ScratchCluster;
    using TFateAnswer = TVoskDatabase::TFateAnswer;
    m_db.Disconnect();
    const auto setUp = [](ScratchCluster& server) {
        for (const char* sql :
             {"CREATE ROLE clerk LOGIN", "CREATE DATABASE shop OWNER clerk",
              "CREATE PROCEDURE burn(n int) LANGUAGE plpgsql AS $$ BEGIN FOR i IN 1..n LOOP "
              "PERFORM txid_current(); COMMIT; END LOOP; END $$"})
            server.Exec(QStringLiteral("postgres"), QString::fromLatin1(sql));
    };
    // Transactions of their own, each with a number.
    const auto burn = [](ScratchCluster& server, int n) {
        server.Exec(QStringLiteral("postgres"), QStringLiteral("CALL burn(%1)").arg(n));
    };
    ScratchCluster original;
    setUp(original);
    original.Exec(QStringLiteral("shop"),
                  QStringLiteral("SET ROLE clerk; CREATE TABLE lost (x integer)"));
    const auto setBack = ScratchCluster::CopyOf(original);
    const QByteArray backup = original.Run(QStringLiteral("pg_dump"), {QStringLiteral("shop")});
    // A hardened server that keeps its control data from the role.
    ScratchCluster restored;
    setUp(restored);
    restored.Exec(QStringLiteral("postgres"),
                  QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_control_system() FROM PUBLIC"));
    restored.Run(QStringLiteral("psql"),
                 {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                  QStringLiteral("-d"), QStringLiteral("shop")},
                 backup);
    burn(original, 200);
    const QString clerk = m_proxy.ConnInfo() + QStringLiteral(" dbname=shop user=clerk");

    // The server that answers after the loss: its own work meanwhile, then the answers heard.
    struct Heard {
        std::optional<bool> resolved;
        std::optional<TFateAnswer> settled;
    };
    const auto loseCommitAndAsk = [&](ScratchCluster& answering, int work) {
        m_proxy.SetServer(original.SocketPath());
        m_db.Connect(clerk);
        EXPECT_TRUE(m_db.ServerHistory().front() != ':') << "no system identifier for the role";
        m_proxy.SetRefuseUntilCleared(true);
        m_proxy.CutAfter(4); // BEGIN, INSERT, the transaction's number, COMMIT
        const auto loss = LossOf([&] {
            TVoskTransaction tx(m_db);
            m_db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
            tx.Commit();
        });
        EXPECT_TRUE(loss && loss->Fate() == TFate::Unknown && !loss->Xid().isEmpty());
        const QByteArray xid = loss ? loss->Xid() : QByteArray();
        auto heard = std::make_shared<Heard>();
        m_db.WhenResolved(xid, [heard](bool stored) { heard->resolved = stored; });
        m_db.WhenSettled(xid, [heard](TFateAnswer answer) { heard->settled = answer; });
        m_proxy.SetServer(answering.SocketPath());
        burn(answering, work);
        m_proxy.SetRefuseUntilCleared(false);
        m_db.Exec(QStringLiteral("SELECT 1"));
        EXPECT_TRUE(WaitFor([&] { return heard->settled.has_value(); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_db.Unresolved(xid));
        EXPECT_EQ(m_db.ResolveFate(xid), std::nullopt);
        EXPECT_EQ(m_db.LearnFate(xid), TFateAnswer::Undeterminable);
        EXPECT_EQ(
            answering.Exec(QStringLiteral("shop"), QStringLiteral("SELECT count(*) FROM lost")),
            QStringLiteral("0"));
        m_db.Disconnect();
        return *heard;
    };
    {
        SCOPED_TRACE("restored into another cluster, whose own work passed the number");
        const Heard heard = loseCommitAndAsk(restored, 400);
        EXPECT_EQ(heard.settled, TFateAnswer::Undeterminable);
        EXPECT_EQ(heard.resolved, std::nullopt);
    }
    {
        SCOPED_TRACE("the same server set back to an older copy of itself");
        const Heard heard = loseCommitAndAsk(*setBack, 1);
        EXPECT_EQ(heard.settled, TFateAnswer::Undeterminable);
        EXPECT_EQ(heard.resolved, std::nullopt);
    }
}

// A transaction still running on the server when its fate is asked (the cable went as its COMMIT
// went out, and the process number the connection knows is not its process's, so it cannot be
// ended) is asked again while the program is idle, one question at a time, never waited for.
TEST_F(ConnectionLossTest, AFateStillRunningOnTheServerIsAskedAgainWithoutHoldingUpTheWindow) {
    m_db.Disconnect();
    TDM1 dm(nullptr, false);
    m_proxy.SetBackendPid(0x7ffffff0);
    dm.Connect(m_proxy.ConnInfo());
    TVoskDatabase& db = dm.Database();
    m_proxy.SetHalfOpen(true);
    m_proxy.CutBefore(4); // BEGIN, INSERT, the transaction's number, COMMIT
    QElapsedTimer commit;
    commit.start();
    const auto loss = LossOf([&] {
        TVoskTransaction tx(db);
        db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
        tx.Commit();
    });
    EXPECT_LT(commit.elapsed(), 1000);
    ASSERT_TRUE(loss && loss->Fate() == TFate::Unknown && !loss->Xid().isEmpty());
    EXPECT_TRUE(db.FatesRunning());
    std::optional<bool> told;
    db.WhenResolved(loss->Xid(), [&](bool stored) { told = stored; });
    // The window's event loop ticks on while the data module asks.
    qint64 longest = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest = std::max(longest, gap.restart()); });
    ticker.start();
    EXPECT_FALSE(WaitFor([&] { return told.has_value(); }, 1000));
    // Its process learns that its client is gone, and the transaction with it.
    m_proxy.ReleaseHalfOpen();
    EXPECT_TRUE(WaitFor([&] { return told.has_value(); }));
    EXPECT_EQ(told, false);
    EXPECT_EQ(Rows(), 0);
    // A wait for the transaction would hold the loop up for seconds; the margin is for a loaded
    // machine.
    EXPECT_LT(longest, 500);
}

TEST_F(ConnectionLossTest, TheDataModuleResolvesAnUnknownCommitAndReconnectsWhileIdle) {
    m_db.Disconnect();
    TDM1 dm;
    dm.Connect(m_proxy.ConnInfo());
    TVoskNotifyListener::AttachConnection(&dm);
    TVoskNotifyListener listener;
    int missed = 0;
    listener.OnMissed = [&](QObject*) { ++missed; };
    TVoskDatabase& db = dm.Database();
    m_proxy.SetRefuseUntilCleared(true);
    m_proxy.CutAfter(4); // BEGIN, INSERT, the transaction's number, COMMIT
    const auto loss = LossOf([&] {
        TVoskTransaction tx(db);
        db.Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
        tx.Commit();
    });
    ASSERT_TRUE(loss && !loss->Xid().isEmpty());
    std::optional<bool> told;
    db.WhenResolved(loss->Xid(), [&](bool stored) { told = stored; });
    m_proxy.SetRefuseUntilCleared(false);
    // No statement of ours: the data module tries on its own.
    EXPECT_TRUE(WaitFor([&] { return told.has_value(); }));
    EXPECT_EQ(told, true);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(WaitFor([&] { return missed == 1; }));

    // A connection dropped while idle is seen on its socket and opened again; the listeners hear
    // of it once.
    missed = 0;
    m_proxy.CloseAll();
    EXPECT_TRUE(WaitFor([&] { return missed > 0; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(missed, 1);
    EXPECT_TRUE(dm.Connected());
}

TEST_F(ConnectionLossTest, AnIdleRetryWaitsForAServerThatDoesNotAnswerOnlyAMoment) {
    m_db.Disconnect();
    TDM1 dm;
    dm.Connect(m_proxy.ConnInfo() + QStringLiteral(" connect_timeout=8"));
    m_proxy.SetStalling(true);
    m_proxy.CloseAll();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(dm.Database().ReviveIdle());
    EXPECT_LT(t.elapsed(), 4000);
    // Once it answers, the next statement opens the connection as ever.
    m_proxy.SetStalling(false);
    EXPECT_EQ(dm.Database().Exec(QStringLiteral("SELECT 1")), 1);
}

TEST_F(ConnectionLossTest, StatementsInARowWaitForAServerThatDoesNotAnswerOnlyOnce) {
    // A window's reads after a loss: the first waits for the server, the rest are refused at once.
    m_db.Disconnect();
    TDM1 dm;
    dm.Connect(m_proxy.ConnInfo() + QStringLiteral(" connect_timeout=2"));
    m_proxy.SetStalling(true);
    m_proxy.CloseAll();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 5; ++i) {
        const auto loss = LossOf([&] { dm.Database().Exec(QStringLiteral("SELECT 1")); });
        ASSERT_TRUE(loss);
        EXPECT_EQ(loss->Fate(), TFate::NotSent);
    }
    EXPECT_LT(t.elapsed(), 4000);
    // The background try is not held back, and once it reaches the server all runs as ever.
    m_proxy.SetStalling(false);
    EXPECT_TRUE(dm.Database().ReviveIdle());
    EXPECT_EQ(dm.Database().Exec(QStringLiteral("SELECT 1")), 1);
}

TEST_F(ConnectionLossTest, TheRetryAfterAPulledCableDoesNotWaitBehindTheOldServerProcess) {
    // A retry stuck behind the old process fails here instead of hanging.
    m_db.SetSessionSetting(QStringLiteral("statement_timeout"), QStringLiteral("5s"));
    TestDatabase::Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
    const auto rename = [this] {
        TVoskTransaction tx(m_db);
        m_db.Exec(QStringLiteral("UPDATE lost SET x = x + 1"));
        tx.Commit();
    };
    m_proxy.SetHalfOpen(true);
    m_proxy.SetRefuseUntilCleared(true);
    EXPECT_EQ(CutAt(2, rename), TFate::NotStored); // BEGIN, the UPDATE
    EXPECT_EQ(m_proxy.HalfOpen(), 1);
    EXPECT_EQ(LossOf(rename)->Fate(), TFate::NotSent);
    m_proxy.SetRefuseUntilCleared(false);
    QElapsedTimer t;
    t.start();
    rename();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(TestDatabase::Scalar(QStringLiteral("SELECT x FROM lost")).toInt(), 2);

    // Every connection, also a reconnected one, lets neither side wait for a vanished peer for
    // hours, nor a transaction sit idle or a lock wait last forever.
    TVoskQuery2 q(&m_db, QStringLiteral("SELECT current_setting('idle_in_transaction_session_"
                                        "timeout'), current_setting('lock_timeout'), "
                                        "current_setting('tcp_keepalives_idle')"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("1min"));
    EXPECT_EQ(q.Fields(1).AsString(), QStringLiteral("30s"));
    EXPECT_NE(QString::fromUtf8(PQparameterStatus(m_db.Handle(), "server_version")), QString());
    PQconninfoOption* opts = PQconninfo(m_db.Handle());
    QStringList keepalives;
    for (PQconninfoOption* o = opts; o && o->keyword; ++o)
        if (QByteArray(o->keyword).startsWith("keepalives") ||
            qstrcmp(o->keyword, "tcp_user_timeout") == 0)
            keepalives << QStringLiteral("%1=%2").arg(QLatin1String(o->keyword),
                                                      QLatin1String(o->val ? o->val : ""));
    PQconninfoFree(opts);
    EXPECT_EQ(keepalives.join(u' '), QStringLiteral("keepalives=1 keepalives_idle=10 "
                                                    "keepalives_interval=5 keepalives_count=3 "
                                                    "tcp_user_timeout=30000"));
}

TEST_F(ConnectionLossTest, ALockWaitThatEndsNamesWhatIsLocked) {
    TestDatabase::Exec(QStringLiteral("INSERT INTO lost VALUES (1)"));
    TVoskDatabase other;
    other.Connect();
    other.StartTransaction();
    other.Exec(QStringLiteral("UPDATE lost SET x = 2"));
    m_db.SetSessionSetting(QStringLiteral("lock_timeout"), QStringLiteral("100ms"));
    try {
        m_db.Exec(QStringLiteral("UPDATE lost SET x = 3"));
        ADD_FAILURE() << "no lock wait";
    } catch (const EVoskDatabaseError& e) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("55P03"));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\u201Elost\u201C")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("gesperrt"))) << e.Message().toStdString();
    }
    other.Rollback();
}
