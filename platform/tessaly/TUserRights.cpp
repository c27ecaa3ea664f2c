#include "TUserRights.h"

#include "TVoskCurrentUser.h"
#include "UDM1.h"

#include <VoskExceptions.h>

#include <vector>

namespace {

// Rights live in the database: a program that never had one (a tool without a database) has none
// to keep, and everything is allowed. Once a user logged in, a right that cannot be read is
// refused: the connection lost, not to be opened again, or closed ("Trennen", a failed change of
// server). With raise the connection's error goes to the caller.
bool withoutDatabase(TDM1* dm) {
    return !dm || (!dm->Configured() && dm->FGetUsername().isEmpty());
}

template <class Read> bool readRight(TDM1* dm, bool raise, Read&& read) {
    if (withoutDatabase(dm))
        return true;
    try {
        return read();
    } catch (const EVoskConnectionLost&) {
        if (raise)
            throw;
        return false;
    }
}

} // namespace

bool TUserRights::GetAdmin_User() {
    TDM1* dm = DM1();
    return dm && dm->IsAdmin();
}

bool TUserRights::CanDoGUIAction(const QString& formClass, const QString& action) {
    TDM1* dm = DM1();
    if (dm && dm->IsAdmin())
        return true;
    return readRight(dm, false, [&] {
        // The user's own row wins over the one for everyone.
        const QVariant allowed = dm->LoadVar(
            QStringLiteral("SELECT gr_allowed FROM gui_rights WHERE lower(gr_formclass) = "
                           "lower(:form) AND lower(gr_action) = lower(:action) AND gr_mitnr IN "
                           "(0, :mitnr) ORDER BY gr_mitnr DESC LIMIT 1"),
            {{QStringLiteral("form"), formClass},
             {QStringLiteral("action"), action},
             {QStringLiteral("mitnr"), dm->MitNr()}});
        return allowed.isNull() || allowed.toBool();
    });
}

void TUserRights::AdminCheck(const QString& action) {
    if (GetAdmin_User())
        return;
    QString text = makeText(6338, QStringLiteral("keine Berechtigung"));
    text += QStringLiteral(": ") +
            makeText(26760, QStringLiteral("Diese Funktion ist nur für Administratoren."));
    if (!action.isEmpty())
        text += QStringLiteral(" (") + action + QLatin1Char(')');
    throw EUserRights(text);
}

QString TUserRights::DMSFileActionName(int action) {
    switch (action) {
    case 0:
        return QStringLiteral("Anzeigen");
    case 1:
        return QStringLiteral("Bearbeiten");
    case 2:
        return QStringLiteral("Neu anlegen");
    case 3:
        return QStringLiteral("Seiten löschen");
    case 4:
        return QStringLiteral("Anmerkungen bearbeiten");
    case 5:
        return QStringLiteral("Drucken");
    case 6:
        return QStringLiteral("Extern anzeigen, speichern oder senden");
    default:
        return QStringLiteral("Aktion %1").arg(action);
    }
}

bool TUserRights::CanDoDMSFileAction(const QString& dokType, int dokId, int action, bool raise) {
    TDM1* dm = DM1();
    if ((dm && dm->IsAdmin()) || dokType.isEmpty())
        return true;
    const bool allowed = readRight(dm, raise, [&] {
        return dm->LoadBool(QStringLiteral("SELECT dokutypes_right(:type, :action, :mitnr)"),
                            {{QStringLiteral("type"), dokType},
                             {QStringLiteral("action"), action},
                             {QStringLiteral("mitnr"), dm->MitNr()}});
    });
    if (!allowed && raise)
        RefuseDMSFileAction(dokType, dokId, action);
    return allowed;
}

void TUserRights::RefuseDMSFileAction(const QString& dokType, int dokId, int action) {
    QString text = QStringLiteral("Keine Berechtigung für \"%1\" bei Dokumenten des Typs \"%2\"")
                       .arg(DMSFileActionName(action), dokType);
    if (dokId > 0)
        text += QStringLiteral(" (Dokument %1)").arg(dokId);
    if (!Tessaly::ShowAccessErrorProc.Assigned())
        throw EUserRights(text);
    Tessaly::ShowAccessErrorProc(text);
    throw EAbort();
}

QString TUserRights::UserKey() {
    TDM1* dm = DM1();
    return dm ? dm->FGetUsername() : QString();
}

namespace {

struct StampRight {
    QString seal;
    QString dokType; // empty: every type
    bool perUser = false;
    int action = 0;
    bool allowed = true;
};

struct StampRights {
    QString key; // whose rows these are, read from which server process
    bool loaded = false;
    std::vector<StampRight> rows;
};

// The login and the connection the rows were read on: another database, or the same one after a
// reconnect (where an administrator may have changed them meanwhile), reads them again.
QString stampRightsKey(TDM1* dm) {
    TVoskDatabase& db = dm->Database();
    return dm->FGetUsername() + u'|' + db.ConnectionDescription() + u'|' +
           QString::number(db.Handle() ? PQbackendPID(db.Handle()) : 0);
}

StampRights& stampRights() {
    static StampRights rights;
    return rights;
}

void loadStampRights(TDM1* dm) {
    StampRights& r = stampRights();
    if (r.loaded && r.key == stampRightsKey(dm))
        return;
    TVoskQuery2 q(&dm->Database(),
                  QStringLiteral("SELECT dsr_seal, COALESCE(dsr_dt_id, ''), dsr_mitnr <> 0, "
                                 "dsr_action, dsr_allowed FROM doksealrights "
                                 "WHERE dsr_mitnr IN (0, :mitnr)"));
    q.Bind(QStringLiteral("mitnr"), dm->MitNr());
    q.Open();
    // Kept only once read whole: rows half read would allow what they did not reach. Keyed after
    // the read, which may have reconnected.
    StampRights read{stampRightsKey(dm), true, {}};
    for (; !q.Eof(); q.Next())
        read.rows.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(),
                             q.Fields(2).AsBoolean(), q.Fields(3).AsInteger(),
                             q.Fields(4).AsBoolean()});
    r = std::move(read);
}

} // namespace

void TUserRights::ReloadStampRights() {
    stampRights() = StampRights{};
}

bool TUserRights::CanDoDMSStampAction(const QString& dokType, const QString& name1,
                                      const QString& name2, qint64 dokId, int action, bool raise) {
    TDM1* dm = DM1();
    if (withoutDatabase(dm) || dm->IsAdmin())
        return true;
    // A connection lost since the rows were read is opened again first: the rows of the new one
    // count, and none count when it cannot be opened.
    if (!readRight(dm, raise, [&] {
            if (!dm->Connected())
                dm->Database().Ready();
            loadStampRights(dm);
            return true;
        }))
        return false;
    const StampRight* best = nullptr;
    auto rank = [](const StampRight& r) {
        return (r.perUser ? 2 : 0) + (r.dokType.isEmpty() ? 0 : 1);
    };
    for (const StampRight& r : stampRights().rows) {
        if (r.action != action || (!r.dokType.isEmpty() && r.dokType != dokType))
            continue;
        if (r.seal.isEmpty() || (r.seal != name1 && r.seal != name2))
            continue;
        if (!best || rank(r) > rank(*best))
            best = &r;
    }
    const bool allowed = !best || best->allowed;
    if (!allowed && raise) {
        const QString text =
            QStringLiteral(
                "Keine Berechtigung für den Stempel \"%1\" (%2) bei Dokumenten des Typs \"%3\"")
                .arg(best->seal,
                     action == 2 ? QStringLiteral("Stempeln")
                                 : QStringLiteral("Stempel ändern oder entfernen"),
                     dokType) +
            (dokId > 0 ? QStringLiteral(" (Dokument %1)").arg(dokId) : QString());
        if (!Tessaly::ShowAccessErrorProc.Assigned())
            throw EUserRights(text);
        Tessaly::ShowAccessErrorProc(text);
        throw EAbort();
    }
    return allowed;
}
