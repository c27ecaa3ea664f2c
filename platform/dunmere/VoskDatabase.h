#pragma once
// One libpq connection of the database layer, its transactions, named SQL and the error class that
// carries what the server said.

#include "VoskOpenTransactions.h"
#include "VoskStatementCache.h"
#include "VoskTableInfo.h"

#include <VoskExceptions.h>

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>

// The fields of a server error that name what failed (libpq's PG_DIAG_* fields).
struct TPgDiagnostics {
    QString detail;
    QString column;
    QString constraint;
    QString table;
};

// A failed connection or statement. Message() is the German text for the user; the parts the server
// sent are kept apart for handlers and logs. Position() is 1-based in Sql() (0 when unknown).
// A translated error (Translated()) carries a sentence for the user alone as Message(), and the
// server's words only in Details().
class EVoskDatabaseError : public EVoskException {
public:
    explicit EVoskDatabaseError(const QString& message, const QString& serverMessage = {},
                                const QString& sqlState = {}, int position = 0,
                                const QString& sql = {});
    // The user's sentence in place of the technical one; everything the server said is kept.
    static EVoskDatabaseError Translated(const QString& sentence, const EVoskDatabaseError& from);

    const TPgDiagnostics& Diagnostics() const noexcept { return m_diag; }
    void SetDiagnostics(const TPgDiagnostics& diag) { m_diag = diag; }
    bool IsTranslated() const noexcept { return m_translated; }
    // What the server said, with its SQLSTATE: the text for a details box.
    QString Details() const;

    const QString& ServerMessage() const noexcept { return m_serverMessage; }
    const QString& SqlState() const noexcept { return m_sqlState; }
    int Position() const noexcept { return m_position; }
    const QString& Sql() const noexcept { return m_sql; }
    const char* ClassName() const noexcept override { return "EVoskDatabaseError"; }

protected:
    void markTranslated() { m_translated = true; }

private:
    QString m_serverMessage;
    QString m_sqlState;
    int m_position = 0;
    QString m_sql;
    TPgDiagnostics m_diag;
    bool m_translated = false;
};

// The connection broke around a statement. Fate says what became of the work: never sent (nothing
// ran), not stored (the server dropped it with its transaction), or unknown (a write was sent and
// its answer lost; the caller finds out where it can). The message says the same to the user.
// A COMMIT whose fate is unknown carries its transaction's number (Xid): the connection resolves
// it as soon as the server answers again (TVoskDatabase::WhenResolved).
class EVoskConnectionLost final : public EVoskDatabaseError {
public:
    enum class TFate { NotSent, NotStored, Unknown };
    EVoskConnectionLost(TFate fate, const QString& serverMessage = {}, const QString& sql = {},
                        const QByteArray& xid = {});
    TFate Fate() const noexcept { return m_fate; }
    QByteArray Xid() const { return m_xid; }
    const char* ClassName() const noexcept override { return "EVoskConnectionLost"; }

private:
    TFate m_fate;
    QByteArray m_xid;
};

class TVoskDatabase final {
public:
    TVoskDatabase() = default;
    ~TVoskDatabase();
    TVoskDatabase(const TVoskDatabase&) = delete;
    TVoskDatabase& operator=(const TVoskDatabase&) = delete;

    // Empty conninfo: the libpq environment (PGHOST, PGDATABASE, ...). Otherwise "key=value ..." or
    // a postgresql:// URI. Throws EVoskDatabaseError naming the connection that was tried.
    void Connect(const QString& conninfo = {});
    void Disconnect();
    // Whether the socket stands now, as far as the client knows: for watchers, status displays
    // and the reconnect itself. Code that wants to read or write asks Configured() and lets the
    // statement open a lost connection again, or refuse.
    bool Connected() const;
    // A database is set up for this session: connected, or lost and to be opened again by the
    // next statement; false before the first connect, after Disconnect and after a failed one.
    bool Configured() const { return m_conn != nullptr; }
    PGconn* Handle() const { return m_conn; }
    QString DatabaseName() const;
    QString UserName() const; // the database role
    // The ERP login this connection announced to the server (korvex.login); the database role
    // until one is announced. Code that works on a connection of its own (another user's) asks
    // here, not the global data module.
    QString LoginName() const { return m_login.isEmpty() ? UserName() : m_login; }
    void SetLoginName(const QString& login) { m_login = login; }
    // "host=... port=... dbname=... user=..." of this connection, without the password.
    QString ConnectionDescription() const;

    // Statements with positional $n parameters, for the layer's own short work. A repeatable one
    // (a read, a BEGIN) is sent again when its answer was lost.
    int Exec(const QString& sql, const QVariantList& params = {}, bool repeatable = false);

    // Before each statement the connection is probed; one found lost outside a transaction is
    // opened again (PQreset) and the session's settings (set_config) and LISTEN channels are
    // announced again before anything is sent; AfterReset runs after that. A connection whose
    // announcement failed counts as lost. Inside a transaction a loss fails the transaction.
    // A statement whose answer was lost is sent again only when it cannot have written.
    void SetSessionSetting(const QString& name, const QString& value);
    void Listen(const QString& channel);
    // Makes the connection ready for a statement or throws EVoskConnectionLost (NotSent outside a
    // transaction, NotStored inside one).
    void Ready();
    // Ready() as a question.
    bool Revive();
    // For an idle moment (a timer, a socket watcher): opens a lost connection again, which also
    // resolves unknown fates; false while the server cannot be reached. Leaves a connection alone
    // while a transaction or a statement is under way on it.
    bool ReviveIdle();

    // What became of a transaction whose COMMIT answer was lost, once it can be said: stored, not
    // stored, or never to be learned any more (the server's history is no longer the one the
    // transaction ran in: restored from a backup, set back, failed over; or the number is too
    // old for the server to remember).
    enum class TFateAnswer { Stored, NotStored, Undeterminable };

    // Transactions whose COMMIT answer was lost while the server stayed away. The layer asks the
    // server about each as soon as a connection is back (at the reconnect of the next statement,
    // or of ReviveIdle), and only a server of the same history as the one the transaction ran on
    // (system identifier, timeline and database). told runs once, through the event loop of the
    // application's thread, with whether it was stored; for an xid already resolved at once
    // (queued the same way). A fate that cannot be learned any more is not told here: WhenSettled
    // hears it.
    void WhenResolved(const QByteArray& xid, std::function<void(bool stored)> told);
    // As WhenResolved, hearing every answer, also that it cannot be had.
    void WhenSettled(const QByteArray& xid, std::function<void(TFateAnswer)> told);
    bool Unresolved(const QByteArray& xid) const { return m_unresolved.contains(xid); }
    QList<QByteArray> UnresolvedXids() const { return m_unresolved.keys(); }
    // The user's words for what an unresolved transaction did, for naming it later ("Der neue
    // Datensatz (kunden)"); empty when nobody said.
    void NameUnresolved(const QByteArray& xid, const QString& what);
    // Asks now, reconnecting once; nullopt while the server cannot be reached or cannot tell.
    std::optional<bool> ResolveFate(const QByteArray& xid);
    // As ResolveFate, with the answer that it cannot be learned any more; nullopt while the
    // server cannot be reached or the transaction is still running there. Never waits for it.
    std::optional<TFateAnswer> LearnFate(const QByteArray& xid);
    // Whether a fate was last found still running on the server: worth asking again soon.
    bool FatesRunning() const { return m_fatesRunning; }
    // An unresolved transaction as it can be kept beyond this session (in a file) and taken up
    // again by a later one: asked only of the same server history.
    struct TPendingFate {
        QByteArray xid;
        QByteArray history;
        QString server; // the connection's description
        QString what;
    };
    QList<TPendingFate> PendingFates() const;
    void AdoptPendingFate(const TPendingFate& fate);
    // The history of the server this connection reached last ("system identifier:timeline:
    // database"); empty before the first connect.
    QByteArray ServerHistory() const { return m_history; }
    // Runs when a fate became unknown or was found still running, so that somebody tries
    // ReviveIdle now and then.
    std::function<void()> AfterUnresolved;
    std::function<void()> AfterReset;
    // Runs when a loss is found, before any reconnect (the old socket is gone).
    std::function<void()> AfterLoss;
    // Tells AfterLoss; for code that finds the loss on the socket itself.
    void NoteLoss();

    // Sends through send() (which returns libpq's result) on a ready connection. When the answer
    // is lost: a repeatable statement (one that does not write, or whose second run leaves what
    // the first left) or a query that a read-only transaction accepts runs again on the new
    // connection; any other throws EVoskConnectionLost. The result is unchecked. reached, when
    // given, tells whether send() got as far as the statement that may write.
    template <class Send>
    PGresult* Run(Send&& send, bool repeatable, const QByteArray& sql,
                  const bool* reached = nullptr) {
        Ready();
        const bool inTransaction = m_ownTransaction || PQtransactionStatus(m_conn) != PQTRANS_IDLE;
        ++m_roundTrips;
        PGresult* res = send();
        if (!answerLost(res))
            return res;
        PQclear(res);
        switch (afterLostAnswer(inTransaction, repeatable || (reached && !*reached), sql)) {
        case TAgain::Plain:
            ++m_roundTrips;
            return send();
        case TAgain::ReadOnlyTransaction: {
            exec("BEGIN TRANSACTION READ ONLY", {}, true);
            ++m_roundTrips;
            PGresult* again = send();
            return endReadOnlyRerun(again, sql);
        }
        }
        return nullptr;
    }
    // After a failed result: throws EVoskConnectionLost when the connection is gone (with the
    // fate its transaction state gives), else nothing.
    void ThrowIfLost(const QByteArray& sql = {});

    // A loss found inside the layer's own transaction ends it on the server, not for its owner:
    // until the owner ends it (Commit() says that it was not stored; Rollback() is harmless on a
    // lost connection), the transaction counts as open and every statement is refused as not
    // stored, also after event loops that run inside the owner (a question, processEvents) and
    // after losses that code in between swallowed: the rest of it never runs on a new
    // connection. An owner that returned to the event loop without ending it holds up no later
    // action: the next event delivered outside the owner forgets it.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    // A lost transaction waits for its owner to end it.
    bool TransactionLost() const { return m_lost && !ownerReturned(); }
    bool OwnTransaction() const { return m_ownTransaction; }

    // Named SQL by key from table standardsql, cached per connection.
    QString StandardSQL_Get(const QString& key);
    bool StandardSQL_Exists(const QString& key);
    void ClearSqlCache() { m_sqlCache.clear(); }

    // The catalogue's description of a table (as written in SQL, schema allowed), read once per
    // connection; a cached entry that does not match the result read is read again. A table that
    // does not exist gives an entry without columns. ForgetTableInfo drops the entries of a table
    // (by its name with or without schema), or all of them for an empty name.
    std::shared_ptr<const TVoskTableInfo> TableInfo(const QString& table,
                                                    const PGresult* read = nullptr);
    void ForgetTableInfo(const QString& table = {});

    // Runs sql as a statement the server parsed and planned once for this connection (prepared
    // on first use, with these parameter types); for statements run again and again. A text with
    // a parameter of no type is parsed at each run. A statement that a changed table made stale
    // is prepared anew once outside a transaction, and forgotten with a transaction it failed.
    PGresult* ExecPrepared(const QByteArray& sql, int count, const Oid* types,
                           const char* const* values, const int* lengths, const int* formats,
                           const QString& context = {}, bool repeatable = false);

    // The statements this connection keeps prepared because its queries send them again and again.
    Dunmere::StatementCache& Statements() { return m_statements; }

    // Round trips sent on this connection, for tests and benchmarks that count queries.
    qint64 RoundTrips() const { return m_roundTrips + m_statements.ExtraRoundTrips(); }
    void CountRoundTrip() { ++m_roundTrips; }

    // Throws the error of a failed result (and clears it); passes a good one through.
    PGresult* Check(PGresult* res, const QByteArray& sql, const QString& context = {});

    bool Idle() const;

private:
    enum class TAgain { Plain, ReadOnlyTransaction };
    bool answerLost(const PGresult* res) const {
        if (res) {
            const ExecStatusType st = PQresultStatus(res);
            if (st != PGRES_FATAL_ERROR && st != PGRES_NONFATAL_ERROR && st != PGRES_BAD_RESPONSE)
                return false;
        }
        return PQstatus(m_conn) != CONNECTION_OK;
    }
    TAgain afterLostAnswer(bool inTransaction, bool repeatable, const QByteArray& sql);
    PGresult* endReadOnlyRerun(PGresult* res, const QByteArray& sql);
    void probe();
    bool reset();
    void resetWithin(int ms);
    void lookUpCommit(const QByteArray& xid, const QString& server);
    // A lost connection's transaction is over on the server; for its owner it stays open, lost.
    void endLostTransaction();
    void forgetLostTransaction();
    bool ownerReturned() const;
    friend class TVoskOwnerWatch;
    // The session settings, and who this session is and on which server history.
    void announce();
    // One question straight on the socket, for the layer's work during a reconnect; null when
    // the answer did not come. The caller clears it.
    PGresult* ask(const char* sql, const QList<QByteArray>& args);
    void endStaleBackends();
    // Asks the server about every unresolved transaction; those it can tell are told.
    void resolvePending();
    void resolveNow(const QByteArray& xid);
    std::optional<TFateAnswer> settled(const QByteArray& xid) const;
    std::optional<TFateAnswer> askFate(const QByteArray& xid);
    void settle(const QByteArray& xid, TFateAnswer answer);
    struct TUnresolved {
        QString server;     // the connection it was sent on
        QByteArray history; // transaction numbers mean something only in their server's history
        QString what;
        QList<std::function<void(bool)>> told;
        QList<std::function<void(TFateAnswer)>> settled;
    };
    // The layer's own statements: settings, transaction control, LISTEN.
    int exec(const QByteArray& sql, const QVariantList& params, bool repeatable);
    PGconn* m_conn = nullptr;
    Dunmere::TOpenTransactionFlag m_ownTransaction;
    // The mark of the event delivery the own transaction began in, and its round then: a round
    // later, that delivery has returned.
    QPointer<QObject> m_owner;
    quint64 m_ownerRound = 0;
    bool m_ownerMarked = false;
    // The own transaction went with the connection: its further statements are refused until its
    // owner ends it, or is found to have returned to the event loop without.
    bool m_lost = false;
    bool m_lostWatched = false; // the owner's return is watched for (application's thread)
    // A server process and when it began: a number alone may belong to another session by now.
    struct TSession {
        int pid = 0;
        qint64 started = 0; // backend_start in microseconds since 1970; 0 when not known
    };
    TSession m_session;              // this connection's (libpq forgets the number at a loss)
    QList<TSession> m_staleSessions; // of lost connections, ended at a reconnect
    QByteArray m_history;
    QHash<QByteArray, TUnresolved> m_unresolved;
    QList<QPair<QByteArray, TFateAnswer>> m_settled; // the latest fates learned, for late questions
    bool m_fatesRunning = false;
    bool m_resetting = false;
    bool m_broken = false; // the announcement after a reset failed
    int m_resetBudget = 0; // ms a reconnect may take; 0: libpq's own connect_timeout
    // A reconnect that waited for a server that did not answer: the statements right after it
    // are refused at once instead of each waiting as long again (a window's reads in a row).
    QDeadlineTimer m_awayUntil{0};
    QString m_awayMessage;
    QList<QPair<QString, QString>> m_sessionSettings;
    QStringList m_listening;
    QHash<QString, QString> m_sqlCache;
    QHash<QString, QList<std::shared_ptr<const TVoskTableInfo>>> m_tableInfo;
    qint64 m_roundTrips = 0;
    QString m_login;
    QHash<QByteArray, QByteArray> m_prepared; // SQL and parameter types -> statement name
    int m_preparedSerial = 0;
    Dunmere::StatementCache m_statements;
};

namespace Dunmere {
// Connection description of any PGconn, for messages; never includes the password.
QString DescribeConnection(PGconn* conn);
// Text form of a bound value as PostgreSQL reads it; false for null. oid is the type to announce.
bool ParamText(const QVariant& value, QByteArray& text, Oid& oid, int& format);
} // namespace Dunmere
