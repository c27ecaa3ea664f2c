#pragma once
// What the user is told about a write: its fate as the exception that ended it says, and a view
// that could not be brought up to date after a write that is stored.

#include <VoskDatabase.h>
#include <VoskExceptions.h>

#include <QString>

#include <exception>
#include <utility>

namespace Tessaly {

enum class TWriteFate { NotStored, Stored, Unknown };

// The fate of a write whose work threw e: the connection's where it broke (sent or not, answered
// or not); any other failure rolled the work back.
TWriteFate FateOf(const std::exception& e);

// "Die Änderung wurde gespeichert, die Anzeige konnte aber nicht aktualisiert werden: ..."
QString StoredNotShownText(const std::exception& e);

// Runs read, which brings a view up to date after a write on db. Once the write is committed
// (db runs no transaction around it that could still fail), a failure of the read must not
// reach the user as the write's: it is told as a stored change whose view is behind.
template <class Read> void RefreshAfterStored(TVoskDatabase& db, Read&& read) {
    if (db.InTransaction()) {
        std::forward<Read>(read)();
        return;
    }
    try {
        std::forward<Read>(read)();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw EVoskException(StoredNotShownText(e));
    }
}

} // namespace Tessaly
