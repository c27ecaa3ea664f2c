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

bool StatementCache::sameTypes(const Variant& v, int count, const Oid* types) {
    if (int(v.types.size()) != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (v.types[size_t(i)] != (types ? types[i] : 0))
            return false;
    return true;
}

StatementCache::Variant* StatementCache::find(const QByteArray& sql, int count,
                                              const Oid* types) {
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
        if (i->name.isEmpty())
            --m_seen;
        else
            --m_kept;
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
    m_seen = 0;
    m_seenBytes = 0;
}

void StatementCache::evictOne() {
    Variant* oldest = nullptr;
    for (auto& variants : m_statements)
        for (Variant& v : variants)
            if (!v.name.isEmpty() && (!oldest || v.lastUse < oldest->lastUse))
                oldest = &v;
    if (!oldest)
        return;
    // It stays remembered as run before, so that its next run prepares it again at once.
    m_toDeallocate.push_back(oldest->name);
    oldest->name.clear();
    --m_kept;
    ++m_seen;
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
        PGresult* res = PQexecPrepared(conn, v->name.constData(), count, values, lengths, formats, 0);
        if (PQresultStatus(res) != PGRES_FATAL_ERROR ||
            PQtransactionStatus(conn) != PQTRANS_IDLE)
            return res;
        // Its table's columns changed (0A000), or a DISCARD removed it (26000): the statement did
        // not run, and outside a transaction it can be prepared anew at once.
        const bool stale = hasState(res, "0A000");
        if (!stale && !hasState(res, "26000"))
            return res;
        PQclear(res);
        if (stale)
            m_toDeallocate.push_back(v->name);
        v->name.clear();
        --m_kept;
        ++m_seen;
        ++m_extraTrips;
        return prepareAndRun(conn, sql, count, types, values, lengths, formats);
    }
    if (v)
        return prepareAndRun(conn, sql, count, types, values, lengths, formats);
    PGresult* res = unnamed();
    if (succeeded(res) && Keepable(sql)) {
        m_statements[sql].push_back({typesOf(count, types), {}, 0});
        m_seenBytes += sql.size();
        if (++m_seen > kSeenCapacity || m_seenBytes > kSeenBytes)
            forgetSeen();
    }
    return res;
}

PGresult* StatementCache::prepareAndRun(PGconn* conn, const QByteArray& sql, int count,
                                        const Oid* types, const char* const* values,
                                        const int* lengths, const int* formats) {
    if (!PQenterPipelineMode(conn))
        return PQexecParams(conn, sql.constData(), count, types, values, lengths, formats, 0);
    const QByteArray name = "korvex_auto_" + QByteArray::number(++m_serial);
    // Parse, bind and run go in one flight; statements given up are removed behind it, each in a
    // segment of its own so that a failure there touches nothing else.
    const bool sent =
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
    std::vector<PGresult*> answers;
    const bool answered = sent && readSegment(conn, 2, answers);
    bool drained = answered;
    for (int i = 0; drained && i < dropSegments; ++i) {
        std::vector<PGresult*> dropped;
        drained = readSegment(conn, 1, dropped);
        for (PGresult* r : dropped)
            PQclear(r);
    }
    // A connection that broke stays in pipeline mode until it is opened anew, which ends it.
    PQexitPipelineMode(conn);
    PGresult* prepared = answers.size() > 0 ? answers[0] : nullptr;
    PGresult* res = answers.size() > 1 ? answers[1] : nullptr;
    if (!answered) {
        // The caller sees the first error, as from an unnamed run, and reconnects; the new server
        // process starts without kept statements. An answer that came stands even when the
        // connection broke behind it: the statement ran.
        if (prepared && PQresultStatus(prepared) == PGRES_FATAL_ERROR) {
            PQclear(res);
            return prepared;
        }
        PQclear(prepared);
        if (res && PQresultStatus(res) == PGRES_FATAL_ERROR)
            return res;
        PQclear(res);
        return nullptr;
    }
    Variant* v = find(sql, count, types);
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
    --m_seen;
    if (++m_kept > kCapacity)
        evictOne();
    return res;
}

} // namespace Dunmere
