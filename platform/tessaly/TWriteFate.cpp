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

namespace {
// "Der neue Datensatz" inside a sentence: its article in lower case.
QString inSentence(const QString& what) {
    static const QStringList articles{QStringLiteral("Der "), QStringLiteral("Die "),
                                      QStringLiteral("Das "), QStringLiteral("Den ")};
    for (const QString& a : articles)
        if (what.startsWith(a))
            return what.left(1).toLower() + what.mid(1);
    return what;
}
} // namespace

QString UndeterminableText(const QString& what) {
    return QStringLiteral("Nachtrag zum Verbindungsabbruch: Ob %1 gespeichert wurde, kann nicht "
                          "mehr festgestellt werden \u2013 bitte prüfen Sie es, bevor Sie die "
                          "Änderung wiederholen. Die Datenbank ist nicht mehr dieselbe (etwa aus "
                          "einer Sicherung zurückgeholt), oder die Änderung liegt zu lange "
                          "zurück.")
        .arg(inSentence(what));
}

QString AnswerText(const QString& what, TVoskDatabase::TFateAnswer answer) {
    if (answer == TVoskDatabase::TFateAnswer::Undeterminable)
        return UndeterminableText(what);
    return ResolvedText(what, answer == TVoskDatabase::TFateAnswer::Stored);
}

bool TellWhenResolved(TVoskDatabase& db, const std::exception& e, const QString& what,
                      QObject* context, std::function<bool(bool stored)> then) {
    const auto* lost = dynamic_cast<const EVoskConnectionLost*>(&e);
    if (!lost || lost->Fate() != EVoskConnectionLost::TFate::Unknown || lost->Xid().isEmpty())
        return false;
    const bool withContext = context != nullptr;
    const QByteArray xid = lost->Xid();
    registered().insert(xid);
    db.NameUnresolved(xid, what);
    db.WhenSettled(xid, [what, xid, ctx = QPointer<QObject>(context), withContext,
                         then = std::move(then)](TVoskDatabase::TFateAnswer answer) {
        registered().remove(xid);
        const bool stored = answer == TVoskDatabase::TFateAnswer::Stored;
        if (!then || (withContext && !ctx) || then(stored))
            ShowFateProc(AnswerText(what, answer));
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
    // Tries once more now; what is still not found.
    QStringList TryNow() {
        tryAll();
        QStringList what;
        for (const TPending& p : m_pending)
            if (p.dm)
                what << p.what;
        return what;
    }
    static bool Made() { return s_made; }

private:
    explicit TFinder(QObject* parent) : QObject(parent) {
        s_made = true;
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
    static inline bool s_made = false;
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

QString KeepUnknownFates() {
    TDM1* dm = DM1();
    if (!QCoreApplication::instance() || !dm)
        return {};
    // Writes that only a read can tell about cannot be asked at the next start.
    const QStringList unkept = TFinder::Made() ? TFinder::Instance().TryNow() : QStringList();
    const bool asked = !dm->Database().UnresolvedXids().isEmpty();
    QStringList kept;
    for (const TVoskDatabase::TPendingFate& f : dm->KeepUnresolvedFates())
        kept << (f.what.isEmpty() ? QStringLiteral("Eine Änderung") : f.what);
    // What was learned just now is told before the program closes.
    if (asked || TFinder::Made())
        QCoreApplication::processEvents();
    QString text;
    const auto list = [](const QStringList& what) {
        return QStringLiteral("\n\n\u2022 ") + what.join(QStringLiteral("\n\u2022 "));
    };
    if (!kept.isEmpty())
        text = QStringLiteral("Die Verbindung zur Datenbank ist abgebrochen, bevor der Server "
                              "antwortete. Ob folgende Änderungen gespeichert wurden, ist noch "
                              "nicht bekannt:") +
               list(kept) +
               QStringLiteral("\n\nDas Programm fragt die Datenbank beim nächsten Start danach "
                              "und teilt es Ihnen mit. Bitte wiederholen Sie diese Änderungen bis "
                              "dahin nicht.");
    if (!unkept.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                QStringLiteral("Ob folgende Änderungen gespeichert wurden, kann das Programm "
                               "später nicht mehr feststellen \u2013 bitte prüfen Sie sie, bevor "
                               "Sie sie wiederholen:") +
                list(unkept);
    return text;
}

void ResumeKeptFates(TDM1* dm) {
    if (!dm)
        dm = DM1();
    if (!dm || !dm->Configured())
        return;
    dm->ResumeKeptFates(
        [](const TVoskDatabase::TPendingFate& f, TVoskDatabase::TFateAnswer answer) {
            const QString what = f.what.isEmpty() ? QStringLiteral("Eine Änderung") : f.what;
            ShowFateProc(AnswerText(what + QStringLiteral(" aus der letzten Sitzung"), answer));
        });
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
