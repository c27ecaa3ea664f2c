#pragma once
// Internal to dunmere: the statements a connection's queries send again and again, kept prepared
// on the server. An unnamed statement is parsed, analysed and planned anew on every run, which
// for a short SELECT costs as much as running it; a kept one is only bound and run.
//
// A text is kept from its second successful run on, prepared in the same round trip as that run,
// so a text that runs once (literals built in, a one-off from the SQL editor) costs the server
// nothing. Only SELECT, INSERT, UPDATE, DELETE, MERGE, VALUES, TABLE and WITH are kept, and only
// outside a transaction: a kept statement whose table changed its columns fails with 0A000 and
// one removed by DISCARD with 26000, which is harmless (it is sent anew at once) only where the
// failure aborts no transaction. Inside one, statements go unnamed as always.
//
// A kept statement answers as the text sent anew would, also after the schema changed. The
// server analyses a kept statement again after a change of its tables, but with the parameter
// types of its first preparation: where the server chose a type (a text value or null is sent
// untyped), a column retyped since would change what is stored or found. Such a statement runs
// with a guard behind it in its own transaction, which compares the schema's generation (raised
// by every DDL command; one on temporary objects raises it for its own session only) with the
// one it was prepared at: a changed one undoes the run, which is prepared anew and run again in
// the next round trip. Where no event trigger counts DDL the guard fails and such texts go
// unnamed. With every type given, the server's new analysis is the one the text sent anew gets.
//
// The server's memory for a kept statement grows with its text (an IN list of 20,000 literals
// costs megabytes), so long texts are not kept and the kept texts are bounded in bytes as well.

#include <QByteArray>
#include <QHash>

#include <libpq-fe.h>

#include <vector>

namespace Dunmere {

class StatementCache final {
public:
    // Statements kept per connection; the one used longest ago goes when another comes, or when
    // the kept texts together grow past kKeptBytes. Longer texts than kMaxTextBytes are not kept.
    static constexpr int kCapacity = 128;
    static constexpr qsizetype kMaxTextBytes = 8 << 10;
    static constexpr qsizetype kKeptBytes = 256 << 10;
    // Texts remembered as run once, in number and in bytes; past that the ones not kept are
    // forgotten (long texts built with literals would otherwise pile up).
    static constexpr int kSeenCapacity = 2048;
    static constexpr qsizetype kSeenBytes = 1 << 20;

    // What PQexecParams(conn, sql, ...) returns, in one round trip. idle: no transaction open.
    PGresult* Exec(PGconn* conn, bool idle, const QByteArray& sql, int count, const Oid* types,
                   const char* const* values, const int* lengths, const int* formats);

    void Clear();
    // A statement the connection prepared by other means, removed on the server along with the
    // next prepare here (it may belong to a transaction that failed).
    void Drop(const QByteArray& name) { m_toDeallocate.push_back(name); }
    int KeptCount() const { return m_kept; }
    qsizetype KeptBytes() const { return m_keptBytes; }
    // Round trips beyond the one per Exec: a kept statement found stale is sent a second time.
    qint64 ExtraRoundTrips() const { return m_extraTrips; }

    // Whether the statement may be kept: its first word, after blanks, comments and parentheses.
    static bool Keepable(const QByteArray& sql);
    // Whether every parameter has its type given, so that no preparation chooses one.
    static bool Typed(int count, const Oid* types);

private:
    struct Variant {
        std::vector<Oid> types;
        QByteArray name; // empty: run once, not prepared yet
        quint64 lastUse = 0;
        qint64 generation = 0; // the schema's, when prepared with types of the server's choice
    };
    enum class Guard { Unknown, Ready, Missing };
    static bool sameTypes(const Variant& v, int count, const Oid* types);
    Variant* find(const QByteArray& sql, int count, const Oid* types);
    void forget(const QByteArray& sql, const Variant* v);
    void unkeep(const QByteArray& sql, Variant& v);
    void evictOne();
    void forgetSeen();
    bool guardReady(PGconn* conn);
    void guardFailed(const PGresult* res);
    PGresult* runGuarded(PGconn* conn, const QByteArray& sql, Variant& v, int count,
                         const Oid* types, const char* const* values, const int* lengths,
                         const int* formats);
    void staleSince(qint64 generation);
    PGresult* prepareAndRun(PGconn* conn, const QByteArray& sql, int count, const Oid* types,
                            const char* const* values, const int* lengths, const int* formats);

    QHash<QByteArray, std::vector<Variant>> m_statements;
    std::vector<QByteArray> m_toDeallocate; // sent along with the next prepare
    int m_pid = 0;                          // the server process the kept statements live in
    int m_kept = 0;
    qsizetype m_keptBytes = 0;
    Guard m_guard = Guard::Unknown;
    int m_seen = 0;
    qsizetype m_seenBytes = 0;
    quint64 m_tick = 0;
    quint64 m_serial = 0;
    qint64 m_extraTrips = 0;
};

} // namespace Dunmere
