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

    // Transactions whose COMMIT answer was lost while the server stayed away. The layer asks the
    // server about each as soon as a connection is back (at the reconnect of the next statement,
    // or of ReviveIdle) and calls told once, through the event loop of the application's thread,
    // with whether it was stored; for an xid already resolved at once (queued the same way).
    void WhenResolved(const QByteArray& xid, std::function<void(bool stored)> told);
    bool Unresolved(const QByteArray& xid) const { return m_unresolved.contains(xid); }
    QList<QByteArray> UnresolvedXids() const { return m_unresolved.keys(); }
    // Asks now, reconnecting once; nullopt while the server cannot be reached or cannot tell.
    std::optional<bool> ResolveFate(const QByteArray& xid);
    // Runs when a fate became unknown, so that somebody tries ReviveIdle now and then.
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

    // A loss found inside the layer's own transaction ends it here: Commit() says that it was not
    // stored, and Rollback() (harmless on a lost connection) lets the next statement open the
    // connection again. Until one of them, or until the event loop turns, statements are refused
    // as not stored: the rest of that transaction never runs on its own.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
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
    // A lost connection's transaction is over, whoever began it.
    void endLostTransaction();
    // One question straight on the socket, for the layer's work during a reconnect; empty when
    // the answer did not come.
    QByteArray ask(const char* sql, const QByteArray& arg);
    void endStaleBackends();
    // Asks the server about every unresolved transaction; those it can tell are told.
    void resolvePending();
    void resolveNow(const QByteArray& xid);
    std::optional<bool> settled(const QByteArray& xid) const;
    std::optional<bool> askFate(const QByteArray& xid);
    void settle(const QByteArray& xid, bool stored);
    struct TUnresolved {
        QString server; // transaction numbers mean something only on their own server
        QList<std::function<void(bool)>> told;
    };
    // The layer's own statements: settings, transaction control, LISTEN.
    int exec(const QByteArray& sql, const QVariantList& params, bool repeatable);
    PGconn* m_conn = nullptr;
    Dunmere::TOpenTransactionFlag m_ownTransaction;
    // The own transaction went with the connection: its further statements are refused until its
    // owner rolls back, or the event loop turns (the owner's code has returned).
    std::shared_ptr<bool> m_lostTransaction = std::make_shared<bool>(false);
    int m_backend = 0;          // this connection's server process (libpq forgets it at a loss)
    QList<int> m_staleBackends; // server processes of lost connections, ended at a reconnect
    QHash<QByteArray, TUnresolved> m_unresolved;
    QList<QPair<QByteArray, bool>> m_settled; // the latest fates learned, for late questions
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
