#include "DatabaseVersion.h"

#include "VoskDatabase.h"
#include "VoskQuery2.h"

#include <KorvexMigrations.h>

#include <VoskExceptions.h>

#include <algorithm>

namespace Dunmere {

namespace {

QString number(int nr) {
    return QStringLiteral("%1").arg(nr, 4, 10, QLatin1Char('0'));
}

QString numbers(const QList<int>& list) {
    QStringList parts;
    for (const int nr : list)
        parts << number(nr);
    return parts.join(QStringLiteral(", "));
}

// "0004", or "0004 ohne 0002" for a database that skipped one below its highest.
QString versionText(const QList<int>& have, const QList<int>& missing) {
    const int top = have.isEmpty() ? 0 : have.last();
    QList<int> gaps;
    for (const int nr : missing)
        if (nr < top)
            gaps << nr;
    return gaps.isEmpty() ? number(top)
                          : QStringLiteral("%1 ohne %2").arg(number(top), numbers(gaps));
}

} // namespace

const QList<int>& KnownMigrations() {
    static const QList<int> known = [] {
        QList<int> list{KORVEX_DB_MIGRATIONS};
        std::sort(list.begin(), list.end());
        return list;
    }();
    return known;
}

QString CheckDatabaseVersion(TVoskDatabase& db) {
    const QString name = db.DatabaseName();
    TVoskQuery2 state(
        &db, QStringLiteral("SELECT coalesce(to_regclass('public.korvex_migration'), "
                            "to_regclass('public.korvex_schema')) IS NOT NULL, "
                            "to_regclass('public.korvex_migration') IS NOT NULL, "
                            "EXISTS (SELECT 1 FROM pg_event_trigger "
                            "WHERE evtname = 'korvex_schema_changed' AND evtenabled <> 'D'), "
                            "coalesce(has_table_privilege(to_regclass('public.mitarbeiter'), "
                            "'SELECT'), true), session_user"));
    state.Open();
    if (!state.Fields(0).AsBoolean())
        throw EVoskException(QStringLiteral("Die Datenbank „%1“ ist nicht für KORVEX ERP "
                                            "eingerichtet. Der Verwalter richtet sie mit "
                                            "„korvex-db init“ ein.")
                                 .arg(name));
    QList<int> have;
    if (state.Fields(1).AsBoolean()) {
        TVoskQuery2 q(&db, QStringLiteral("SELECT nr FROM korvex_migration ORDER BY nr"));
        for (q.Open(); !q.Eof(); q.Next())
            have << q.Fields(0).AsInteger();
    }
    const QList<int>& known = KnownMigrations();
    QList<int> missing, unknown;
    for (const int nr : known)
        if (!have.contains(nr))
            missing << nr;
    for (const int nr : have)
        if (!known.contains(nr))
            unknown << nr;
    const QString program = number(known.isEmpty() ? 0 : known.last());
    if (!unknown.isEmpty())
        throw EVoskException(
            QStringLiteral("Die Datenbank „%1“ hat einen neueren Stand (%2) als dieses Programm "
                           "(%3): sie wurde für ein neueres Programm mit „korvex-db upgrade“ "
                           "aktualisiert. Bitte das neuere Programm verwenden.")
                .arg(name, versionText(have, missing), program));
    if (!missing.isEmpty())
        throw EVoskException(
            QStringLiteral("Die Datenbank „%1“ hat einen älteren Stand (%2) als dieses Programm "
                           "(%3). Der Verwalter aktualisiert sie mit „korvex-db upgrade“.")
                .arg(name, versionText(have, missing), program));
    // A role the administrator made by hand, or before adding it as a user, may not read the users.
    if (!state.Fields(3).AsBoolean())
        throw EVoskException(QStringLiteral("Die Datenbankrolle „%1“ ist kein Benutzer von KORVEX "
                                            "ERP in der Datenbank „%2“. Der Verwalter richtet "
                                            "den Benutzer mit „korvex-db adduser“ ein.")
                                 .arg(state.Fields(4).AsString(), name));
    if (!state.Fields(2).AsBoolean())
        return QStringLiteral("Die Einrichtung der Datenbank „%1“ ist nicht abgeschlossen: es "
                              "fehlt der Schritt des Superusers („korvex-db superuser“).")
            .arg(name);
    return {};
}

} // namespace Dunmere
