#include "TWriteFate.h"

#include <VoskDatabase.h>

namespace Tessaly {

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
