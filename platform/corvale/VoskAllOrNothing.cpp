#include "VoskAllOrNothing.h"

#include <TVoskClass.h>
#include <VoskDatabase.h>

#include "Vcl.Services.h"

void Corvale::RunAllOrNothing(TVoskClass& dataClass, const std::function<void()>& work) {
    TVoskDatabase& db = dataClass.Database();
    const bool own = !db.InTransaction();
    // The record the user stood on: where the class is put back when nothing was done.
    QVariantList stoodOn;
    if (dataClass.HasRecord() && !dataClass.IsNewRecord() && dataClass.HasKeyField())
        for (const QString& k : dataClass.KeyFieldName().split(u';', Qt::SkipEmptyParts))
            stoodOn << dataClass.FieldByName(k.trimmed()).Value();
    try {
        if (own)
            db.StartTransaction();
        work();
        if (own)
            db.Commit();
    } catch (...) {
        if (own) {
            try {
                db.Rollback();
                dataClass.Refresh();
                if (!stoodOn.isEmpty())
                    dataClass.Locate(dataClass.KeyFieldName(), stoodOn);
            } catch (...) {
            }
        }
        throw;
    }
}

bool Corvale::AskDeleteSelection(int count) {
    const QString question = count == 1 ? QStringLiteral("Datensatz löschen?")
                                        : QStringLiteral("%1 Datensätze löschen?").arg(count);
    return Vcl::Ask(Vcl::mtConfirmation, QString(), question, Vcl::mbYesNo, Vcl::mbNo) ==
           Vcl::mrYes;
}
