// Each save of the TIFF viewer with the connection lost after each of its statements in turn (a
// proxy lets the server run the statement and drops its answer): the document holds the old
// state or the new one, never a mix or a second copy, and the user is told which. A save learned
// stored only later is then taken as done.
#include "ViewerFixture.h"

#include <Dataclient_files.h>
#include <FaultPoint.h>
#include <FaultProxy.h>
#include <SweepVerdict.h>
#include <UFileViewerTIFF.PageSelector.h>
#include <view/TImageEnVect.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <cstring>
#include <functional>

using namespace viewertest;
using testsupport::FaultProxy;
using testsupport::TAway;

namespace {

class ViewerSaveLoss : public ViewerTest,
                       public ::testing::WithParamInterface<std::tuple<int, TAway>> {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        m_proxy = std::make_unique<FaultProxy>();
        m_dm.Disconnect();
        m_dm.Connect(m_proxy->ConnInfo());
        m_dm.SetLoginName(QStringLiteral("anna"));
        m_answers.SetAcceptMessages(true);
    }
    void TearDown() override {
        Rtl::FaultHook.Reset();
        m_viewer.reset();
        m_doc.reset();
        m_dm.Disconnect();
        m_proxy.reset();
        testsupport::TestDatabase::Exec(QStringLiteral(
            "DELETE FROM doksealsql; DELETE FROM picndoku; DROP TABLE IF EXISTS stamp_log"));
        ViewerTest::TearDown();
    }
    // What a save starts from: a stored two-page document, a stamp whose SQL logs each use of it
    // in the save's transaction, and the document shown in a viewer.
    int Prepare() {
        testsupport::TestDatabase::Exec(QStringLiteral(
            "DELETE FROM doksealsql; DELETE FROM picndoku; DELETE FROM picndoku_revision;"
            "DELETE FROM dms_file; DELETE FROM lastval;"
            "DROP TABLE IF EXISTS stamp_log; CREATE TABLE stamp_log (typ text, seal text);"
            "INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_path) VALUES "
            "('dokseals', 0, 'Geprüft');"
            "INSERT INTO doksealsql (dss_dt_id, dss_pd_id, dss_insertsql, dss_deletesql, dss_bez) "
            "SELECT 'LS', pd_id, 'INSERT INTO stamp_log VALUES (:dm_doktype, :dm_dokseal)', '', "
            "'Log' FROM picndoku WHERE pd_path = 'Geprüft'"));
        const int id = store(Tiff(2));
        m_viewer.reset();
        m_doc = std::make_unique<TDokument>();
        m_doc->AssignToDokId(id);
        m_viewer = std::make_unique<TFileViewerFrameTIFF>(nullptr, m_doc.get(), true, nullptr);
        m_viewer->resize(1000, 800);
        m_viewer->show();
        m_viewer->imCurrentPage->SetZoom(100);
        m_viewer->LoadImage(0, true);
        m_file = m_doc->DMSRemoteFilename();
        return id;
    }
    void Highlight(const QRect& r, TFileViewerFrameTIFF* on = nullptr) {
        TFileViewerFrameTIFF& v = on ? *on : *m_viewer;
        v.btAddHighlight->trigger();
        QWidget* port = v.imCurrentPage->viewport();
        const auto at = [&](QPoint p) { return v.imCurrentPage->mapFromScene(QPointF(p)); };
        const QPoint from = r.topLeft(), to = r.bottomRight() + QPoint(1, 1);
        QTest::mousePress(port, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(port, at((from + to) / 2));
        QTest::mouseMove(port, at(to));
        QTest::mouseRelease(port, Qt::LeftButton, {}, at(to));
    }
    static int Count(const QString& sql) { return scalar(sql).toInt(); }
    // Annotation slots of the document's file: 0 or 1, and every slot holds a whole annotation.
    int Slots() const {
        return Count(QStringLiteral("SELECT count(*) FROM dms_annotation WHERE name = '%1' AND "
                                    "length(data) > 0")
                         .arg(m_file));
    }
    // 1 when a new revision is stored with its own file, 0 when only the old one is; anything
    // else (a second new revision, a revision without its file) is a fault.
    static int Revisions() {
        const int revisions = Count(
            QStringLiteral("SELECT count(*) - 1 FROM picndoku WHERE pd_tablename = 'adressen'"));
        const int files = Count(QStringLiteral("SELECT count(*) - 1 FROM dms_file"));
        const int active = Count(QStringLiteral(
            "SELECT count(*) FROM picndoku WHERE pd_tablename = 'adressen' AND NOT pd_deletable"));
        return revisions == files && active == 1 ? revisions : 10 + revisions;
    }

    // The pages of the valid revision's file, as a reader of the file finds them.
    static int ValidPages() {
        const QString name = scalar(QStringLiteral(
            "SELECT pd_dmsremotefile FROM picndoku WHERE pd_tablename = 'adressen' AND NOT "
            "pd_deletable"));
        return Imaging::TTiffReader(DCFileMethods().ReadFile(name)).PageCount();
    }

    struct Save {
        const char* name;
        std::function<void(ViewerSaveLoss&)> edit;
        std::function<void(ViewerSaveLoss&)> save;
        // 1 when the save is stored, 0 when not (anything else is a fault).
        std::function<int(ViewerSaveLoss&)> stored;
    };
    static std::vector<Save> Saves() {
        const auto annotSave = [](ViewerSaveLoss& t) { t.m_viewer->btAnnotSave->trigger(); };
        const auto editSave = [](ViewerSaveLoss& t) { t.m_viewer->btEditSave->trigger(); };
        return {
            {"Highlight", [](ViewerSaveLoss& t) { t.Highlight(QRect(40, 40, 80, 40)); }, annotSave,
             [](ViewerSaveLoss& t) { return t.Slots() + 10 * Revisions(); }},
            {"TurnedPage", [](ViewerSaveLoss& t) { t.m_viewer->btEditRotateRight->trigger(); },
             editSave,
             [](ViewerSaveLoss&) {
                 // Both pages in the new revision, the first one turned.
                 const int stored = Revisions();
                 const QString name = scalar(QStringLiteral(
                     "SELECT pd_dmsremotefile FROM picndoku WHERE pd_tablename = 'adressen' AND "
                     "NOT pd_deletable"));
                 const QSize first =
                     TViewerPages::DecodePage(DCFileMethods().ReadImage(name, 0)).size();
                 if (ValidPages() != 2 || first != (stored ? QSize(560, 400) : QSize(400, 560)))
                     return 5;
                 return stored;
             }},
            {"DeletedPage", [](ViewerSaveLoss& t) { t.m_viewer->btEditDelete->trigger(); },
             editSave,
             [](ViewerSaveLoss&) {
                 const int stored = Revisions();
                 return ValidPages() == 2 - stored ? stored : 3;
             }},
            {"Stamp",
             [](ViewerSaveLoss& t) {
                 QImage stamp(40, 20, QImage::Format_RGB32);
                 stamp.fill(Qt::red);
                 t.m_viewer->AddAnnotImage(QRect(300, 400, 40, 20), stamp,
                                           QStringLiteral("Geprüft"));
             },
             annotSave,
             [](ViewerSaveLoss& t) {
                 // The stamp and its log row go together.
                 const int kept = t.Slots();
                 const int logged = Count(QStringLiteral("SELECT count(*) FROM stamp_log"));
                 return kept == logged ? kept + 10 * Revisions() : 4;
             }},
        };
    }
    // What the user was told since: the error forms and the messages, one a line.
    QString Told(qsizetype shownFrom, size_t askedFrom) const {
        QString told;
        for (qsizetype i = shownFrom; i < m_errors.shown.size(); ++i)
            told += u'\n' + m_errors.shown[i];
        for (size_t i = askedFrom; i < m_answers.Questions().size(); ++i)
            told += u'\n' + m_answers.Questions()[i].text;
        return told;
    }

    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<TDokument> m_doc;
    std::unique_ptr<TFileViewerFrameTIFF> m_viewer;
    QString m_file;
    ErrorForms m_errors;
};

} // namespace

TEST_P(ViewerSaveLoss, EachSaveIsStoredOnceOrNotAtAllAndTheUserIsToldWhich) {
    const auto [index, away] = GetParam();
    const Save s = Saves().at(size_t(index));
    // Every cut while the server comes back at once; every other one while it stays away, so
    // that the three ways together stay within the test suite's time.
    const int step = away == TAway::Back ? 1 : 2;
    int cuts = 0;
    for (int n = 1; n < 200; n += step) {
        SCOPED_TRACE(QStringLiteral("%1, cut after statement %2")
                         .arg(QString::fromLatin1(s.name))
                         .arg(n)
                         .toStdString());
        m_proxy->CutAfter(0);
        Prepare();
        s.edit(*this);
        const qsizetype shown = m_errors.shown.size();
        const size_t asked = m_answers.Questions().size();
        m_proxy->SetAway(away);
        m_proxy->CutAfter(n);
        s.save(*this);
        QApplication::processEvents();
        const bool cut = m_proxy->HasCut();
        m_proxy->CutAfter(0);
        const QString told = Told(shown, asked);
        m_proxy->ClearAway();
        const size_t afterwards = m_answers.Questions().size();
        // The program goes on with the same session.
        EXPECT_EQ(m_dm.LoadVar(QStringLiteral("SELECT current_setting('korvex.login')")).toString(),
                  QStringLiteral("anna"));
        const int stored = s.stored(*this);
        EXPECT_TRUE(stored == 0 || stored == 1) << stored << qPrintable(told);
        const bool saidLost = told.contains(QStringLiteral("nicht gespeichert")) ||
                              told.contains(QStringLiteral("nichts ausgeführt"));
        // Unknown while the server was away: not said lost, learned and told once it answers.
        if (told.contains(QStringLiteral("nicht bekannt"))) {
            EXPECT_FALSE(saidLost) << qPrintable(told);
        }
        testsupport::ExpectFateTold(away, stored, told, saidLost, [&] {
            return testsupport::WaitForNotice([&] { return Told(m_errors.shown.size(), afterwards); },
                                              2000);
        });
        if (!cut)
            break; // the save had fewer statements than n
        ++cuts;
    }
    EXPECT_GT(cuts, 0);
}

namespace {
std::string saveName(const ::testing::TestParamInfo<std::tuple<int, TAway>>& info) {
    static const char* names[] = {"Highlight", "TurnedPage", "DeletedPage", "Stamp"};
    return testsupport::SweepCaseName(names[std::get<0>(info.param)], std::get<1>(info.param));
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Saves, ViewerSaveLoss,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(TAway::Back, TAway::Refused,
                                                              TAway::HalfOpen)),
                         saveName);

namespace {
class SaveFateLearnedLater : public ViewerSaveLoss {};
} // namespace

// anna's save loses its commit's answer while the server stays away: she is told that its fate is
// not yet known. Once the server says it is stored, her viewer takes it as done: nothing is left
// to save, the close asks nothing, a turned page's revision is the one her document shows, and
// the stamp SQL does not run again. bernd, on a connection of his own, stores a highlight on the
// other page of the document as her save found it; her next save keeps it and lands beside it.
TEST_F(SaveFateLearnedLater, ASaveLearnedStoredLaterIsTakenAsDone) {
    TDM1 bernd(nullptr, false);
    bernd.Connect();
    bernd.SetLoginName(QStringLiteral("bernd"));
    for (const bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turned page" : "stamp");
        // The cut falls on the commit: the n-th statement from the commit's start (the layer may
        // ask the transaction's number first), the first n whose loss is told as not yet known.
        int id = 0;
        qsizetype shown = 0;
        size_t asked = 0;
        QString told;
        for (int n = 1; n <= 4 && !told.contains(QStringLiteral("nicht bekannt")); ++n) {
            m_proxy->CutAfter(0);
            m_proxy->ClearAway();
            id = Prepare();
            if (turn) {
                m_viewer->btEditRotateRight->trigger();
            } else {
                QImage stamp(40, 20, QImage::Format_RGB32);
                stamp.fill(Qt::red);
                m_viewer->AddAnnotImage(QRect(300, 400, 40, 20), stamp, QStringLiteral("Geprüft"));
            }
            Rtl::FaultHook.Set([this, n](const char* point) {
                if (std::strcmp(point, "TFileViewerFrameTIFF.btEditSaveClick.commit") == 0) {
                    m_proxy->SetAway(TAway::Refused);
                    m_proxy->CutAfter(n);
                }
            });
            shown = m_errors.shown.size();
            asked = m_answers.Questions().size();
            (turn ? m_viewer->btEditSave : m_viewer->btAnnotSave)->trigger();
            Rtl::FaultHook.Reset();
            QApplication::processEvents();
            m_proxy->CutAfter(0);
            told = Told(shown, asked);
        }
        ASSERT_TRUE(told.contains(QStringLiteral("nicht bekannt"))) << qPrintable(told);
        shown = m_errors.shown.size();
        asked = m_answers.Questions().size();
        m_proxy->ClearAway();
        const QString notice = testsupport::WaitForNotice([&] { return Told(shown, asked); }, 5000);
        EXPECT_TRUE(notice.contains(QStringLiteral("wurde gespeichert"))) << qPrintable(notice);
        EXPECT_EQ(Revisions(), turn ? 1 : 0);
        const int valid = scalar(QStringLiteral("SELECT pd_id FROM picndoku WHERE pd_tablename = "
                                                "'adressen' AND NOT pd_deletable"))
                              .toInt();
        EXPECT_EQ(m_doc->Id(), valid);
        EXPECT_FALSE(m_viewer->CheckPageChanged());
        EXPECT_FALSE(m_viewer->CheckAnnotChanged());

        // bernd's viewer shows the document as anna's save found it.
        TDokument bDoc;
        bDoc.SetDatabase(&bernd.Database());
        bDoc.AssignToDokId(id);
        TFileViewerFrameTIFF b(nullptr, &bDoc, true, nullptr);
        b.resize(1000, 800);
        b.show();
        b.imCurrentPage->SetZoom(100);
        b.tcPages->SetCurrentIndex(1);
        Highlight(QRect(60, 60, 80, 40), &b);
        b.btAnnotSave->trigger();
        Highlight(QRect(40, 40, 80, 40));
        m_viewer->btAnnotSave->trigger();
        EXPECT_EQ(m_doc->Id(), valid);
        const QString file = m_doc->DMSRemoteFilename();
        EXPECT_EQ(DCFileMethods().ReadAnnotation(file, 0).count("<image"), turn ? 0 : 1);
        EXPECT_EQ(DCFileMethods().ReadAnnotation(file, 0).count("<highlight"), 1);
        EXPECT_EQ(DCFileMethods().ReadAnnotation(file, 1).count("<highlight"), 1);
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM stamp_log")), turn ? 0 : 1);
        bool canClose = true;
        m_viewer->FormCloseQuery(m_viewer.get(), canClose);
        EXPECT_TRUE(canClose);
        const QString since = Told(shown, asked);
        EXPECT_FALSE(since.contains(QStringLiteral("verändert"))) << qPrintable(since);
        EXPECT_FALSE(since.contains(QStringLiteral("nicht gespeichert"))) << qPrintable(since);
    }
}
