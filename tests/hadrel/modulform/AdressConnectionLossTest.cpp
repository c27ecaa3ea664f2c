// The address module's new record, change and deletion with the connection lost after each of
// their statements in turn, the server back at once, away until the click has returned, or gone
// without a word: each is stored once or not at all, the user is told which (or, when nobody can
// know yet, what became of it once the server answers, the window then showing it), and a new
// record saved again after the loss is there once.
#include "ModulFormFixture.h"

#include <FaultProxy.h>
#include <SweepVerdict.h>

#include <QThread>

#include <functional>

using testsupport::FaultProxy;
using testsupport::TAway;
using testsupport::TestDatabase;

namespace {

class AdressConnectionLoss : public ModulFormFixture,
                             public ::testing::WithParamInterface<std::tuple<int, TAway>> {
public:
    static void SetUpTestSuite() {
        ModulFormFixture::SetUpTestSuite();
        s_proxy = new FaultProxy;
        s_dm->Disconnect();
        s_dm->Connect(s_proxy->ConnInfo());
        s_dm->SetLoginName(QStringLiteral("anna"));
    }
    static void TearDownTestSuite() {
        s_dm->Disconnect();
        delete s_proxy;
        s_proxy = nullptr;
        ModulFormFixture::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        ModulFormFixture::SetUp();
        m_answers.SetAcceptMessages(true);
    }
    void TearDown() override {
        s_proxy->CutAfter(0);
        s_proxy->ClearAway();
        TestDatabase::Exec(
            QStringLiteral("DELETE FROM adressen WHERE name IN ('Neue Firma', 'Sweep')"));
        ModulFormFixture::TearDown();
    }
    // The address the change and the deletion work on, stored before the cut.
    static qint64 Prepare() {
        TestDatabase::Exec(QStringLiteral(
            "DELETE FROM adressen WHERE name IN ('Neue Firma', 'Sweep');"
            "INSERT INTO adressen (name, ort, plz) VALUES ('Sweep', 'Altort', '11111')"));
        return TestDatabase::Scalar(QStringLiteral("SELECT dbrid FROM adressen WHERE name = "
                                                   "'Sweep'"))
            .toLongLong();
    }
    static int Count(const QString& sql) { return TestDatabase::Scalar(sql).toInt(); }
    static int NewOnes() {
        return Count(QStringLiteral("SELECT count(*) FROM adressen WHERE name = 'Neue Firma'"));
    }
    QString Told(size_t from) const {
        QString told;
        for (size_t i = from; i < m_answers.Questions().size(); ++i)
            told += u'\n' + m_answers.Questions()[i].text;
        return told;
    }
    // Waits for what the program tells once it has learned the fate of a write.
    static void Close(TFormAdress* f) {
        for (TVoskClass* c : Vcl::ComponentsOf<TVoskClass>(f))
            if (c->InEdit())
                c->Cancel();
        QWidget* frame = f->Frame();
        delete f;
        if (frame != f)
            delete frame;
        QApplication::processEvents();
    }

    // The loaded row of the address, -1 when the form shows none.
    static int RowOf(TFormAdress* f, qint64 id) {
        TVoskClass* c = f->DataAdressen;
        const int col = c->FieldIndex(QStringLiteral("dbrid"));
        for (int r = 0; r < c->RecordCount(); ++r)
            if (c->Value(r, col).toLongLong() == id)
                return r;
        return -1;
    }

    struct Write {
        std::function<void(AdressConnectionLoss&, TFormAdress*)> write;
        // 1 when the write is stored, 0 when not (anything else is a fault).
        std::function<int(qint64 id)> stored;
        // The same of what the form shows: 1 the write as stored, 0 as not (the user's values
        // still there to save again).
        std::function<int(TFormAdress*, qint64 id)> shown;
    };
    static Write Writes(int index);

    static inline FaultProxy* s_proxy = nullptr;
};

AdressConnectionLoss::Write AdressConnectionLoss::Writes(int index) {
    switch (index) {
    case 0:
        return {[](AdressConnectionLoss&, TFormAdress* f) {
                    Click(f, nbInsert);
                    f->GridAdressen->EndEdit(false);
                    Type(f->EdName, QStringLiteral("Neue Firma"));
                    Type(f->EdOrt, QStringLiteral("Neuort"));
                    Click(f, nbPost);
                },
                [](qint64) {
                    // Name and place go in together or not at all.
                    return Count(QStringLiteral("SELECT count(*) FROM adressen WHERE name = "
                                                "'Neue Firma'")) +
                           2 * Count(QStringLiteral("SELECT count(*) FROM adressen WHERE name = "
                                                    "'Neue Firma' AND ort IS DISTINCT FROM "
                                                    "'Neuort'"));
                },
                [](TFormAdress* f, qint64) {
                    TVoskClass* c = f->DataAdressen;
                    if (c->IsNewRecord())
                        return 0;
                    return c->Locate(QStringLiteral("name"), QStringLiteral("Neue Firma")) ? 1 : 2;
                }};
    case 1:
        return {[](AdressConnectionLoss& t, TFormAdress* f) {
                    Type(f->EdOrt, QStringLiteral("Neuort"));
                    Type(f->EdPlz, QStringLiteral("22222"));
                    t.m_answers.Expect(QStringLiteral("Änderungen speichern?"), Vcl::mrYes);
                    Click(f, nbPost);
                },
                [](qint64 id) {
                    return Count(QStringLiteral("SELECT CASE WHEN ort = 'Neuort' AND plz = "
                                                "'22222' THEN 1 WHEN ort = 'Altort' AND plz = "
                                                "'11111' THEN 0 ELSE 2 END FROM adressen WHERE "
                                                "dbrid = %1")
                                     .arg(id));
                },
                [](TFormAdress* f, qint64 id) {
                    TVoskClass* c = f->DataAdressen;
                    const int row = RowOf(f, id);
                    const QString ort =
                        row < 0 ? QString()
                                : c->Value(row, c->FieldIndex(QStringLiteral("ort"))).toString();
                    if (ort != QStringLiteral("Neuort"))
                        return 2;
                    return c->State() == dsBrowse ? 1 : c->State() == dsEdit ? 0 : 2;
                }};
    default:
        return {[](AdressConnectionLoss& t, TFormAdress* f) {
                    t.m_answers.Expect(QStringLiteral("Datensatz löschen?"), Vcl::mrYes);
                    Click(f, nbDelete);
                },
                [](qint64 id) {
                    return 1 - Count(QStringLiteral("SELECT count(*) FROM adressen WHERE "
                                                    "dbrid = %1")
                                         .arg(id));
                },
                [](TFormAdress* f, qint64 id) { return RowOf(f, id) < 0 ? 1 : 0; }};
    }
}

} // namespace

TEST_P(AdressConnectionLoss, EachSaveIsStoredOnceOrNotAtAllAndTheUserIsToldWhich) {
    const auto [index, away] = GetParam();
    const Write w = Writes(index);
    const bool insert = index == 0;
    int cuts = 0;
    for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE(QStringLiteral("cut after statement %1").arg(n).toStdString());
        s_proxy->CutAfter(0);
        const qint64 id = Prepare();
        TFormAdress* f = Open();
        ASSERT_TRUE(f->DataAdressen->Locate(QStringLiteral("dbrid"), id));
        const size_t asked = m_answers.Questions().size();
        s_proxy->SetAway(away);
        s_proxy->CutAfter(n);
        w.write(*this, f);
        m_answers.ClearExpectations();
        const bool cut = s_proxy->HasCut();
        s_proxy->CutAfter(0);
        const QString told = Told(asked);
        const int stored = w.stored(id);
        EXPECT_TRUE(stored == 0 || stored == 1) << stored << qPrintable(told);
        const bool unknown = told.contains(QStringLiteral("nicht bekannt"));
        if (insert && unknown && f->DataAdressen->State() == dsInsert) {
            // Saved again before anybody knows: refused, nothing stored twice.
            const size_t again = m_answers.Questions().size();
            Click(f, nbPost);
            EXPECT_LE(NewOnes(), 1) << qPrintable(Told(again));
            if (away == TAway::Refused) {
                EXPECT_TRUE(Told(again).contains(QStringLiteral("nicht bekannt")))
                    << qPrintable(Told(again));
            }
        }
        const size_t afterwards = m_answers.Questions().size();
        s_proxy->ClearAway();
        // The program goes on with the same session.
        EXPECT_EQ(
            s_dm->LoadVar(QStringLiteral("SELECT current_setting('korvex.login')")).toString(),
            QStringLiteral("anna"));
        const bool saidLost = told.contains(QStringLiteral("nicht gespeichert")) ||
                              told.contains(QStringLiteral("nichts ausgeführt")) ||
                              told.contains(QStringLiteral("nichts geändert"));
        const QString later = testsupport::ExpectFateTold(away, stored, told, saidLost, [&] {
            return testsupport::WaitForNotice([&] { return Told(afterwards); }, 1500);
        });
        // The form follows what was learned, without a refresh by hand.
        if (unknown) {
            EXPECT_EQ(w.shown(f, id), stored) << qPrintable(told + u'\n' + later);
        }
        if (insert) {
            // The user saves until the new address is there: it is there once.
            if (f->DataAdressen->State() == dsInsert)
                Click(f, nbPost);
            EXPECT_EQ(NewOnes(), 1) << qPrintable(Told(asked));
            EXPECT_EQ(f->DataAdressen->State(), dsBrowse);
        }
        m_answers.ClearExpectations();
        Close(f);
        m_forms.clear();
        if (!cut)
            break; // the save had fewer statements than n
        ++cuts;
    }
    EXPECT_GT(cuts, 0);
}

namespace {
std::string saveName(const ::testing::TestParamInfo<std::tuple<int, TAway>>& info) {
    static const char* names[] = {"Insert", "Update", "Delete"};
    return testsupport::SweepCaseName(names[std::get<0>(info.param)], std::get<1>(info.param));
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Saves, AdressConnectionLoss,
                         ::testing::Combine(::testing::Range(0, 3),
                                            ::testing::Values(TAway::Back, TAway::Refused,
                                                              TAway::HalfOpen)),
                         saveName);
