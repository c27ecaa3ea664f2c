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

#include <QByteArray>
#include <QHash>

#include <libpq-fe.h>

#include <vector>

namespace Dunmere {

class StatementCache final {
public:
    // Statements kept per connection; the one used longest ago goes when another comes.
    static constexpr int kCapacity = 128;
    // Texts remembered as run once, in number and in bytes; past that the ones not kept are
    // forgotten (long texts built with literals would otherwise pile up).
    static constexpr int kSeenCapacity = 2048;
    static constexpr qsizetype kSeenBytes = 1 << 20;

    // What PQexecParams(conn, sql, ...) returns, in one round trip. idle: no transaction open.
    PGresult* Exec(PGconn* conn, bool idle, const QByteArray& sql, int count, const Oid* types,
                   const char* const* values, const int* lengths, const int* formats);

    void Clear();
    int KeptCount() const { return m_kept; }
    // Round trips beyond the one per Exec: a kept statement found stale is sent a second time.
    qint64 ExtraRoundTrips() const { return m_extraTrips; }

    // Whether the statement may be kept: its first word, after blanks, comments and parentheses.
    static bool Keepable(const QByteArray& sql);

private:
    struct Variant {
        std::vector<Oid> types;
        QByteArray name; // empty: run once, not prepared yet
        quint64 lastUse = 0;
    };
    static bool sameTypes(const Variant& v, int count, const Oid* types);
    Variant* find(const QByteArray& sql, int count, const Oid* types);
    void forget(const QByteArray& sql, const Variant* v);
    void evictOne();
    void forgetSeen();
    PGresult* prepareAndRun(PGconn* conn, const QByteArray& sql, int count, const Oid* types,
                            const char* const* values, const int* lengths, const int* formats);

    QHash<QByteArray, std::vector<Variant>> m_statements;
    std::vector<QByteArray> m_toDeallocate; // sent along with the next prepare
    int m_pid = 0; // the server process the kept statements live in
    int m_kept = 0;
    int m_seen = 0;
    qsizetype m_seenBytes = 0;
    quint64 m_tick = 0;
    quint64 m_serial = 0;
    qint64 m_extraTrips = 0;
};

} // namespace Dunmere
