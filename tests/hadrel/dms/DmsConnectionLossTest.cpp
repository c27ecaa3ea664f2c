// Every write of the document window with the connection lost after each of its statements in
// turn (a proxy lets the server run the statement and drops its answer): each is stored once or
// not at all, the user is told which, and the program goes on.

#include "FrameworkFixture.h"

#include <FaultProxy.h>
#include <SweepVerdict.h>
#include <Korvexcommonvcl.h>
#include <Korvexutils.Dialogs.h>
#include <TVoskPopupMenu.h>
#include <UConstants.h>
#include <UDM1.h>
#include <UDokuClassKey.h>
#include <UDokuPopupMenu.h>
#include <UHostModules.h>
#include <UImpDoku.h>
#include <Ukorvexclasses.Dokument.h>
#include <UnitTable.h>
#include <Vcl.Forms.h>
#include <uExceptions.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

using testsupport::FaultProxy;
using testsupport::TAway;
using testsupport::TestDatabase;

namespace {

QString scalar(const QString& sql) {
    return TestDatabase::Scalar(sql);
}

class DmsConnectionLoss : public FrameworkTest {
public:
    static void SetUpTestSuite() {
        FrameworkTest::SetUpTestSuite();
        UHostModules::Register();
        // The program's error display, in the dialogs the test answers: it also learns what
        // became of a change told as unknown.
        Rtl::Package::Get(QStringLiteral("hadrel")).Initialize();
        s_latestDialogs = Korvexcommonvcl::UseLatestCommonDialogs;
        Korvexcommonvcl::UseLatestCommonDialogs = true;
        s_proxy = new FaultProxy;
        s_dm->Disconnect();
        s_dm->Connect(s_proxy->ConnInfo());
    }
    static void TearDownTestSuite() {
        s_dm->Disconnect();
        delete s_proxy;
        s_proxy = nullptr;
        Korvexcommonvcl::UseLatestCommonDialogs = s_latestDialogs;
        Rtl::Package::Get(QStringLiteral("hadrel")).Finalize();
        FrameworkTest::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        CurrentSession_UConstants().SetBasePath(m_base.path());
        CurrentSession_UConstants().SetDocumentsPath(m_docs.path());
        m_answers.SetAcceptMessages(true);
        m_parent = new QAction(QStringLiteral("Bearbeiten"), &m_form);
        m_menuBar.addAction(m_parent);
    }
    void TearDown() override {
        s_proxy->CutAfter(0);
        Korvexutils::RaiseInputQuestion.Reset();
        CurrentSession_UConstants().SetBasePath(QString());
        CurrentSession_UConstants().SetDocumentsPath(QString());
    }
    static void Clean() {
        TestDatabase::Exec(QStringLiteral(
            "DELETE FROM picndoku_record_lock; DELETE FROM picndokulink; DELETE FROM picndoku;"
            "DELETE FROM picndoku_revision; DELETE FROM dms_file; DELETE FROM dokutypes_rights;"
            "DELETE FROM dokutreenodes; DELETE FROM dokutrees; DELETE FROM dokutypes;"
            "DELETE FROM settings WHERE s_name LIKE 'DMS%'; DELETE FROM lastval WHERE lv_key "
            "LIKE 'Dokumente%'; DELETE FROM mitarbeiter WHERE lower(m_login) = 'anna';"
            "INSERT INTO dokutrees (dtl_id, dtl_description, dtl_tablename) VALUES "
            "(1, 'Adressablage', 'adressen');"
            "INSERT INTO dokutreenodes (dtn_id, dtn_dtl_id, dtn_parentid, dtn_nodeid, dtn_caption, "
            "dtn_image, dtn_position) VALUES (1, 1, NULL, 'root', 'Adresse', 1, 0), "
            "(2, 1, 1, 'belege', 'Belege', 151, 1);"
            "INSERT INTO dokutypes (dt_id, dt_descr, dt_parentnodeid, dt_parentnodeid_default, "
            "dt_linkto, dt_config) VALUES ('RE', 'Rechnung', 'belege', true, 'adressen', "
            "'ImportMode=LINK')"));
        DMSDokuTypes().Refresh();
        s_dm->SetIsAdmin(false);
    }
    // A document of type RE in "belege", stored before the cut.
    static int Store(const QString& caption, const QByteArray& bytes) {
        TDokument d;
        d.InsertData() = {true,
                          caption,
                          QStringLiteral("RE"),
                          QString(),
                          QStringLiteral("belege"),
                          QStringLiteral("file")};
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        return d.DMSAddFileAsBLOB(b, caption + QStringLiteral(".txt"), QStringLiteral("adressen"),
                                  QStringLiteral("5"));
    }
    QString File(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    TFormDokments* Open(const QString& focus) {
        auto* f = TFormKorvexGundForm::Create<TFormDokments>(
            nullptr, QStringList(), QStringLiteral("adressen"), QStringLiteral("5"), nullptr);
        f->resize(900, 600);
        f->Show();
        f->TreeMenuCreate(false);
        EXPECT_TRUE(f->TreeMenuSelect(focus));
        return f;
    }
    static void AnswerInput(const QString& answer) {
        Korvexutils::RaiseInputQuestion.Set([answer](const QString&, const QString&, QVariant& v,
                                                     QString&, int, bool, QWidget*, const QString&,
                                                     const QString&) {
            v = answer;
            return true;
        });
    }
    static int Count(const QString& sql) { return scalar(sql).toInt(); }
    // The connection is dropped and could not be opened again at once; the server answers
    // again, but nothing has asked it since.
    static void LoseWhileAway() {
        s_proxy->SetRefusing(true);
        s_proxy->CloseAll();
        QElapsedTimer t;
        t.start();
        while (s_dm->Database().Revive() && t.elapsed() < 5000)
            QThread::msleep(5);
        s_proxy->SetRefusing(false);
        ASSERT_FALSE(s_dm->Connected());
    }

    struct Write {
        const char* name;
        // Sets up what the write starts from; returns the document it works on.
        std::function<int(DmsConnectionLoss&)> prepare;
        std::function<void(DmsConnectionLoss&, int doc)> write;
        // 1 when the write is stored, 0 when not (anything else is a fault).
        std::function<int(int doc)> stored;
    };
    static std::vector<Write> Writes();

    static inline FaultProxy* s_proxy = nullptr;
    static inline bool s_latestDialogs = false;
    QTemporaryDir m_base;
    QTemporaryDir m_docs;
    QTemporaryDir m_files;
    Vcl::TForm m_form;
    QMenu m_menuBar;
    QAction* m_parent = nullptr;
    QPointer<TFormDokments> m_window;
};

std::vector<DmsConnectionLoss::Write> DmsConnectionLoss::Writes() {
    const auto noDoc = [](DmsConnectionLoss&) { return 0; };
    const auto oneDoc = [](DmsConnectionLoss&) { return Store(QStringLiteral("Plan"), "alt"); };
    // The window is open before the connection is cut: the write is what is cut.
    const auto inWindow = [](bool withDoc) {
        return [withDoc](DmsConnectionLoss& t) {
            const int id = withDoc ? Store(QStringLiteral("Plan"), "alt") : 0;
            t.m_window = t.Open(withDoc ? QString::number(id) : QStringLiteral("belege"));
            return id;
        };
    };
    const auto lockedDoc = [](DmsConnectionLoss& t) {
        const int id = Store(QStringLiteral("Plan"), "alt");
        TDokument doc;
        doc.AssignToDokId(id);
        const QString copy = t.m_docs.filePath(QStringLiteral("Plan.txt"));
        QFile::remove(copy); // the previous round's
        doc.LockRevision(copy);
        QFile f(copy);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("neu");
        return id;
    };
    // Locked by otto; anna, an administrator, releases it.
    const auto othersLock = [](DmsConnectionLoss&) {
        const int id = Store(QStringLiteral("Plan"), "alt");
        TestDatabase::Exec(QStringLiteral(
            "INSERT INTO mitarbeiter (mitnr, m_login, m_admin) VALUES (91, 'anna', true)"));
        s_dm->SetLoginName(QStringLiteral("otto"));
        TDokument doc;
        doc.AssignToDokId(id);
        doc.LockRevision();
        s_dm->SetLoginName(QStringLiteral("anna"));
        s_dm->SetIsAdmin(true);
        return id;
    };
    const auto import = [](const QString& name, const QByteArray& bytes) {
        return [name, bytes](DmsConnectionLoss& t, int) {
            TDokument d;
            d.InsertData() = {true,
                              QString(),
                              QStringLiteral("RE"),
                              QString(),
                              QStringLiteral("belege"),
                              QStringLiteral("file")};
            d.DMSAddFileAsBLOB(t.File(name, bytes), QStringLiteral("adressen"),
                               QStringLiteral("5"));
        };
    };
    const auto imported = [](const QString& name) {
        return [name](int) {
            return Count(QStringLiteral("SELECT count(*) FROM picndoku WHERE pd_origfilename = "
                                        "'%1'")
                             .arg(name));
        };
    };
    const auto menuAction = [](auto item, const char* question) {
        return [item, question](DmsConnectionLoss& t, int id) {
            TDokument doc;
            doc.AssignToDokId(id);
            TSperrDokuPopupMenu menu(t.m_parent, &doc, nullptr, false);
            menu.CreateSubItems(true);
            t.m_answers.Expect(QString::fromUtf8(question), Vcl::mrYes);
            (menu.*item)->trigger();
        };
    };
    // The window's own lock submenu, from its ribbon: what it refreshes after the write is part
    // of what the user is told.
    const auto inWindowAfter = [](std::function<int(DmsConnectionLoss&)> prepare) {
        return [prepare](DmsConnectionLoss& t) {
            const int id = prepare(t);
            t.m_window = t.Open(QString::number(id));
            t.m_window->acEditWaitDialog->setChecked(false);
            return id;
        };
    };
    const auto windowAction = [](QAction* TFormDokments::*action, const char* question) {
        return [action, question](DmsConnectionLoss& t, int) {
            t.m_answers.Expect(QString::fromUtf8(question), Vcl::mrYes);
            (t.m_window->*action)->trigger();
        };
    };
    const auto unlocked = [](int) {
        return Count(
            QStringLiteral("SELECT count(*) FROM picndoku_revision WHERE pdr_lock_user IS NULL"));
    };
    return {
        {"small import", noDoc, import(QStringLiteral("klein.txt"), "kleine Datei"),
         imported(QStringLiteral("klein.txt"))},
        {"large import", noDoc, import(QStringLiteral("gross.bin"), QByteArray(5 << 19, 'g')),
         imported(QStringLiteral("gross.bin"))},
        {"revision import", inWindow(true),
         [](DmsConnectionLoss& t, int) {
             TFormDokments* f = t.m_window;
             t.m_answers.ExpectFile(QString(), {t.File(QStringLiteral("rev.txt"), "Fassung 2")});
             f->acDocEditRevisionImport->trigger();
         },
         [](int id) {
             return Count(QStringLiteral("SELECT count(*) - 1 FROM picndoku WHERE pd_revision_id = "
                                         "(SELECT pd_revision_id FROM picndoku WHERE pd_id = %1)")
                              .arg(id));
         }},
        {"rename", inWindow(true),
         [](DmsConnectionLoss& t, int) {
             TFormDokments* f = t.m_window;
             AnswerInput(QStringLiteral("Umbenannt"));
             f->acDocEditRename->trigger();
         },
         [](int) {
             return Count(
                 QStringLiteral("SELECT count(*) FROM picndoku WHERE pd_descr = 'Umbenannt'"));
         }},
        {"new folder", inWindow(false),
         [](DmsConnectionLoss& t, int) {
             TFormDokments* f = t.m_window;
             AnswerInput(QStringLiteral("Entwürfe"));
             f->acFolderNew->trigger();
         },
         [](int) {
             return Count(
                 QStringLiteral("SELECT count(*) FROM picndoku WHERE pd_descr = 'Entwürfe'"));
         }},
        {"move",
         [](DmsConnectionLoss& t) {
             const int id = Store(QStringLiteral("Plan"), "alt");
             TestDatabase::Exec(QStringLiteral(
                 "INSERT INTO dokutreenodes (dtn_id, dtn_dtl_id, dtn_parentid, dtn_nodeid, "
                 "dtn_caption, dtn_image, dtn_position) VALUES (3, 1, 1, 'vertraege', "
                 "'Verträge', 151, 2)"));
             t.m_window = t.Open(QString::number(id));
             return id;
         },
         [](DmsConnectionLoss& t, int id) {
             // Dragged onto the other folder of the same window.
             TFormDokments* f = t.m_window;
             const std::unique_ptr<QMimeData> data(
                 f->NodeMimeData(f->FindNode(QString::number(id))));
             TDokuTreeNode* target = f->FindNode(QStringLiteral("vertraege"));
             ASSERT_TRUE(f->TreeDocumentsDragOver(data.get(), target));
             f->TreeDocumentsDragDrop(data.get(), target);
         },
         [](int id) {
             return Count(QStringLiteral("SELECT count(*) FROM picndoku WHERE pd_id = %1 AND "
                                         "pd_parentnodeident = 'vertraege'")
                              .arg(id));
         }},
        {"lock", oneDoc,
         [](DmsConnectionLoss&, int id) {
             TDokument doc;
             doc.AssignToDokId(id);
             doc.LockRevision();
         },
         [](int) {
             return Count(QStringLiteral(
                 "SELECT count(*) FROM picndoku_revision WHERE pdr_lock_user IS NOT NULL"));
         }},
        {"unlock", lockedDoc, menuAction(&TSperrDokuPopupMenu::miRevisionUnlock, "entsperren"),
         [](int) {
             return Count(QStringLiteral(
                 "SELECT count(*) FROM picndoku_revision WHERE pdr_lock_user IS NULL"));
         }},
        {"another user's unlock", othersLock,
         menuAction(&TSperrDokuPopupMenu::miRevisionUnlock, "durch jemand anderes gesperrt"),
         [](int) {
             return Count(QStringLiteral(
                 "SELECT count(*) FROM picndoku_revision WHERE pdr_lock_user IS NULL"));
         }},
        {"delete", inWindow(true),
         [](DmsConnectionLoss& t, int) {
             TFormDokments* f = t.m_window;
             t.m_answers.Expect(QStringLiteral("?"), Vcl::mrYes);
             f->acDocEditDeleteDoc->trigger();
         },
         [](int) { return 1 - Count(QStringLiteral("SELECT count(*) FROM picndoku")); }},
        {"archive", inWindow(true),
         [](DmsConnectionLoss& t, int) {
             TFormDokments* f = t.m_window;
             t.m_answers.Expect(QStringLiteral("?"), Vcl::mrYes);
             f->miRevisionArchive->trigger();
         },
         [](int) {
             return Count(QStringLiteral("SELECT count(*) FROM picndoku WHERE pd_archive"));
         }},
        {"check-out", oneDoc,
         [](DmsConnectionLoss& t, int id) {
             TDokument doc;
             doc.AssignToDokId(id);
             const QString copy = t.m_docs.filePath(QStringLiteral("Plan.txt"));
             QFile::remove(copy);
             doc.LockRevision(copy);
         },
         [](int) {
             // The lock and its path with the working copy, or none of them.
             const int stored = Count(QStringLiteral(
                 "SELECT count(*) FROM picndoku_revision WHERE pdr_checkout_path IS NOT NULL"));
             return stored;
         }},
        {"take-back", lockedDoc,
         menuAction(&TSperrDokuPopupMenu::miRevisionUpdate, "Änderung übernehmen?"),
         [](int) {
             // The new bytes and the released lock, together.
             return Count(QStringLiteral(
                 "SELECT count(*) FROM dms_file f WHERE f.sha256 = encode(sha256('neu'), 'hex') "
                 "AND "
                 "NOT EXISTS (SELECT 1 FROM picndoku_revision WHERE pdr_lock_user IS NOT NULL)"));
         }},
        {"window lock", inWindowAfter(oneDoc),
         windowAction(&TFormDokments::acDocEditRevisionBlock, "Dokument sperren?"),
         [](int) {
             return Count(QStringLiteral(
                 "SELECT count(*) FROM picndoku_revision WHERE pdr_lock_user IS NOT NULL"));
         }},
        {"window unlock", inWindowAfter(lockedDoc),
         windowAction(&TFormDokments::acDocEditRevisionUnlock, "entsperren"), unlocked},
        {"window another user's unlock", inWindowAfter(othersLock),
         windowAction(&TFormDokments::acDocEditRevisionUnlock, "durch jemand anderes gesperrt"),
         unlocked},
        {"window check-out", inWindowAfter(oneDoc),
         windowAction(&TFormDokments::acDocEditRevisionExternal, "bearbeiten?"),
         [](int) {
             return Count(QStringLiteral(
                 "SELECT count(*) FROM picndoku_revision WHERE pdr_checkout_path IS NOT NULL"));
         }},
        {"window take-back", inWindowAfter(lockedDoc),
         windowAction(&TFormDokments::acDocEditRevisionUpdate, "Änderung übernehmen?"),
         [](int) {
             return Count(QStringLiteral(
                 "SELECT count(*) FROM dms_file f WHERE f.sha256 = encode(sha256('neu'), 'hex') "
                 "AND NOT EXISTS (SELECT 1 FROM picndoku_revision WHERE pdr_lock_user IS NOT "
                 "NULL)"));
         }},
    };
}

class DmsConnectionLossSweep : public DmsConnectionLoss,
                               public ::testing::WithParamInterface<std::tuple<int, TAway>> {
protected:
    // The user's messages since the first of them, one a line.
    QString Told(size_t from) const {
        QString told;
        for (size_t i = from; i < m_answers.Questions().size(); ++i)
            told += u'\n' + m_answers.Questions()[i].text;
        return told;
    }
};

} // namespace

TEST_P(DmsConnectionLossSweep, EachWriteIsStoredOnceOrNotAtAllAndTheUserIsToldWhich) {
    const auto [index, away] = GetParam();
    const Write w = Writes().at(size_t(index));
    s_dm->SetLoginName(QStringLiteral("anna"));
    int cuts = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE(QStringLiteral("%1, cut after statement %2")
                         .arg(QString::fromLatin1(w.name))
                         .arg(n)
                         .toStdString());
        s_proxy->CutAfter(0);
        Clean();
        const int doc = w.prepare(*this);
        const size_t asked = m_answers.Questions().size();
        s_proxy->SetAway(away);
        s_proxy->CutAfter(n);
        QString told;
        try {
            w.write(*this, doc);
        } catch (const EVoskException& e) {
            told = e.Message();
            // As the program's error display does with it.
            uExceptions::LearnFateLater(std::current_exception());
        }
        QApplication::processEvents();
        delete m_window.data();
        m_answers.ClearExpectations();
        const bool cut = s_proxy->HasCut();
        s_proxy->CutAfter(0);
        told += Told(asked);
        s_proxy->ClearAway();
        const size_t afterwards = m_answers.Questions().size();
        // The program goes on with the same session.
        EXPECT_EQ(
            s_dm->LoadVar(QStringLiteral("SELECT current_setting('korvex.login')")).toString(),
            QStringLiteral("anna"));
        const int stored = w.stored(doc);
        EXPECT_TRUE(stored == 0 || stored == 1) << stored << qPrintable(told);
        const bool saidLost = told.contains(QStringLiteral("nicht gespeichert")) ||
                              told.contains(QStringLiteral("nichts ausgeführt")) ||
                              told.contains(QStringLiteral("nichts geändert"));
        testsupport::ExpectFateTold(away, stored, told, saidLost, [&] {
            return testsupport::WaitForNotice([&] { return Told(afterwards); }, 1000);
        });
        if (!cut)
            break; // the write had fewer statements than n
        ++cuts;
    }
    EXPECT_GT(cuts, 0);
}

namespace {
std::string writeName(const ::testing::TestParamInfo<std::tuple<int, TAway>>& info) {
    static const char* names[] = {
        "SmallImport",    "LargeImport",   "RevisionImport", "Rename",
        "NewFolder",      "Move",          "Lock",           "Unlock",
        "OthersUnlock",   "Delete",        "Archive",        "CheckOut",
        "TakeBack",       "WindowLock",    "WindowUnlock",   "WindowOthersUnlock",
        "WindowCheckOut", "WindowTakeBack"};
    return testsupport::SweepCaseName(names[std::get<0>(info.param)], std::get<1>(info.param));
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Writes, DmsConnectionLossSweep,
                         ::testing::Combine(::testing::Range(0, 18),
                                            ::testing::Values(TAway::Back, TAway::Refused,
                                                              TAway::HalfOpen)),
                         writeName);

TEST_F(DmsConnectionLoss, AQuestionAboutTheDatabaseAfterALossAsksTheServerAgainOrRefuses) {
    Clean();
    TestDatabase::Exec(QStringLiteral(
        "DELETE FROM dokuclasskey; INSERT INTO dokuclasskey VALUES ('adressen', 'Ort', 'ort');"
        "INSERT INTO dokutypes (dt_id, dt_descr, dt_write_once) VALUES ('VT', 'Vertrag', true);"
        "INSERT INTO picndoku_record_lock (drl_tablename, drl_dbrid, drl_user, drl_reason) "
        "VALUES ('adressen', 5, 'otto', 'Prüfung')"));
    DMSDokuTypes().Refresh();
    const auto berlin = [](const QString&) { return QVariant(QStringLiteral("Berlin")); };

    // A window opened now is a keyword window, a write-once type stays one, and the record's
    // lock holds.
    LoseWhileAway();
    s_dm->ClearQueryCache();
    const TDokuClassKey key =
        DokuClassKeyColumn_Get(QStringLiteral("adressen"), QStringLiteral("5"), berlin);
    EXPECT_TRUE(key.Exists);
    EXPECT_EQ(key.Category, QStringLiteral("Ort"));
    LoseWhileAway();
    EXPECT_TRUE(DMSDokuTypes().WriteOnce(QStringLiteral("VT")));
    LoseWhileAway();
    EXPECT_TRUE(TDokument::AddingCheck(QStringLiteral("adressen"), QStringLiteral("5"),
                                       QStringLiteral("RE"))
                    .lockInfo.contains(QStringLiteral("otto")));

    // While the server stays away the question is refused, never answered "no database".
    s_proxy->SetRefusing(true);
    s_proxy->CloseAll();
    s_dm->ClearQueryCache();
    EXPECT_THROW(DokuClassKeyColumn_Get(QStringLiteral("adressen"), QStringLiteral("5"), berlin),
                 EVoskConnectionLost);
    EXPECT_THROW(TDokument::AddingCheck(QStringLiteral("adressen"), QStringLiteral("5"),
                                        QStringLiteral("RE")),
                 EVoskConnectionLost);
    s_proxy->SetRefusing(false);
    TestDatabase::Exec(
        QStringLiteral("DELETE FROM dokuclasskey; DELETE FROM picndoku_record_lock"));
}

namespace {
// The user closes every lookup without a choice: the file goes in without a type.
class CancelLookups final : public Korvexcommonvcl::ModalForms {
public:
    CancelLookups() { m_old = SetInstance(this); }
    ~CancelLookups() override { SetInstance(m_old); }
    int Run(Vcl::TForm*) override { return Vcl::mrCancel; }

private:
    ModalForms* m_old;
};
} // namespace

TEST_F(DmsConnectionLoss, AKeywordWindowsImportIsStoredWithItsKeywordOrNotAtAll) {
    const CancelLookups cancel;
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE(n);
        s_proxy->CutAfter(0);
        Clean();
        TestDatabase::Exec(
            QStringLiteral("DELETE FROM recnokeyword WHERE r_tablename = 'picndoku'"));
        m_window = Open(QStringLiteral("belege"));
        m_window->_KeySearch = {true, QStringLiteral("Ort"), QStringLiteral("Berlin")};
        const QString file = File(QStringLiteral("brief.txt"), "Brief");
        QString told;
        s_proxy->CutAfter(n);
        try {
            m_window->LoadDocument(fimCopy, file, false);
        } catch (const EVoskException& e) {
            told = e.Message();
        }
        const bool cut = s_proxy->HasCut();
        s_proxy->CutAfter(0);
        const int stored = Count(QStringLiteral("SELECT count(*) FROM picndoku"));
        const int withKeyword = Count(QStringLiteral(
            "SELECT count(*) FROM picndoku d JOIN recnokeyword k ON k.r_tablename = 'picndoku' "
            "AND k.r_dbrid = d.dbrid AND k.r_kategorie = 'Ort' AND k.r_descr = 'Berlin'"));
        EXPECT_LE(stored, 1);
        EXPECT_EQ(withKeyword, stored) << qPrintable(told);
        EXPECT_EQ(told.contains(QStringLiteral("nicht gespeichert")) ||
                      told.contains(QStringLiteral("nichts ausgeführt")),
                  stored == 0)
            << qPrintable(told);
        delete m_window.data();
        if (!cut)
            break;
    }
}
