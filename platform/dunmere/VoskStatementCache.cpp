#include "VoskStatementCache.h"

#include <cstring>

namespace Dunmere {

namespace {

bool succeeded(const PGresult* res) {
    const ExecStatusType st = PQresultStatus(res);
    return st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
}

// libpq takes no types as "all unknown".
std::vector<Oid> typesOf(int count, const Oid* types) {
    return types ? std::vector<Oid>(types, types + count) : std::vector<Oid>(size_t(count), 0);
}

bool hasState(const PGresult* res, const char* state) {
    const char* s = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    return s && std::strcmp(s, state) == 0;
}

// The schema's generation behind a kept statement whose parameter types the server chose: it
// fails (KXS01, the generation now as detail) once the schema changed.
constexpr const char* kGuardName = "korvex_schema_guard";
constexpr const char* kGuardSql = "SELECT korvex_schema_check($1)";
constexpr Oid kInt8 = 20;

// The first failure among answers, which are cleared otherwise; null when there is none.
PGresult* firstFailure(std::vector<PGresult*>& answers) {
    PGresult* failure = nullptr;
    for (PGresult* r : answers) {
        if (!failure && r && PQresultStatus(r) == PGRES_FATAL_ERROR)
            failure = r;
        else
            PQclear(r);
    }
    answers.clear();
    return failure;
}

// Reads a pipeline segment of `commands` commands up to its sync. firsts gets each command's
// first result (the rest are dropped); false when the connection broke before the sync.
bool readSegment(PGconn* conn, int commands, std::vector<PGresult*>& firsts) {
    bool atCommandStart = true;
    int ends = 0;
    for (;;) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            // A null ends a command's results; more of them than commands means nothing is coming.
            if (++ends > commands || PQstatus(conn) == CONNECTION_BAD)
                return false;
            atCommandStart = true;
            continue;
        }
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            return true;
        }
        if (atCommandStart && int(firsts.size()) < commands)
            firsts.push_back(r);
        else
            PQclear(r);
        atCommandStart = false;
    }
}

} // namespace

bool StatementCache::Keepable(const QByteArray& sql) {
    const char* p = sql.constData();
    const char* const end = p + sql.size();
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '(') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            int depth = 0; // the server nests block comments
            while (p < end) {
                if (p + 1 < end && p[0] == '/' && p[1] == '*') {
                    ++depth;
                    p += 2;
                } else if (p + 1 < end && p[0] == '*' && p[1] == '/') {
                    p += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++p;
                }
            }
        } else {
            break;
        }
    }
    const char* word = p;
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    const QByteArray first = QByteArray(word, p - word).toUpper();
    static const char* const kinds[] = {"SELECT", "INSERT", "UPDATE", "DELETE",
                                        "MERGE",  "VALUES", "TABLE",  "WITH"};
    for (const char* k : kinds)
        if (first == k)
            return true;
    return false;
}

bool StatementCache::Typed(int count, const Oid* types) {
    for (int i = 0; i < count; ++i)
        if (!types || types[i] == 0)
            return false;
    return true;
}

bool StatementCache::sameTypes(const Variant& v, int count, const Oid* types) {
    if (int(v.types.size()) != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (v.types[size_t(i)] != (types ? types[i] : 0))
            return false;
    return true;
}

StatementCache::Variant* StatementCache::find(const QByteArray& sql, int count, const Oid* types) {
    const auto it = m_statements.find(sql);
    if (it == m_statements.end())
        return nullptr;
    for (Variant& v : *it)
        if (sameTypes(v, count, types))
            return &v;
    return nullptr;
}

void StatementCache::forget(const QByteArray& sql, const Variant* v) {
    const auto it = m_statements.find(sql);
    if (it == m_statements.end())
        return;
    auto& variants = *it;
    for (auto i = variants.begin(); i != variants.end(); ++i) {
        if (&*i != v)
            continue;
        if (i->name.isEmpty()) {
            --m_seen;
        } else {
            --m_kept;
            m_keptBytes -= sql.size();
        }
        variants.erase(i);
        break;
    }
    if (variants.empty())
        m_statements.erase(it);
}

void StatementCache::Clear() {
    m_statements.clear();
    m_toDeallocate.clear();
    m_kept = 0;
    m_keptBytes = 0;
    m_seen = 0;
    m_seenBytes = 0;
    m_guard = Guard::Unknown;
}

// The statement is removed on the server along with the next prepare; its text stays remembered
// as run before, so that its next run prepares it again at once.
void StatementCache::unkeep(const QByteArray& sql, Variant& v) {
    m_toDeallocate.push_back(v.name);
    v.name.clear();
    --m_kept;
    m_keptBytes -= sql.size();
    ++m_seen;
}

void StatementCache::evictOne() {
    Variant* oldest = nullptr;
    const QByteArray* text = nullptr;
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
        for (Variant& v : it.value())
            if (!v.name.isEmpty() && (!oldest || v.lastUse < oldest->lastUse)) {
                oldest = &v;
                text = &it.key();
            }
    if (oldest)
        unkeep(*text, *oldest);
}

void StatementCache::staleSince(qint64 generation) {
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
        for (Variant& v : it.value())
            if (!v.name.isEmpty() && !Typed(int(v.types.size()), v.types.data()) &&
                v.generation != generation)
                unkeep(it.key(), v);
}

// Prepared once per server process; a database without the schema's generation keeps no
// statement whose types the server would choose. Where DDL is not counted (the event trigger
// missing or disabled) the guard fails too (KXS02): when a statement is prepared, and at every
// run, so that a trigger dropped under kept statements unkeeps them at their next run.
bool StatementCache::guardReady(PGconn* conn) {
    if (m_guard != Guard::Unknown)
        return m_guard == Guard::Ready;
    ++m_extraTrips;
    PGresult* r = PQprepare(conn, kGuardName, kGuardSql, 1, &kInt8);
    if (PQresultStatus(r) == PGRES_COMMAND_OK || hasState(r, "42P05"))
        m_guard = Guard::Ready;
    else if (PQstatus(conn) == CONNECTION_OK)
        m_guard = Guard::Missing;
    PQclear(r);
    return m_guard == Guard::Ready;
}

// A guard that a DISCARD removed is prepared again; one that fails otherwise (its table gone)
// keeps no more statements whose types the server would choose.
void StatementCache::guardFailed(const PGresult* res) {
    m_guard = hasState(res, "26000") ? Guard::Unknown : Guard::Missing;
}

void StatementCache::forgetSeen() {
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        auto& variants = it.value();
        std::erase_if(variants, [](const Variant& v) { return v.name.isEmpty(); });
        it = variants.empty() ? m_statements.erase(it) : std::next(it);
    }
    m_seen = 0;
    m_seenBytes = 0;
}

PGresult* StatementCache::Exec(PGconn* conn, bool idle, const QByteArray& sql, int count,
                               const Oid* types, const char* const* values, const int* lengths,
                               const int* formats) {
    const auto unnamed = [&] {
        return PQexecParams(conn, sql.constData(), count, types, values, lengths, formats, 0);
    };
    if (!idle || !conn || PQstatus(conn) != CONNECTION_OK)
        return unnamed();
    // A connection opened again is a new server process, which knows none of the statements.
    if (const int pid = PQbackendPID(conn); pid != m_pid) {
        Clear();
        m_pid = pid;
    }
    Variant* v = find(sql, count, types);
    if (v && !v->name.isEmpty()) {
        v->lastUse = ++m_tick;
        if (!Typed(count, types))
            return runGuarded(conn, sql, *v, count, types, values, lengths, formats);
        PGresult* res =
            PQexecPrepared(conn, v->name.constData(), count, values, lengths, formats, 0);
        if (PQresultStatus(res) != PGRES_FATAL_ERROR || PQtransactionStatus(conn) != PQTRANS_IDLE)
            return res;
        // Its table's columns changed (0A000), or a DISCARD removed it (26000): the statement did
        // not run, and outside a transaction it can be prepared anew at once.
        const bool stale = hasState(res, "0A000");
        if (!stale && !hasState(res, "26000"))
            return res;
        PQclear(res);
        unkeep(sql, *v);
        if (!stale) { // DISCARD took it already, and the guard with it
            m_toDeallocate.pop_back();
            m_guard = Guard::Unknown;
        }
        ++m_extraTrips;
        return prepareAndRun(conn, sql, count, types, values, lengths, formats);
    }
    if (v)
        return prepareAndRun(conn, sql, count, types, values, lengths, formats);
    PGresult* res = unnamed();
    if (succeeded(res) && Keepable(sql) && sql.size() <= kMaxTextBytes) {
        m_statements[sql].push_back({typesOf(count, types), {}, 0});
        m_seenBytes += sql.size();
        if (++m_seen > kSeenCapacity || m_seenBytes > kSeenBytes)
            forgetSeen();
    }
    return res;
}

PGresult* StatementCache::runGuarded(PGconn* conn, const QByteArray& sql, Variant& v, int count,
                                     const Oid* types, const char* const* values,
                                     const int* lengths, const int* formats) {
    if (!PQenterPipelineMode(conn))
        return PQexecParams(conn, sql.constData(), count, types, values, lengths, formats, 0);
    // The guard runs after the statement: the statement's locks keep DDL on its tables out until
    // the sync, so any change that it may have been analysed under is visible to the guard.
    const QByteArray generation = QByteArray::number(v.generation);
    const char* guardValues[1] = {generation.constData()};
    const bool sent =
        PQsendQueryPrepared(conn, v.name.constData(), count, values, lengths, formats, 0) &&
        PQsendQueryPrepared(conn, kGuardName, 1, guardValues, nullptr, nullptr, 0) &&
        PQpipelineSync(conn);
    std::vector<PGresult*> answers;
    const bool answered = sent && readSegment(conn, 2, answers) && answers.size() == 2;
    PQexitPipelineMode(conn);
    if (!answered) {
        // Without the sync nobody knows whether the transaction committed: the answer is lost,
        // unless the statement's own error came.
        return firstFailure(answers);
    }
    PGresult* res = answers[0];
    PGresult* guard = answers[1];
    if (succeeded(res) && succeeded(guard)) {
        PQclear(guard);
        return res;
    }
    // Either failure ended the transaction at the sync: nothing of the run stays.
    if (hasState(guard, "KXS01")) {
        staleSince(QByteArray(PQresultErrorField(guard, PG_DIAG_MESSAGE_DETAIL)).toLongLong());
    } else if (!succeeded(res) && !hasState(res, "26000")) {
        // The statement failed, perhaps because a schema it does not fit analysed it anew: the
        // guard alone tells whether the failure is the text's own.
        ++m_extraTrips;
        PGresult* check = PQexecPrepared(conn, kGuardName, 1, guardValues, nullptr, nullptr, 0);
        if (succeeded(check) || PQstatus(conn) != CONNECTION_OK) {
            PQclear(check);
            PQclear(guard);
            return res;
        }
        if (hasState(check, "KXS01"))
            staleSince(QByteArray(PQresultErrorField(check, PG_DIAG_MESSAGE_DETAIL)).toLongLong());
        else
            guardFailed(check);
        PQclear(check);
    } else {
        // The guard failed, or a DISCARD took it along with the statement.
        guardFailed(succeeded(res) ? guard : res);
    }
    PQclear(res);
    PQclear(guard);
    if (Variant* again = find(sql, count, types); again && !again->name.isEmpty())
        unkeep(sql, *again);
    ++m_extraTrips;
    return prepareAndRun(conn, sql, count, types, values, lengths, formats);
}

PGresult* StatementCache::prepareAndRun(PGconn* conn, const QByteArray& sql, int count,
                                        const Oid* types, const char* const* values,
                                        const int* lengths, const int* formats) {
    const auto unnamed = [&] {
        return PQexecParams(conn, sql.constData(), count, types, values, lengths, formats, 0);
    };
    const bool guarded = !Typed(count, types);
    if (guarded && !guardReady(conn)) {
        if (Variant* v = find(sql, count, types))
            forget(sql, v);
        return unnamed();
    }
    if (!PQenterPipelineMode(conn))
        return unnamed();
    const QByteArray name = "korvex_auto_" + QByteArray::number(++m_serial);
    // Parse, bind and run go in one flight; statements given up are removed behind it, each in a
    // segment of its own so that a failure there touches nothing else. A guarded statement is
    // preceded by the schema's generation, read before the parse so that a change in between
    // shows at its next run.
    const char* const asked[1] = {nullptr};
    const bool sent =
        (!guarded || PQsendQueryPrepared(conn, kGuardName, 1, asked, nullptr, nullptr, 0)) &&
        PQsendPrepare(conn, name.constData(), sql.constData(), count, types) &&
        PQsendQueryPrepared(conn, name.constData(), count, values, lengths, formats, 0) &&
        PQpipelineSync(conn);
    std::vector<QByteArray> dropping;
    dropping.swap(m_toDeallocate);
    int dropSegments = 0;
    for (const QByteArray& old : dropping) {
        const QByteArray stmt = "DEALLOCATE " + old;
        if (!sent ||
            !PQsendQueryParams(conn, stmt.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
            !PQpipelineSync(conn))
            break;
        ++dropSegments;
    }
    const int commands = guarded ? 3 : 2;
    std::vector<PGresult*> answers;
    const bool answered =
        sent && readSegment(conn, commands, answers) && int(answers.size()) == commands;
    bool drained = answered;
    for (int i = 0; drained && i < dropSegments; ++i) {
        std::vector<PGresult*> dropped;
        drained = readSegment(conn, 1, dropped);
        for (PGresult* r : dropped)
            PQclear(r);
    }
    // A connection that broke stays in pipeline mode until it is opened anew, which ends it.
    PQexitPipelineMode(conn);
    if (!answered) {
        // The caller sees the first error, as from an unnamed run, and reconnects; the new server
        // process starts without kept statements. Without the sync nobody knows whether the
        // statement's transaction committed: a good answer before it counts as lost.
        return firstFailure(answers);
    }
    PGresult* generation = guarded ? answers[0] : nullptr;
    PGresult* prepared = answers[size_t(commands - 2)];
    PGresult* res = answers[size_t(commands - 1)];
    Variant* v = find(sql, count, types);
    if (guarded && !succeeded(generation)) {
        // The guard failed: nothing ran; the text goes unnamed this time.
        guardFailed(generation);
        for (PGresult* r : answers)
            PQclear(r);
        if (v)
            forget(sql, v);
        ++m_extraTrips;
        return unnamed();
    }
    const qint64 now = generation ? QByteArray(PQgetvalue(generation, 0, 0)).toLongLong() : 0;
    PQclear(generation);
    if (!succeeded(prepared)) {
        // The server refused the text now (a table gone, say): that error is the answer, and
        // the text is treated as new again.
        if (v)
            forget(sql, v);
        PQclear(res);
        return prepared;
    }
    PQclear(prepared);
    if (!v) {
        m_statements[sql].push_back({typesOf(count, types), {}, 0});
        ++m_seen;
        v = find(sql, count, types);
    }
    v->name = name;
    v->lastUse = ++m_tick;
    v->generation = now;
    --m_seen;
    ++m_kept;
    m_keptBytes += sql.size();
    while (m_kept > kCapacity || m_keptBytes > kKeptBytes)
        evictOne();
    return res;
}

} // namespace Dunmere
