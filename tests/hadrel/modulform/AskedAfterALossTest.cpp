// What the session asks of the database after its connection was found lost: asked of the server
// again (the connection opened once more), or refused in German while it stays away; never
// answered as if no database were set up.
#include "FrameworkFixture.h"

#include <FaultProxy.h>
#include <Korvexutils.h>
#include <TVoskCurrentUser.h>
#include <VoskGridLayouts.h>
#include <VoskQuery2.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>

using testsupport::FaultProxy;
using testsupport::TestDatabase;

namespace {

class AskedAfterALoss : public FrameworkTest {
public:
    static void SetUpTestSuite() {
        FrameworkTest::SetUpTestSuite();
        TestDatabase::Exec(QStringLiteral(
            "INSERT INTO mitarbeiter (mitnr, m_login) VALUES (41, 'anna'), (42, 'otto');"
            "INSERT INTO fieldalias (fa_table, fa_field, fa_alias) VALUES "
            "('adressen', 'ort', 'Wohnort')"));
        s_proxy = new FaultProxy;
    }
    static void TearDownTestSuite() {
        s_dm->Disconnect();
        delete s_proxy;
        s_proxy = nullptr;
        FrameworkTest::TearDownTestSuite();
    }

protected:
    // A session of its own: nothing it keeps was read before the case.
    void SetUp() override {
        FrameworkTest::SetUp();
        s_dm->Disconnect();
        s_dm->Connect(s_proxy->ConnInfo());
        s_dm->SetLoginName(QStringLiteral("anna"));
    }
    void TearDown() override { s_proxy->SetRefusing(false); }

    // The connection is dropped and found lost while the server could not be reached; the
    // server answers again, but nothing has asked it since. Without refusing: also while away.
    static void Lose(bool backAfterwards = true) {
        s_proxy->SetRefusing(true);
        s_proxy->CloseAll();
        QElapsedTimer t;
        t.start();
        while (s_dm->Database().Revive() && t.elapsed() < 5000)
            QThread::msleep(5);
        s_proxy->SetRefusing(!backAfterwards);
        ASSERT_FALSE(s_dm->Connected());
        ASSERT_TRUE(s_dm->Configured());
    }
    static int Count(const QString& sql) { return TestDatabase::Scalar(sql).toInt(); }
    static QString ClusterHash() {
        const QString id = TestDatabase::Scalar(
            QStringLiteral("SELECT system_identifier::text FROM pg_control_system()"));
        return QString::fromLatin1(
            QCryptographicHash::hash((id + u'/' + s_dm->DatabaseName()).toUtf8(),
                                     QCryptographicHash::Sha256)
                .toHex());
    }

    static inline FaultProxy* s_proxy = nullptr;
    const VoskGridLayouts::TKey m_grid{QStringLiteral("TFormAdress"),
                                       QStringLiteral("GridAdressen")};
};

} // namespace

TEST_F(AskedAfterALoss, EveryQuestionIsAskedOfTheServerAgain) {
    Lose();
    EXPECT_EQ(CurrentUser().GetMitNr(), 41) << "a lost connection is no other user";
    EXPECT_EQ(s_dm->ModulLink_Hash(), ClusterHash());

    // Another login announces itself and reads its user row.
    Lose();
    s_dm->SetLoginName(QStringLiteral("otto"));
    EXPECT_EQ(s_dm->MitNr(), 42);
    EXPECT_EQ(s_dm->LoadVar(QStringLiteral("SELECT current_setting('korvex.login')")).toString(),
              QStringLiteral("otto"));
    s_dm->SetLoginName(QStringLiteral("anna"));

    Lose();
    VoskGridLayouts::Save(m_grid, 1, QStringLiteral("{\"breiten\":[1]}"));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM grid_layouts WHERE gl_user = 'anna'")),
              1);
    Lose();
    EXPECT_EQ(VoskGridLayouts::Load(m_grid, 1).toString(), QStringLiteral("{\"breiten\":[1]}"));

    // An answer the user asked to keep is not asked again.
    s_dm->SaveLastVal(QStringLiteral("Frage.Weiter"), QStringLiteral("1"));
    s_dm->ClearSessionCaches();
    Lose();
    bool kept = false;
    const size_t asked = m_answers.Questions().size();
    EXPECT_TRUE(Korvexutils::RaiseQuestionYes(QStringLiteral("Weiter?"), false,
                                              QStringLiteral("Frage.Weiter"), &kept));
    EXPECT_TRUE(kept);
    EXPECT_EQ(m_answers.Questions().size(), asked);

    Lose();
    s_dm->ReloadCaptions();
    EXPECT_EQ(s_dm->GetFieldAlias(QStringLiteral("ort"), QStringLiteral("adressen")),
              QStringLiteral("Wohnort"));

    // A statement's own process number is the one it runs on.
    Lose();
    TVoskQuery2 q(&s_dm->Database(), QStringLiteral("SELECT :sessid::int = pg_backend_pid()"));
    q.Open();
    EXPECT_TRUE(q.Fields(0).AsBoolean());
}

TEST_F(AskedAfterALoss, WhileTheServerStaysAwayAQuestionIsRefusedOrWaitsForIt) {
    Lose(false);
    try {
        VoskGridLayouts::Save(m_grid, 2, QStringLiteral("{}"));
        ADD_FAILURE() << "stored nowhere, told nothing";
    } catch (const EVoskConnectionLost& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Keine Verbindung zur Datenbank")))
            << qPrintable(e.Message());
    }
    // Never the next best kept as the database's own.
    EXPECT_THROW(s_dm->ModulLink_Hash(), EVoskConnectionLost);
    // Captions give way to the names, and are read once the server is back.
    s_dm->ReloadCaptions();
    EXPECT_EQ(s_dm->GetFieldAlias(QStringLiteral("ort"), QStringLiteral("adressen")), QString());
    EXPECT_EQ(CurrentUser().GetMitNr(), 41);

    s_proxy->SetRefusing(false);
    ASSERT_TRUE(s_dm->Database().Revive());
    EXPECT_EQ(s_dm->GetFieldAlias(QStringLiteral("ort"), QStringLiteral("adressen")),
              QStringLiteral("Wohnort"));
    EXPECT_EQ(s_dm->ModulLink_Hash(), ClusterHash());
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM grid_layouts WHERE gl_type = 2")), 0);
}
