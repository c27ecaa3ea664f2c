#include "VoskDatabase.h"

#include "VoskDbErrors.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

#include <QPointer>
#include <QThread>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include <poll.h>

namespace {

// A reconnect that took this long met a server that does not answer (not one that refuses).
constexpr int kAwayAfterMs = 1000;
constexpr int kAwayForMs = 3000;

QString fromPg(const char* s) {
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

QString composeMessage(const QString& message, const QString& server, const QString& state,
                       int position) {
    QString text = message;
    if (!server.isEmpty())
        text += QStringLiteral(": ") + server;
    if (!state.isEmpty())
        text += QStringLiteral(" (SQLSTATE %1)").arg(state);
    if (position > 0)
        text += QStringLiteral(", Position %1").arg(position);
    return text;
}

// Oids of the built-in types we announce for bound values.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt4 = 23, kFloat8 = 701, kDate = 1082,
              kTime = 1083, kTimestamp = 1114;

} // namespace

EVoskDatabaseError::EVoskDatabaseError(const QString& message, const QString& serverMessage,
                                       const QString& sqlState, int position, const QString& sql)
    : EVoskException(composeMessage(message, serverMessage, sqlState, position)),
      m_serverMessage(serverMessage), m_sqlState(sqlState), m_position(position), m_sql(sql) {}

EVoskDatabaseError EVoskDatabaseError::Translated(const QString& sentence,
                                                  const EVoskDatabaseError& from) {
    EVoskDatabaseError e(from);
    e.setMessage(sentence);
    e.m_translated = true;
    return e;
}

namespace {
QString lostSentence(EVoskConnectionLost::TFate fate, bool willResolve) {
    switch (fate) {
    case EVoskConnectionLost::TFate::NotSent:
        return QStringLiteral("Keine Verbindung zur Datenbank. Es wurde nichts ausgeführt; bitte "
                              "versuchen Sie es erneut, sobald die Verbindung wieder besteht.");
    case EVoskConnectionLost::TFate::NotStored:
        return QStringLiteral("Die Verbindung zur Datenbank ist abgebrochen. Die Änderungen wurden "
                              "nicht gespeichert.");
    case EVoskConnectionLost::TFate::Unknown:
        break;
    }
    if (willResolve)
        return QStringLiteral("Die Verbindung zur Datenbank ist abgebrochen, bevor der Server "
                              "antwortete. Ob die Änderung gespeichert wurde, ist noch nicht "
                              "bekannt; es wird geprüft, sobald die Verbindung wieder besteht. "
                              "Bitte wiederholen Sie die Änderung bis dahin nicht.");
    return QStringLiteral("Die Verbindung zur Datenbank ist abgebrochen, bevor der Server "
                          "antwortete. Ob die Änderung gespeichert wurde, ist nicht bekannt; bitte "
                          "prüfen Sie es, bevor Sie sie wiederholen.");
}
} // namespace

EVoskConnectionLost::EVoskConnectionLost(TFate fate, const QString& serverMessage,
                                         const QString& sql, const QByteArray& xid)
    : EVoskDatabaseError(lostSentence(fate, !xid.isEmpty()), serverMessage,
                         fate == TFate::NotSent ? QStringLiteral("08001") : QStringLiteral("08006"),
                         0, sql),
      m_fate(fate), m_xid(fate == TFate::Unknown ? xid : QByteArray()) {
    setMessage(lostSentence(fate, !m_xid.isEmpty()));
    markTranslated();
}

QString EVoskDatabaseError::Details() const {
    return composeMessage(QString(), m_serverMessage, m_sqlState, m_position)
        .mid(m_serverMessage.isEmpty() ? 0 : 2);
}

namespace Dunmere {

QString DescribeConnection(PGconn* conn) {
    if (!conn)
        return QStringLiteral("(keine)");
    QStringList parts;
    PQconninfoOption* opts = PQconninfo(conn);
    for (const char* key : {"host", "hostaddr", "port", "dbname", "user"}) {
        for (PQconninfoOption* o = opts; o && o->keyword; ++o) {
            if (qstrcmp(o->keyword, key) == 0 && o->val && *o->val)
                parts << QStringLiteral("%1=%2").arg(QLatin1String(key), QString::fromUtf8(o->val));
        }
    }
    PQconninfoFree(opts);
    return parts.join(u' ');
}

namespace {
// The number in the buffer a query keeps per parameter, which setNum would free and allocate anew.
template <class N> void setDecimal(QByteArray& text, N n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    text.resize(end - digits);
    std::memcpy(text.data(), digits, size_t(end - digits));
}
} // namespace

bool ParamText(const QVariant& value, QByteArray& text, Oid& oid, int& format) {
    format = 0;
    oid = 0;
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        oid = kBool;
        text = value.toBool() ? "t" : "f";
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        oid = kInt4;
        setDecimal(text, value.toInt());
        break;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        oid = kInt8;
        setDecimal(text, value.toLongLong());
        break;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        oid = kInt8;
        setDecimal(text, value.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        oid = kFloat8;
        const double d = value.toDouble();
        if (std::isnan(d))
            text = "NaN";
        else if (std::isinf(d))
            text = d > 0 ? "Infinity" : "-Infinity";
        else
            text.setNum(d, 'g', 17);
        break;
    }
    case QMetaType::QDate:
        oid = kDate;
        text = value.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::QTime:
        oid = kTime;
        text = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
        break;
    case QMetaType::QDateTime:
        // Our timestamps carry no zone: the local wall time is what the ERP stores.
        oid = kTimestamp;
        text = value.toDateTime()
                   .toLocalTime()
                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                   .toLatin1();
        break;
    case QMetaType::QByteArray:
        oid = kBytea;
        format = 1;
        text = value.toByteArray();
        break;
    default:
        // Text stays untyped so that the server infers the type from the context, as for a literal.
        text = value.toString().toUtf8();
        break;
    }
    return true;
}

} // namespace Dunmere

// ---- the owner of a lost transaction ------------------------------------------------------------

namespace {

// A mark of the event delivery an action runs in: a deferred deletion posted to it is carried
// out once control is back in the event loop that delivered the action, that is when the action
// has returned; loops and deliveries nested inside the action (a question, processEvents) leave
// it alone. The mark takes the deletion as that news, counts a round and waits for the next
// action.
class TDeliveryMark final : public QObject {
public:
    using QObject::QObject;
    quint64 Round() const { return m_round; }

protected:
    bool event(QEvent* e) override;

private:
    quint64 m_round = 0;
};

// The marks, children of the application (so that none outlives it), reused.
class TDeliveryMarks final : public QObject {
public:
    static TDeliveryMarks* Instance() {
        static QPointer<TDeliveryMarks> marks;
        QCoreApplication* app = QCoreApplication::instance();
        if (!marks && app && QThread::currentThread() == app->thread())
            marks = new TDeliveryMarks(app);
        return marks;
    }
    // A mark for the delivery that runs now; null off the application's thread, and for code
    // that runs in no delivery at all (start-up code), for which a nested loop would count as its
    // return.
    TDeliveryMark* Take() {
        if (QThread::currentThread() != thread())
            return nullptr;
        TDeliveryMark* mark = nullptr;
        if (m_free.empty()) {
            mark = new TDeliveryMark(this);
        } else {
            mark = m_free.back();
            m_free.pop_back();
        }
        auto* e = new QDeferredDeleteEvent();
        QCoreApplication::postEvent(mark, e);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
        const int level = e->loopLevel() + e->scopeLevel();
#else
        const int level = e->loopLevel();
#endif
        if (level > 0)
            return mark;
        QCoreApplication::removePostedEvents(mark, QEvent::DeferredDelete);
        m_free.push_back(mark);
        return nullptr;
    }
    void Free(TDeliveryMark* mark) { m_free.push_back(mark); }

private:
    using QObject::QObject;
    std::vector<TDeliveryMark*> m_free;
};

bool TDeliveryMark::event(QEvent* e) {
    if (e->type() != QEvent::DeferredDelete)
        return QObject::event(e);
    ++m_round;
    if (TDeliveryMarks* marks = TDeliveryMarks::Instance())
        marks->Free(this);
    return true;
}

bool deliveryReturned(const QPointer<QObject>& mark, quint64 round) {
    return !mark || static_cast<const TDeliveryMark*>(mark.data())->Round() != round;
}

} // namespace

// Watches the deliveries of the application's thread while a lost transaction waits for its owner:
// one that begins no deeper than the owner's own (another action, run before the event loop came
// round to the owner's mark) sees the mark deleted first.
class TVoskOwnerWatch final : public QObject {
public:
    static TVoskOwnerWatch& Instance() {
        static QPointer<TVoskOwnerWatch> watch;
        if (!watch)
            watch = new TVoskOwnerWatch(QCoreApplication::instance());
        return *watch;
    }
    static void Forget(TVoskDatabase* db) {
        if (QCoreApplication::instance() && s_any)
            Instance().remove(db);
    }
    void Add(TVoskDatabase* db) {
        if (m_waiting.isEmpty())
            QCoreApplication::instance()->installEventFilter(this);
        if (!m_waiting.contains(db))
            m_waiting.append(db);
        s_any = true;
    }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        if (m_waiting.isEmpty() || m_busy)
            return false;
        m_busy = true;
        for (TVoskDatabase* db : QList<TVoskDatabase*>(m_waiting)) {
            if (!db->ownerReturned())
                QCoreApplication::sendPostedEvents(db->m_owner, QEvent::DeferredDelete);
            if (db->ownerReturned())
                db->forgetLostTransaction();
        }
        m_busy = false;
        return false;
    }

private:
    explicit TVoskOwnerWatch(QObject* parent) : QObject(parent) {}
    void remove(TVoskDatabase* db) {
        m_waiting.removeAll(db);
        if (m_waiting.isEmpty()) {
            QCoreApplication::instance()->removeEventFilter(this);
            s_any = false;
        }
    }
    QList<TVoskDatabase*> m_waiting;
    bool m_busy = false;
    static inline bool s_any = false;
};

TVoskDatabase::~TVoskDatabase() {
    Disconnect();
    TVoskOwnerWatch::Forget(this);
}

namespace {

// A peer that vanished without a word (a pulled cable, a sleeping laptop) is noticed within half a
// minute on both sides instead of the system's two hours: libpq's keepalives and user timeout
// here, the server's for its side in sessionSettings. They apply to TCP; a local socket has no
// such peer. Given before the caller's conninfo, which may set them otherwise.
PGconn* connectWithKeepalives(const QByteArray& info) {
    const char* const keywords[] = {"keepalives",
                                    "keepalives_idle",
                                    "keepalives_interval",
                                    "keepalives_count",
                                    "tcp_user_timeout",
                                    "dbname",
                                    nullptr};
    const char* const values[] = {"1", "10", "5", "3", "30000", info.constData(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

// What every session runs before anything else. Field conversion reads ISO dates; full float
// precision keeps doubles exact. A transaction left idle (its client gone, or a dialog forgotten
// open) is ended by the server before its locks hold up everybody; a lock wait ends with a
// message instead of a frozen window.
QByteArray sessionSettings(const PGconn* conn) {
    QByteArray sql = "SET DateStyle = ISO, YMD; SET extra_float_digits = 3; "
                     "SET idle_in_transaction_session_timeout = '60s'; "
                     "SET lock_timeout = '30s'; SET tcp_keepalives_idle = 10; "
                     "SET tcp_keepalives_interval = 5; SET tcp_keepalives_count = 3";
    if (PQserverVersion(conn) >= 120000)
        sql += "; SET tcp_user_timeout = 30000";
    return sql;
}

// Who this session is (its server process and when that began: a process number alone may be
// another session's by the time it is used), and the history of the server: its system
// identifier (a cluster of its own, such as one a backup was restored into, has another), its
// timeline (a new one after a restore to a point in time or a failover) and the database (one
// made anew has another). Transaction numbers mean something only within that history.
constexpr const char* kIdentity =
    "SELECT (extract(epoch FROM a.backend_start) * 1000000)::bigint, "
    "(SELECT s.system_identifier::text FROM pg_catalog.pg_control_system() s), "
    "CASE WHEN NOT pg_catalog.pg_is_in_recovery() "
    "THEN left(pg_catalog.pg_walfile_name(pg_catalog.pg_current_wal_lsn()), 8) END, "
    "(SELECT d.oid::text FROM pg_catalog.pg_database d WHERE d.datname = current_database()) "
    "FROM pg_catalog.pg_stat_activity a WHERE a.pid = pg_catalog.pg_backend_pid()";
// For a server that keeps its control data or its WAL position from the role: identifier and
// timeline stay unknown.
constexpr const char* kIdentityPlain =
    "SELECT (extract(epoch FROM a.backend_start) * 1000000)::bigint, NULL, NULL, "
    "(SELECT d.oid::text FROM pg_catalog.pg_database d WHERE d.datname = current_database()) "
    "FROM pg_catalog.pg_stat_activity a WHERE a.pid = pg_catalog.pg_backend_pid()";

} // namespace

// In the settings' round trip: a connection costs no question more for knowing itself, unless
// the server refuses a part of it to the role.
void TVoskDatabase::announce() {
    const QByteArray settings = sessionSettings(m_conn);
    const auto run = [this](const QByteArray& sql) {
        return Check(Run([&] { return PQexec(m_conn, sql.constData()); }, true, sql), sql);
    };
    PGresult* r = nullptr;
    try {
        r = run(settings + "; " + kIdentity);
    } catch (const EVoskConnectionLost&) {
        throw;
    } catch (const EVoskDatabaseError&) {
        // The failure took the settings of its implicit transaction along.
        exec(settings, {}, true);
        try {
            r = run(kIdentityPlain);
        } catch (const EVoskConnectionLost&) {
            throw;
        } catch (const EVoskDatabaseError&) {
        }
    }
    const bool row = r && PQntuples(r) == 1 && PQnfields(r) == 4;
    const auto text = [&](int col) {
        return row && !PQgetisnull(r, 0, col) ? QByteArray(PQgetvalue(r, 0, col)) : QByteArray();
    };
    m_session = {PQbackendPID(m_conn), text(0).toLongLong()};
    m_history = text(1) + ':' + text(2) + ':' + text(3);
    PQclear(r);
}

void TVoskDatabase::Connect(const QString& conninfo) {
    Disconnect();
    const QByteArray info = conninfo.toUtf8();
    PGconn* c = connectWithKeepalives(info);
    if (!c)
        throw EVoskDatabaseError(QStringLiteral("Keine Verbindung zur Datenbank möglich (kein "
                                                "Speicher für die Verbindung)"));
    if (PQstatus(c) != CONNECTION_OK) {
        const QString server = fromPg(PQerrorMessage(c));
        QString tried = Dunmere::DescribeConnection(c);
        if (!conninfo.isEmpty() && conninfo.startsWith(QLatin1String("postgres")))
            tried = conninfo.section(u'@', -1); // the URI without user and password
        PQfinish(c);
        throw EVoskDatabaseError(
            QStringLiteral("Keine Verbindung zur Datenbank möglich (%1)")
                .arg(tried.isEmpty() ? QStringLiteral("libpq-Umgebung") : tried),
            server, QStringLiteral("08001"));
    }
    PQsetClientEncoding(c, "UTF8");
    m_conn = c;
    m_broken = false;
    m_ownTransaction = false;
    forgetLostTransaction();
    m_staleSessions.clear();
    announce();
}

void TVoskDatabase::SetSessionSetting(const QString& name, const QString& value) {
    exec("SELECT set_config($1, $2, false)", {name, value}, true);
    for (auto& s : m_sessionSettings)
        if (s.first == name) {
            s.second = value;
            return;
        }
    m_sessionSettings.append({name, value});
}

void TVoskDatabase::Listen(const QString& channel) {
    QString quoted = channel;
    quoted.replace(u'"', QStringLiteral("\"\""));
    exec(QStringLiteral("LISTEN \"%1\"").arg(quoted).toUtf8(), {}, true);
    if (!m_listening.contains(channel))
        m_listening.append(channel);
}

bool TVoskDatabase::Idle() const {
    return m_conn && !m_ownTransaction && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

// A broken socket shows as readable (an end of file or the server's last words): reading it
// lets libpq find the loss before a statement is sent into it. Notifications read on the way stay
// queued for PQnotifies.
void TVoskDatabase::probe() {
    for (int round = 0; round < 4 && PQstatus(m_conn) == CONNECTION_OK; ++round) {
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        if (p.fd < 0 || ::poll(&p, 1, 0) <= 0)
            return;
        if (!PQconsumeInput(m_conn))
            return;
    }
}

void TVoskDatabase::NoteLoss() {
    if (AfterLoss)
        AfterLoss();
}

void TVoskDatabase::Ready() {
    if (!m_conn)
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::NotSent);
    if (m_lost) {
        if (!ownerReturned())
            throw EVoskConnectionLost(EVoskConnectionLost::TFate::NotStored);
        forgetLostTransaction();
    }
    probe();
    const bool ok = PQstatus(m_conn) == CONNECTION_OK;
    if (ok && (!m_broken || m_resetting))
        return;
    const QString server = fromPg(PQerrorMessage(m_conn));
    if (!ok)
        NoteLoss();
    if (m_ownTransaction) {
        endLostTransaction();
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::NotStored, server);
    }
    if (!m_resetting && m_resetBudget == 0 && !m_awayUntil.hasExpired())
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::NotSent, m_awayMessage);
    if (m_resetting)
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::NotSent, server);
    QElapsedTimer waited;
    waited.start();
    if (!reset()) {
        m_awayMessage = fromPg(PQerrorMessage(m_conn));
        if (m_resetBudget == 0 && waited.elapsed() >= kAwayAfterMs)
            m_awayUntil.setRemainingTime(kAwayForMs);
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::NotSent, m_awayMessage);
    }
}

bool TVoskDatabase::Revive() {
    try {
        Ready();
        return true;
    } catch (const EVoskConnectionLost&) {
        return false;
    }
}

bool TVoskDatabase::ReviveIdle() {
    // A lost transaction's owner is still at work (a dialog of its own is open): the connection
    // stays as it is until the owner has heard of the loss.
    if (m_lost && ownerReturned())
        forgetLostTransaction();
    if (!m_conn || m_resetting || m_ownTransaction || m_lost)
        return false;
    if (PQstatus(m_conn) == CONNECTION_OK && !m_broken) {
        // Busy: a statement, a stream or a transaction; its own end finds out about the socket.
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE || PQisBusy(m_conn))
            return true;
        probe();
        if (PQstatus(m_conn) == CONNECTION_OK) {
            resolvePending();
            return true;
        }
    }
    // Lost: opened again, which asks about unknown fates and tells whoever listens. A server
    // that does not answer at all holds up the window no longer than a moment.
    m_resetBudget = 2000;
    const bool revived = Revive();
    m_resetBudget = 0;
    return revived;
}

void TVoskDatabase::endLostTransaction() {
    if (!m_ownTransaction)
        return;
    m_ownTransaction = false;
    m_lost = true;
    // Begun inside an event delivery of the application's thread: a later delivery no deeper
    // is another action's. Begun outside any (start-up code, a worker), only its owner ends it.
    if (m_ownerMarked && !ownerReturned() && !m_lostWatched) {
        m_lostWatched = true;
        TVoskOwnerWatch::Instance().Add(this);
    }
}

void TVoskDatabase::forgetLostTransaction() {
    m_lost = false;
    if (m_lostWatched) {
        m_lostWatched = false;
        TVoskOwnerWatch::Forget(this);
    }
}

bool TVoskDatabase::ownerReturned() const {
    return m_ownerMarked && deliveryReturned(m_owner, m_ownerRound);
}

bool TVoskDatabase::reset() {
    m_resetting = true;
    // Until everything is announced again a statement would run as somebody else.
    m_broken = true;
    // The old server process may not know yet that its client is gone (a pulled cable): it keeps
    // its transaction's locks until it is ended.
    if (m_session.pid > 0 && m_session.started > 0)
        m_staleSessions.append(m_session);
    m_session = {};
    if (m_resetBudget > 0)
        resetWithin(m_resetBudget);
    else
        PQreset(m_conn);
    // The new server process knows no statement of the old one.
    m_prepared.clear();
    bool ok = PQstatus(m_conn) == CONNECTION_OK;
    if (ok) {
        PQsetClientEncoding(m_conn, "UTF8");
        try {
            announce();
            for (const auto& s : std::as_const(m_sessionSettings))
                exec("SELECT set_config($1, $2, false)", {s.first, s.second}, true);
            for (const QString& channel : std::as_const(m_listening)) {
                QString quoted = channel;
                quoted.replace(u'"', QStringLiteral("\"\""));
                exec(QStringLiteral("LISTEN \"%1\"").arg(quoted).toUtf8(), {}, true);
            }
        } catch (const EVoskDatabaseError&) {
            ok = false;
        }
    }
    if (ok) {
        endStaleBackends();
        resolvePending();
        ok = PQstatus(m_conn) == CONNECTION_OK;
    }
    m_resetting = false;
    if (!ok)
        return false;
    m_broken = false;
    m_awayUntil = QDeadlineTimer(0);
    if (AfterReset)
        AfterReset();
    return true;
}

// PQreset with a deadline: a connection not made by then is left half made, and the next
// statement's reconnect starts it afresh.
void TVoskDatabase::resetWithin(int ms) {
    if (!PQresetStart(m_conn))
        return;
    const QDeadlineTimer deadline(ms);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        pollfd p{PQsocket(m_conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        if (p.fd < 0 || left <= 0)
            return;
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        state = PQresetPoll(m_conn);
    }
}

PGresult* TVoskDatabase::ask(const char* sql, const QList<QByteArray>& args) {
    std::vector<const char*> values;
    for (const QByteArray& a : args)
        values.push_back(a.constData());
    ++m_roundTrips;
    return PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr,
                        0);
}

// Only the process of the old session itself: its number, and when it began (a number may have
// been given to another process since), of this role, not this connection. A server that knows
// how waits a moment for it to go, so that its locks and its transaction are gone when the
// retry runs and the fate of its COMMIT is asked.
void TVoskDatabase::endStaleBackends() {
    const QByteArray sql =
        QByteArray("SELECT count(pg_terminate_backend(pid") +
        (PQserverVersion(m_conn) >= 140000 ? ", 100" : "") +
        ")) FROM pg_stat_activity WHERE pid = $1::int AND (extract(epoch FROM backend_start) * "
        "1000000)::bigint = $2::bigint AND pid <> pg_backend_pid() AND usename = current_user";
    for (const TSession& old : std::as_const(m_staleSessions))
        PQclear(
            ask(sql.constData(), {QByteArray::number(old.pid), QByteArray::number(old.started)}));
    if (PQstatus(m_conn) == CONNECTION_OK)
        m_staleSessions.clear();
}

// One question per transaction, never a wait: one still in progress belongs to a server process
// that has not ended yet (one that could not be ended, or has not noticed the loss); it is asked
// again at the next idle try. An answer is taken only from the history the transaction ran in; a
// number that history does not know (in the future: the server was set back; too old to be
// remembered) cannot be answered any more.
std::optional<TVoskDatabase::TFateAnswer> TVoskDatabase::askFate(const QByteArray& xid) {
    PGresult* r = ask("SELECT txid_status($1::bigint)", {xid});
    std::optional<TFateAnswer> answer;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
        const QByteArray status =
            PQgetisnull(r, 0, 0) ? QByteArray() : QByteArray(PQgetvalue(r, 0, 0));
        if (status == "committed")
            answer = TFateAnswer::Stored;
        else if (status == "aborted")
            answer = TFateAnswer::NotStored;
        else if (status == "in progress")
            m_fatesRunning = true;
        else
            answer = TFateAnswer::Undeterminable;
    } else if (PQresultStatus(r) == PGRES_FATAL_ERROR && PQstatus(m_conn) == CONNECTION_OK &&
               qstrcmp(PQresultErrorField(r, PG_DIAG_SQLSTATE), "22023") == 0) {
        answer = TFateAnswer::Undeterminable;
    }
    PQclear(r);
    return answer;
}

void TVoskDatabase::resolvePending() {
    m_fatesRunning = false;
    for (const QByteArray& xid : m_unresolved.keys()) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            return;
        resolveNow(xid);
    }
    if (m_fatesRunning && AfterUnresolved)
        AfterUnresolved();
}

// Asks the server the transaction came from, on a connection free for the question. The same
// connection reaching a server of another history will never learn it: that is its answer. A
// connection pointed elsewhere since leaves it for one that reaches the right server.
void TVoskDatabase::resolveNow(const QByteArray& xid) {
    const auto it = m_unresolved.constFind(xid);
    if (it == m_unresolved.cend() || m_ownTransaction ||
        PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        return;
    if (it->history != m_history) {
        if (it->server == ConnectionDescription())
            settle(xid, TFateAnswer::Undeterminable);
        return;
    }
    if (const std::optional<TFateAnswer> answer = askFate(xid))
        settle(xid, *answer);
}

std::optional<TVoskDatabase::TFateAnswer> TVoskDatabase::settled(const QByteArray& xid) const {
    for (const auto& s : std::as_const(m_settled))
        if (s.first == xid)
            return s.second;
    return std::nullopt;
}

namespace {
// Through the event loop, so that whoever is told may show a box or run statements without
// breaking into the statement that found the fate.
void tell(std::function<void()> call) {
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                                  Qt::QueuedConnection);
    else
        call();
}

void tell(QList<std::function<void(bool)>> told,
          QList<std::function<void(TVoskDatabase::TFateAnswer)>> settled,
          TVoskDatabase::TFateAnswer answer) {
    using TFateAnswer = TVoskDatabase::TFateAnswer;
    // Only a learned fate is stored or not stored.
    if (answer == TFateAnswer::Undeterminable)
        told.clear();
    if (told.isEmpty() && settled.isEmpty())
        return;
    tell([told = std::move(told), settled = std::move(settled), answer] {
        for (const auto& f : told)
            if (f)
                f(answer == TFateAnswer::Stored);
        for (const auto& f : settled)
            if (f)
                f(answer);
    });
}
} // namespace

void TVoskDatabase::settle(const QByteArray& xid, TFateAnswer answer) {
    const TUnresolved pending = m_unresolved.take(xid);
    m_settled.append({xid, answer});
    while (m_settled.size() > 64)
        m_settled.removeFirst();
    tell(pending.told, pending.settled, answer);
}

void TVoskDatabase::WhenResolved(const QByteArray& xid, std::function<void(bool stored)> told) {
    if (const auto it = m_unresolved.find(xid); it != m_unresolved.end()) {
        it->told.append(std::move(told));
        return;
    }
    if (const std::optional<TFateAnswer> answer = settled(xid))
        tell({std::move(told)}, {}, *answer);
}

void TVoskDatabase::WhenSettled(const QByteArray& xid, std::function<void(TFateAnswer)> told) {
    if (const auto it = m_unresolved.find(xid); it != m_unresolved.end()) {
        it->settled.append(std::move(told));
        return;
    }
    if (const std::optional<TFateAnswer> answer = settled(xid))
        tell({}, {std::move(told)}, *answer);
}

void TVoskDatabase::NameUnresolved(const QByteArray& xid, const QString& what) {
    if (const auto it = m_unresolved.find(xid); it != m_unresolved.end() && it->what.isEmpty())
        it->what = what;
}

std::optional<bool> TVoskDatabase::ResolveFate(const QByteArray& xid) {
    const std::optional<TFateAnswer> answer = LearnFate(xid);
    if (!answer || *answer == TFateAnswer::Undeterminable)
        return std::nullopt;
    return *answer == TFateAnswer::Stored;
}

std::optional<TVoskDatabase::TFateAnswer> TVoskDatabase::LearnFate(const QByteArray& xid) {
    if (const std::optional<TFateAnswer> answer = settled(xid))
        return answer;
    if (!m_unresolved.contains(xid) || !Revive())
        return std::nullopt;
    resolveNow(xid);
    return settled(xid);
}

QList<TVoskDatabase::TPendingFate> TVoskDatabase::PendingFates() const {
    QList<TPendingFate> pending;
    for (auto it = m_unresolved.cbegin(); it != m_unresolved.cend(); ++it)
        pending.append({it.key(), it->history, it->server, it->what});
    return pending;
}

void TVoskDatabase::AdoptPendingFate(const TPendingFate& fate) {
    if (fate.xid.isEmpty() || m_unresolved.contains(fate.xid) || settled(fate.xid))
        return;
    m_unresolved.insert(fate.xid, {fate.server, fate.history, fate.what, {}, {}});
    if (AfterUnresolved)
        AfterUnresolved();
}

namespace {
// Statements that a read-only transaction runs unchanged unless they write.
bool isQuery(const QByteArray& sql) {
    const QByteArray head = sql.trimmed().left(8).toUpper();
    for (const char* word : {"SELECT", "WITH", "VALUES", "TABLE", "SHOW"})
        if (head.startsWith(word) && (head.size() == qsizetype(qstrlen(word)) ||
                                      !QChar::isLetterOrNumber(uchar(head.at(qstrlen(word))))))
            return !sql.toUpper().contains("NOTIFY");
    return false;
}

// Whether a query's text names a write: a data-changing statement inside it, a sequence moved, a
// row locked, a notification (also through a function of ours), a large object, or a call of any
// function not known to read only (a function of the schema may write, and a query that calls it
// is no read). A query that names none of them is taken for a read.
bool mayWrite(const QByteArray& sql) {
    static const QRegularExpression words(
        QStringLiteral("\\b(INSERT|UPDATE|DELETE|MERGE|NEXTVAL|SETVAL|\\w*NOTIFY|LO_\\w+|"
                       "PG_TERMINATE_BACKEND|SET_CONFIG|INTO)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(sql);
    if (words.match(text).hasMatch())
        return true;
    // Words before a parenthesis that are the language's own or functions that only read.
    static const QSet<QString> reads = [] {
        QSet<QString> set;
        for (const char* w :
             {"in", "exists", "any", "all", "some", "values", "as", "over", "filter", "within",
              "cast", "coalesce", "nullif", "greatest", "least", "row", "array", "not", "and", "or",
              "on", "using", "from", "join", "where", "when", "then", "else", "select", "with",
              "extract", "position", "substring", "overlay", "trim", "varchar", "char", "numeric",
              "decimal", "timestamp", "time", "interval", "count", "sum", "min", "max", "avg",
              "bool_and", "bool_or", "every", "array_agg", "string_agg", "json_agg", "jsonb_agg",
              "lower", "upper", "initcap", "length", "char_length", "octet_length", "substr",
              "left", "right", "replace", "concat", "concat_ws", "format", "split_part", "strpos",
              "lpad", "rpad", "ltrim", "rtrim", "btrim", "md5", "encode", "decode", "to_char",
              "to_date", "to_timestamp", "to_number", "date_trunc", "date_part", "age", "now",
              "current_setting", "abs", "round", "trunc", "floor", "ceil", "ceiling", "mod",
              "power", "sqrt", "sign", "generate_series", "unnest", "regexp_replace",
              "regexp_match", "regexp_matches", "array_length", "array_position", "cardinality",
              "string_to_array", "array_to_string", "row_number", "rank", "dense_rank", "lag",
              "lead", "first_value", "last_value", "txid_status", "txid_current_if_assigned",
              "pg_backend_pid", "quote_ident", "quote_literal", "quote_nullable", "to_json",
              "to_jsonb", "row_to_json", "json_build_object", "jsonb_build_object",
              "jsonb_build_array", "json_build_array", "pg_typeof", "format_type", "reverse",
              "repeat", "chr", "ascii", "by", "group", "order", "partition", "distinct", "union",
              "except", "intersect", "case", "is", "like", "ilike", "between", "similar", "limit",
              "offset", "having", "lateral", "tablesample", "bigint", "int", "integer", "smallint",
              "text", "boolean", "date", "real", "float", "double", "to_regclass", "currval",
              "has_table_privilege",
              // The schema's own, declared stable or immutable: the server lets them write nothing.
              "korvex_schema_check", "aeoeue_upper", "ifthen", "nameaufloesen",
              "trecnoparam.pivot__by__dbrid", "korvex_session_login",
              "tlager.lagsernr__presetting__create", "tsystem.ini_getvalue",
              "f2poss__condition__get", "nummernkreis_format", "systemsqlstatement_version",
              "dokutrees_getid", "dokutypes__find__by__parentnode_id", "lang_text",
              "dokutypes_right", "korvex_session_mitnr", "picndoku_adding_forbidden",
              "picndoku_editing_forbidden", "picndoku_record_lock_info", "picndoku_adding_check",
              "picndoku_adding_guard", "curr_lang", "belarzu__zu_tit__gettxt"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    static const QRegularExpression call(QStringLiteral("([A-Za-z_][A-Za-z0-9_$.\"]*)\\s*\\("));
    for (auto it = call.globalMatch(text); it.hasNext();) {
        QString name = it.next().captured(1).toLower().remove(QLatin1Char('"'));
        if (name.startsWith(QLatin1String("pg_catalog.")) ||
            name.startsWith(QLatin1String("public.")))
            name = name.mid(name.indexOf(QLatin1Char('.')) + 1);
        if (!reads.contains(name))
            return true;
    }
    return false;
}
} // namespace

TVoskDatabase::TAgain TVoskDatabase::afterLostAnswer(bool inTransaction, bool repeatable,
                                                     const QByteArray& sql) {
    const QString server = fromPg(PQerrorMessage(m_conn));
    NoteLoss();
    // The server drops an open transaction with its connection.
    if (inTransaction) {
        endLostTransaction();
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::NotStored, server,
                                  QString::fromUtf8(sql));
    }
    // A write may have happened: sending it again could do it twice.
    if (!repeatable && !isQuery(sql))
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::Unknown, server,
                                  QString::fromUtf8(sql));
    try {
        Ready();
    } catch (const EVoskConnectionLost&) {
        // Without a server to run it again on, only a query that names nothing that writes
        // counts as a read that did nothing.
        if (repeatable || !mayWrite(sql))
            throw;
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::Unknown, server,
                                  QString::fromUtf8(sql));
    }
    return repeatable ? TAgain::Plain : TAgain::ReadOnlyTransaction;
}

// A query run again in a read-only transaction: one that writes (nextval, a writing function) is
// refused there, so its first run's fate stays unknown; any other gives its answer.
PGresult* TVoskDatabase::endReadOnlyRerun(PGresult* res, const QByteArray& sql) {
    const bool good =
        res && (PQresultStatus(res) == PGRES_TUPLES_OK || PQresultStatus(res) == PGRES_COMMAND_OK);
    const bool writes = res && PQresultStatus(res) == PGRES_FATAL_ERROR &&
                        qstrcmp(PQresultErrorField(res, PG_DIAG_SQLSTATE), "25006") == 0;
    if (writes || answerLost(res)) {
        const QString server = fromPg(PQerrorMessage(m_conn));
        PQclear(res);
        Rollback();
        throw EVoskConnectionLost(EVoskConnectionLost::TFate::Unknown, server,
                                  QString::fromUtf8(sql));
    }
    try {
        if (good)
            exec("COMMIT", {}, true);
        else
            Rollback();
    } catch (...) {
        PQclear(res);
        throw;
    }
    return res;
}

void TVoskDatabase::ThrowIfLost(const QByteArray& sql) {
    if (!m_conn || PQstatus(m_conn) == CONNECTION_OK)
        return;
    const QString server = fromPg(PQerrorMessage(m_conn));
    NoteLoss();
    const bool inTransaction = m_ownTransaction || InTransaction();
    endLostTransaction();
    throw EVoskConnectionLost(inTransaction ? EVoskConnectionLost::TFate::NotStored
                                            : EVoskConnectionLost::TFate::Unknown,
                              server, QString::fromUtf8(sql));
}

void TVoskDatabase::Disconnect() {
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_sqlCache.clear();
    m_tableInfo.clear();
    m_prepared.clear();
    m_statements.Clear();
    m_login.clear();
    m_ownTransaction = false;
    forgetLostTransaction();
}

bool TVoskDatabase::Connected() const {
    return m_conn && !m_broken && PQstatus(m_conn) == CONNECTION_OK;
}

QString TVoskDatabase::DatabaseName() const {
    return m_conn ? fromPg(PQdb(m_conn)) : QString();
}

QString TVoskDatabase::UserName() const {
    return m_conn ? fromPg(PQuser(m_conn)) : QString();
}

QString TVoskDatabase::ConnectionDescription() const {
    return Dunmere::DescribeConnection(m_conn);
}

namespace {
// The table whose row or whole a lock wait was for: the server names it in the error's context
// ("while updating tuple (0,1) in relation "x"") or, for a lock refused at once, in its message.
QString lockedRelation(const QString& context, const QString& table, const QString& message) {
    if (!table.isEmpty())
        return table;
    static const QRegularExpression relation(QStringLiteral("\"([^\"]+)\""));
    for (const QString& text : {context, message})
        if (const auto m = relation.match(text); m.hasMatch())
            return m.captured(1);
    return {};
}

QString lockSentence(const QString& table) {
    const QString what = table.isEmpty()
                             ? QStringLiteral("Die Daten sind")
                             : QStringLiteral("Die Tabelle \u201E%1\u201C (oder ein Datensatz "
                                              "darin) ist")
                                   .arg(table);
    return what +
           QStringLiteral(" von einer anderen Sitzung gesperrt, die nicht rechtzeitig "
                          "freigegeben hat. Es wurde nichts geändert; bitte versuchen Sie es "
                          "später erneut.");
}
} // namespace

PGresult* TVoskDatabase::Check(PGresult* res, const QByteArray& sql, const QString& context) {
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_SINGLE_TUPLE ||
        st == PGRES_EMPTY_QUERY)
        return res;
    QString server;
    QString state;
    int pos = 0;
    TPgDiagnostics diag;
    QString lockedTable;
    if (res) {
        diag.detail = fromPg(PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL));
        diag.column = fromPg(PQresultErrorField(res, PG_DIAG_COLUMN_NAME));
        diag.constraint = fromPg(PQresultErrorField(res, PG_DIAG_CONSTRAINT_NAME));
        diag.table = fromPg(PQresultErrorField(res, PG_DIAG_TABLE_NAME));
        server = fromPg(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
        const QString detail = fromPg(PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL));
        if (!detail.isEmpty())
            server += QStringLiteral(" (") + detail + u')';
        state = fromPg(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        pos = fromPg(PQresultErrorField(res, PG_DIAG_STATEMENT_POSITION)).toInt();
        lockedTable =
            lockedRelation(fromPg(PQresultErrorField(res, PG_DIAG_CONTEXT)), diag.table, server);
        PQclear(res);
    }
    if (server.isEmpty())
        server = fromPg(PQerrorMessage(m_conn));
    if (state == QLatin1String("55P03")) {
        EVoskDatabaseError e(QStringLiteral("Sperre"), server, state, pos, QString::fromUtf8(sql));
        e.SetDiagnostics(diag);
        throw EVoskDatabaseError::Translated(lockSentence(lockedTable), e);
    }
    QString msg = QStringLiteral("Fehler bei der Ausführung der SQL-Anweisung");
    if (!context.isEmpty())
        msg += u' ' + context;
    EVoskDatabaseError e(msg, server, state, pos, QString::fromUtf8(sql));
    e.SetDiagnostics(diag);
    if (const auto sentence = Dunmere::ConflictSentence(state))
        throw EVoskDatabaseError::Translated(*sentence, e);
    throw e;
}

int TVoskDatabase::Exec(const QString& sql, const QVariantList& params, bool repeatable) {
    return exec(sql.toUtf8(), params, repeatable);
}

int TVoskDatabase::exec(const QByteArray& text, const QVariantList& params, bool repeatable) {
    const int n = int(params.size());
    std::vector<QByteArray> bufs(n);
    std::vector<const char*> values(n);
    std::vector<int> lengths(n), formats(n);
    std::vector<Oid> types(n);
    for (int i = 0; i < n; ++i) {
        if (Dunmere::ParamText(params.at(i), bufs[i], types[i], formats[i])) {
            values[i] = bufs[i].constData();
            lengths[i] = int(bufs[i].size());
        }
    }
    PGresult* res = Run(
        [&] {
            return n == 0 ? PQexec(m_conn, text.constData())
                          : PQexecParams(m_conn, text.constData(), n, types.data(), values.data(),
                                         lengths.data(), formats.data(), 0);
        },
        repeatable, text);
    res = Check(res, text);
    const int affected = QByteArray(PQcmdTuples(res)).toInt();
    PQclear(res);
    return affected;
}

PGresult* TVoskDatabase::ExecPrepared(const QByteArray& sql, int count, const Oid* types,
                                      const char* const* values, const int* lengths,
                                      const int* formats, const QString& context, bool repeatable) {
    // A parameter without a type takes it from the text at preparation and would keep it after a
    // column changed its type: such a text is kept as every query's is, checked against the
    // schema's generation at each run.
    if (!Dunmere::StatementCache::Typed(count, types)) {
        PGresult* res = Run(
            [&] {
                return m_statements.Exec(m_conn, Idle(), sql, count, types, values, lengths,
                                         formats);
            },
            repeatable, sql);
        return Check(res, sql, context);
    }
    QByteArray key = sql;
    key.append('\0').append(reinterpret_cast<const char*>(types), qsizetype(sizeof(Oid)) * count);
    for (int attempt = 0;; ++attempt) {
        bool executed = false;
        QByteArray name;
        PGresult* res = Run(
            [&]() -> PGresult* {
                name = m_prepared.value(key);
                if (name.isEmpty()) {
                    name = "korvex_stmt_" + QByteArray::number(++m_preparedSerial);
                    ++m_roundTrips;
                    PGresult* prepared =
                        PQprepare(m_conn, name.constData(), sql.constData(), count, types);
                    if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
                        return prepared;
                    PQclear(prepared);
                    m_prepared.insert(key, name);
                }
                executed = true;
                return PQexecPrepared(m_conn, name.constData(), count, values, lengths, formats, 0);
            },
            repeatable, sql, &executed);
        // A table changed since the statement was prepared (its result type may be other now), or
        // the server forgot the statement: prepared anew once, outside a transaction.
        const QByteArray state = PQresultStatus(res) == PGRES_FATAL_ERROR
                                     ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE))
                                     : QByteArray();
        if (executed && (state == "0A000" || state == "26000")) {
            m_prepared.remove(key);
            if (attempt == 0 && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
                PQclear(res);
                if (state == "0A000")
                    exec("DEALLOCATE " + name, {}, true);
                continue;
            }
            // Inside a transaction the failure ended it; the name goes after it.
            if (state == "0A000")
                m_statements.Drop(name);
        }
        return Check(res, sql, context);
    }
}

void TVoskDatabase::StartTransaction() {
    if (InTransaction())
        throw EVoskDatabaseError(QStringLiteral("Es läuft bereits eine Transaktion"));
    exec("BEGIN", {}, true);
    m_ownTransaction = true;
    TDeliveryMarks* marks = TDeliveryMarks::Instance();
    TDeliveryMark* mark = marks ? marks->Take() : nullptr;
    m_owner = mark;
    m_ownerRound = mark ? mark->Round() : 0;
    m_ownerMarked = mark != nullptr;
}

void TVoskDatabase::Commit() {
    using TFate = EVoskConnectionLost::TFate;
    if (!m_conn) {
        m_ownTransaction = false;
        forgetLostTransaction();
        throw EVoskConnectionLost(TFate::NotSent);
    }
    // Its connection went before: whatever ran since, the transaction is not there to commit.
    if (m_lost && !m_ownTransaction) {
        forgetLostTransaction();
        throw EVoskConnectionLost(TFate::NotStored);
    }
    // The transaction's number, so that a lost answer to the COMMIT can be looked up; a
    // transaction that wrote nothing has none.
    QByteArray xid;
    // A failed transaction has no number to ask for; its COMMIT answers ROLLBACK.
    const bool failed = PQtransactionStatus(m_conn) == PQTRANS_INERROR;
    try {
        // Sent on a lost connection, the question fails the transaction: not stored.
        if (!failed) {
            static const QByteArray sql = "SELECT txid_current_if_assigned()";
            PGresult* r =
                Check(Run([this] { return PQexec(m_conn, sql.constData()); }, true, sql), sql);
            if (!PQgetisnull(r, 0, 0))
                xid = PQgetvalue(r, 0, 0);
            PQclear(r);
        }
    } catch (...) {
        m_ownTransaction = false;
        forgetLostTransaction();
        throw;
    }
    m_ownTransaction = false;
    ++m_roundTrips;
    PGresult* res = PQexec(m_conn, "COMMIT");
    if (answerLost(res)) {
        PQclear(res);
        const QString server = fromPg(PQerrorMessage(m_conn));
        NoteLoss();
        // The server rolls a failed transaction back, whether or not its answer arrives.
        if (failed)
            throw EVoskConnectionLost(TFate::NotStored, server, QStringLiteral("COMMIT"));
        // Nothing written, nothing to lose.
        if (!xid.isEmpty())
            lookUpCommit(xid, server);
        return;
    }
    res = Check(res, "COMMIT");
    // The server answers a COMMIT of a failed transaction with ROLLBACK: the work is gone.
    const bool rolledBack = qstrcmp(PQcmdStatus(res), "ROLLBACK") == 0;
    PQclear(res);
    if (rolledBack)
        throw EVoskDatabaseError(
            QStringLiteral("Die Transaktion wurde wegen eines früheren Fehlers "
                           "zurückgesetzt"));
}

// The answer to a COMMIT was lost: the server knows whether the transaction committed. It is
// asked at the reconnect; while the server stays away the number is kept and asked later.
void TVoskDatabase::lookUpCommit(const QByteArray& xid, const QString& server) {
    using TFate = EVoskConnectionLost::TFate;
    m_unresolved.insert(xid, {ConnectionDescription(), m_history, {}, {}, {}});
    if (Revive())
        resolveNow(xid);
    if (const std::optional<TFateAnswer> answer = settled(xid)) {
        if (answer == TFateAnswer::NotStored)
            throw EVoskConnectionLost(TFate::NotStored, server, QStringLiteral("COMMIT"));
        if (answer == TFateAnswer::Stored)
            return;
        // Never to be learned: the user must look.
        throw EVoskConnectionLost(TFate::Unknown, server, QStringLiteral("COMMIT"));
    }
    if (AfterUnresolved)
        AfterUnresolved();
    throw EVoskConnectionLost(TFate::Unknown, server, QStringLiteral("COMMIT"), xid);
}

void TVoskDatabase::Rollback() {
    m_ownTransaction = false;
    forgetLostTransaction();
    // A transaction that went with a lost connection is over; the next statement reconnects.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        return;
    ++m_roundTrips;
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

bool TVoskDatabase::InTransaction() const {
    if (!m_conn)
        return false;
    // Lost, for its owner it is open until the owner ends it: what the owner runs inside nests
    // in it, and is refused with it.
    if (m_lost && !ownerReturned())
        return true;
    const auto st = PQtransactionStatus(m_conn);
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
}

QString TVoskDatabase::StandardSQL_Get(const QString& key) {
    if (const auto it = m_sqlCache.constFind(key); it != m_sqlCache.constEnd())
        return *it;
    static const QByteArray sql = "SELECT ss_sql FROM standardsql WHERE ss_key = $1";
    const QByteArray k = key.toUtf8();
    const char* values[1] = {k.constData()};
    PGresult* sent = Run(
        [&] {
            return PQexecParams(m_conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0);
        },
        true, sql);
    PGresult* res = Check(sent, sql, QStringLiteral("(benannte SQL \"%1\")").arg(key));
    const bool found = PQntuples(res) > 0;
    const QString text = found ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
    PQclear(res);
    if (!found)
        throw EVoskDatabaseError(
            QStringLiteral("Die benannte SQL \"%1\" ist nicht vorhanden").arg(key));
    m_sqlCache.insert(key, text);
    return text;
}

bool TVoskDatabase::StandardSQL_Exists(const QString& key) {
    try {
        StandardSQL_Get(key);
        return true;
    } catch (const EVoskDatabaseError& e) {
        if (!e.SqlState().isEmpty())
            throw;
        return false;
    }
}
