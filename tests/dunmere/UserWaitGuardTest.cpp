// The tests' stand-ins for the user fail a test in which the program waits for the user while a
// transaction of the database layer is open, in every test program.

#include <DialogAnswerer.h>
#include <TestDatabase.h>
#include <Vcl.Dialogs.h>
#include <Vcl.Services.h>
#include <VoskDatabase.h>
#include <VoskTransaction.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The statements of EXPECT_NONFATAL_FAILURE see no locals.
TVoskDatabase* g_db = nullptr;

void messageInside() {
    TVoskTransaction tx(*g_db);
    g_db->Exec(QStringLiteral("SELECT 1"));
    Vcl::ShowMessage(QStringLiteral("Gespeichert?"));
}

void colourDialogInside() {
    TVoskTransaction tx(*g_db);
    Vcl::FontColorDialogs::Instance();
}

void nestedMessageInside() {
    TVoskTransaction outer(*g_db);
    {
        TVoskTransaction step(*g_db);
        step.Commit();
    }
    Vcl::ShowMessage(QStringLiteral("Weiter?"));
}

class UserWaitGuardTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        m_db.Connect();
        g_db = &m_db;
        m_answers.SetAcceptMessages(true);
    }
    void TearDown() override { g_db = nullptr; }
    TVoskDatabase m_db;
    testsupport::DialogAnswerer m_answers;
};

} // namespace

TEST_F(UserWaitGuardTest, AWaitInsideATransactionFailsTheTestAndOneAfterItsEndDoesNot) {
    EXPECT_NONFATAL_FAILURE(messageInside(), "\"Gespeichert?\" waits for the user while 1");
    EXPECT_NONFATAL_FAILURE(colourDialogInside(), "Schrift- oder Farbauswahl waits for the user");
    // A savepoint's end leaves the outer transaction open.
    EXPECT_NONFATAL_FAILURE(nestedMessageInside(), "\"Weiter?\" waits for the user while 1");

    // Committed, rolled back, or its connection closed: nothing holds any more.
    {
        TVoskTransaction tx(m_db);
        tx.Commit();
    }
    { TVoskTransaction tx(m_db); }
    m_db.StartTransaction();
    m_db.Disconnect();
    Vcl::ShowMessage(QStringLiteral("Fertig"));
    EXPECT_EQ(Dunmere::OpenTransactions(), 0);
}
