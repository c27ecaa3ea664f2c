#include "TWriteFate.h"
#include "Vcl.Services.h"

namespace {

// What became of a write told as unknown reaches the user through the component layer's dialogs
// while this library is loaded.
struct FateDisplay final {
    FateDisplay() {
        Tessaly::ShowFateProc.Set([](const QString& text) {
            Vcl::Ask(Vcl::mtInformation, QStringLiteral("Verbindung zur Datenbank"), text,
                     Vcl::mbOK);
        });
    }
    ~FateDisplay() { Tessaly::ShowFateProc.Reset(); }
};
const FateDisplay s_fateDisplay;

} // namespace
