#include "UHostLogin.h"

#include "UDM1.h"
#include "UDataModul_Dunmere.h"

namespace UHostLogin {

TVoskDM_Dunmere* Login(TDM1& dm, const QString& conninfo, const QString& login) {
    dm.Connect(conninfo);
    if (!login.isEmpty())
        dm.SetLoginName(login);
    TVoskDM_Dunmere* system = TVoskDM_Dunmere::ModulInitialize(&dm);
    system->OpenKeySnippets(dm);
    return system;
}

} // namespace UHostLogin
