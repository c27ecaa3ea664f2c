#pragma once
// What query tests read off their work.

#include <VoskDatabase.h>
#include <VoskQuery2.h>

#include <gtest/gtest.h>

#include <QStringList>

// The database error a piece of work raises; a test failure when it raises none.
template <class F> EVoskDatabaseError catchDbError(F&& f) {
    try {
        f();
    } catch (const EVoskDatabaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no EVoskDatabaseError";
    return EVoskDatabaseError(QString());
}

// Opens q and gives every row as its fields joined by ':', the rows joined by ','.
inline QString rowsText(TVoskQuery2& q) {
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int c = 0; c < q.FieldCount(); ++c)
            row << q.Fields(c).AsString();
        out << row.join(u':');
    }
    return out.join(u',');
}
