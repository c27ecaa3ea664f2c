#include "TWriteFate.h"

#include <UDM1.h>
#include <VoskDatabase.h>

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <optional>
#include <vector>

namespace Tessaly {

Rtl::HookSlot<void(const QString&)> ShowFateProc;

namespace {
// Transactions somebody waits to tell the user about.
QSet<QByteArray>& registered() {
    static QSet<QByteArray> xids;
    return xids;
}

// RefreshAfterStored reads running on this thread.
thread_local int t_afterStored = 0;
} // namespace

bool RefreshingAfterStored() {
    return t_afterStored > 0;
}

Detail::TAfterStoredScope::TAfterStoredScope() {
    ++t_afterStored;
}
Detail::TAfterStoredScope::~TAfterStoredScope() {
    --t_afterStored;
}

QString ResolvedText(const QString& what, bool stored) {
    return QStringLiteral("Nachtrag zum Verbindungsabbruch: %1 wurde %2gespeichert.")
        .arg(what, stored ? QString() : QStringLiteral("nicht "));
}

bool TellWhenResolved(TVoskDatabase& db, const std::exception& e, const QString& what,
                      QObject* context, std::function<bool(bool stored)> then) {
    const auto* lost = dynamic_cast<const EVoskConnectionLost*>(&e);
    if (!lost || lost->Fate() != EVoskConnectionLost::TFate::Unknown || lost->Xid().isEmpty())
        return false;
    const bool withContext = context != nullptr;
    const QByteArray xid = lost->Xid();
    registered().insert(xid);
    db.WhenResolved(xid, [what, xid, ctx = QPointer<QObject>(context), withContext,
                          then = std::move(then)](bool stored) {
        registered().remove(xid);
        if (!then || (withContext && !ctx) || then(stored))
            ShowFateProc(ResolvedText(what, stored));
    });
    return true;
}

namespace {

// Writes whose fate only a read can tell, asked while the program is idle until the server
// answers.
class TFinder final : public QObject {
public:
    struct TPending {
        QPointer<TDM1> dm; // the program's connection: one that goes takes its questions along
        QString what;
        std::function<bool(TVoskDatabase&)> found;
    };
    static TFinder& Instance() {
        static TFinder* finder = new TFinder(QCoreApplication::instance());
        return *finder;
    }
    void Add(TPending pending) {
        m_pending.push_back(std::move(pending));
        if (!m_timer.isActive())
            m_timer.start();
    }

private:
    explicit TFinder(QObject* parent) : QObject(parent) {
        m_timer.setInterval(200);
        connect(&m_timer, &QTimer::timeout, this, [this] { tryAll(); });
    }
    void tryAll() {
        std::vector<TPending> pending;
        pending.swap(m_pending);
        for (TPending& p : pending) {
            if (!p.dm)
                continue;
            std::optional<bool> stored;
            if (p.dm->Database().ReviveIdle()) {
                try {
                    stored = p.found(p.dm->Database());
                } catch (const EVoskDatabaseError&) {
                }
            }
            if (stored)
                ShowFateProc(ResolvedText(p.what, *stored));
            else
                m_pending.push_back(std::move(p));
        }
        if (m_pending.empty())
            m_timer.stop();
    }
    QTimer m_timer;
    std::vector<TPending> m_pending;
};

} // namespace

bool TellWhenFound(TVoskDatabase& db, const QString& what,
                   std::function<bool(TVoskDatabase&)> found) {
    TDM1* dm = DM1();
    if (!QCoreApplication::instance() || !dm || &dm->Database() != &db)
        return false;
    TFinder::Instance().Add({dm, what, std::move(found)});
    return true;
}

bool TellWhenResolvedUnlessTold(TVoskDatabase& db, const std::exception& e, const QString& what) {
    const auto* lost = dynamic_cast<const EVoskConnectionLost*>(&e);
    if (lost && registered().contains(lost->Xid()))
        return false;
    return TellWhenResolved(db, e, what);
}

TWriteFate FateOf(const std::exception& e) {
    if (const auto* lost = dynamic_cast<const EVoskConnectionLost*>(&e))
        return lost->Fate() == EVoskConnectionLost::TFate::Unknown ? TWriteFate::Unknown
                                                                   : TWriteFate::NotStored;
    return TWriteFate::NotStored;
}

QString StoredNotShownText(const std::exception& e) {
    const QString stored = QStringLiteral("Die Änderung wurde gespeichert, die Anzeige konnte aber "
                                          "nicht aktualisiert werden: ");
    // The connection's own sentence speaks of the read ("nichts ausgeführt"), which the user
    // would take for the change.
    if (dynamic_cast<const EVoskConnectionLost*>(&e))
        return stored + QStringLiteral("keine Verbindung zur Datenbank. Bitte aktualisieren Sie "
                                       "die Ansicht, sobald die Verbindung wieder besteht.");
    if (const auto* v = dynamic_cast<const EVoskException*>(&e))
        return stored + v->Message();
    return stored + QString::fromUtf8(e.what());
}

} // namespace Tessaly
