#pragma once
// What the user is told about a write: its fate as the exception that ended it says, and a view
// that could not be brought up to date after a write that is stored.

#include <HookSlot.h>
#include <VoskDatabase.h>
#include <VoskExceptions.h>

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace Tessaly {

enum class TWriteFate { NotStored, Stored, Unknown };

// The fate of a write whose work threw e: the connection's where it broke (sent or not, answered
// or not); any other failure rolled the work back.
TWriteFate FateOf(const std::exception& e);

// Runs work, the rest of a write whose view already shows it done; when work fails and nothing is
// stored, undo puts the view back (an unknown fate is resolved and told by the connection). The
// exception goes on either way.
template <class Work, class Undo> void UndoUnlessStored(Work&& work, Undo&& undo) {
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& e) {
        if (FateOf(e) == TWriteFate::NotStored)
            undo();
        throw;
    } catch (...) {
        undo();
        throw;
    }
}

// Shows the user what became of a write that was told as unknown (filled by the component layer;
// empty, nobody is told).
extern Rtl::HookSlot<void(const QString&)> ShowFateProc;

// "Nachtrag zum Verbindungsabbruch: <what> wurde gespeichert." or "... nicht gespeichert."
QString ResolvedText(const QString& what, bool stored);

// For a write whose COMMIT answer was lost while the server stayed away (e carries its
// transaction's number): once the server answers again, runs then with the fate while context
// lives (the refresh of the window it belongs to), and the user learns what became of <what>
// unless then says the user has learned it another way. False, and nothing registered, for any
// other exception.
bool TellWhenResolved(TVoskDatabase& db, const std::exception& e, const QString& what,
                      QObject* context = nullptr, std::function<bool(bool stored)> then = {});

// For a write that had no transaction number (one statement, committed on its own) and whose
// answer was lost: found says, once the server answers again, whether it is stored (a read of
// what only that write can have left). Asked at once when the connection is back, and tried now
// and then meanwhile; the user is told as above. Only for the program's own connection (false for
// any other, nothing registered).
bool TellWhenFound(TVoskDatabase& db, const QString& what,
                   std::function<bool(TVoskDatabase&)> found);

// The same where no code closer to the write has asked for it already: for the last place an
// error reaches the user.
bool TellWhenResolvedUnlessTold(TVoskDatabase& db, const std::exception& e, const QString& what);

// "Die Änderung wurde gespeichert, die Anzeige konnte aber nicht aktualisiert werden: ..."
QString StoredNotShownText(const std::exception& e);

// Whether a read of RefreshAfterStored runs now on this thread: a view that shows its own
// failures (and does not throw them) tells them as a stored change's view that is behind.
bool RefreshingAfterStored();

namespace Detail {
class TAfterStoredScope final {
public:
    TAfterStoredScope();
    ~TAfterStoredScope();
    TAfterStoredScope(const TAfterStoredScope&) = delete;
    TAfterStoredScope& operator=(const TAfterStoredScope&) = delete;
};
} // namespace Detail

// Runs read, which brings a view up to date after a write on db. Once the write is committed
// (db runs no transaction around it that could still fail), a failure of the read must not
// reach the user as the write's: it is told as a stored change whose view is behind.
template <class Read> void RefreshAfterStored(TVoskDatabase& db, Read&& read) {
    if (db.InTransaction()) {
        std::forward<Read>(read)();
        return;
    }
    try {
        const Detail::TAfterStoredScope scope;
        std::forward<Read>(read)();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw EVoskException(StoredNotShownText(e));
    }
}

// Runs read, which brings a view up to date unasked (a window activated, another row chosen). A
// lost connection there speaks of the view: the user did not ask for anything to be done.
template <class Read> void RefreshView(Read&& read) {
    try {
        std::forward<Read>(read)();
    } catch (const EVoskConnectionLost&) {
        throw EVoskException(
            QStringLiteral("Die Anzeige konnte nicht aktualisiert werden: keine Verbindung zur "
                           "Datenbank. Bitte aktualisieren Sie sie, sobald die Verbindung wieder "
                           "besteht."));
    }
}

} // namespace Tessaly
