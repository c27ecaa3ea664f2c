#pragma once
// The database error a piece of work raises; a test failure when it raises none.

#include <VoskDatabase.h>

#include <gtest/gtest.h>

template <class F> EVoskDatabaseError catchDbError(F&& f) {
    try {
        f();
    } catch (const EVoskDatabaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no EVoskDatabaseError";
    return EVoskDatabaseError(QString());
}
