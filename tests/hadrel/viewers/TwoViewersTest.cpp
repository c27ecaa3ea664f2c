// Two viewers on one document, of one login in one program or of two users on connections of
// their own: an annotation save stores only what its viewer changed, merged with what the other
// stored meanwhile, and refuses, naming who and when, where both changed one object or one
// deletes a page the other annotated since. The stamp SQL runs for what each save changed in the
// document; annotations saved after another viewer's revision go into it where it kept their
// page. What a close reports after a save that made no revision.
#include "ViewerFixture.h"

#include <AnnotLayer.h>
#include <Dataclient_files.h>
#include <UFileViewerTIFF.PageSelector.h>
#include <UFileViewerTIFF.Stamps.h>
#include <view/TImageEnVect.h>

#include <QComboBox>
#include <QTest>

using namespace viewertest;
using namespace Imaging;

namespace {

class TwoViewersTest : public ViewerTest {
protected:
    void TearDown() override {
        m_viewers.clear();
        m_docs.clear();
        m_bernd.reset();
        TImageListLoader::Unload();
        testsupport::TestDatabase::Exec(
            QStringLiteral("DELETE FROM doksealsql; DROP TABLE IF EXISTS stamp_log"));
        ViewerTest::TearDown();
    }
    // The stamp "Geprüft", whose SQL logs each placing and each removal in stamp_log.
    static void LogStamps() {
        TImageListLoader::Unload();
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        picture.save(&b, "PNG");
        b.close();
        b.open(QIODevice::ReadOnly);
        TDokument stamp;
        const int id = stamp.DMSAddFileAsBLOB(b, QStringLiteral("stempel.png"),
                                              QStringLiteral("dokseals"), QStringLiteral("0"));
        testsupport::TestDatabase::Exec(
            QStringLiteral(
                "UPDATE picndoku SET pd_path = 'Geprüft' WHERE pd_id = %1;"
                "DROP TABLE IF EXISTS stamp_log;"
                "CREATE TABLE stamp_log (n serial, what text, seal text);"
                "INSERT INTO doksealsql (dss_dt_id, dss_pd_id, dss_insertsql, dss_deletesql, "
                "dss_bez) VALUES ('LS', %1, 'INSERT INTO stamp_log (what, seal) VALUES "
                "(''added'', :dm_dokseal)', 'INSERT INTO stamp_log (what, seal) VALUES "
                "(''removed'', :dm_dokseal)', 'Log')")
                .arg(id));
    }
    static QString Logged() {
        return scalar(QStringLiteral(
            "SELECT coalesce(string_agg(what || ' ' || seal, ',' ORDER BY n), '') FROM stamp_log"));
    }
    // "Geprüft" chosen from the stamp list and put on page at a click.
    static void PlaceStamp(TFileViewerFrameTIFF& v, int page, QPoint at) {
        Show(v, page);
        v.btAddImage->setChecked(true);
        v.btAddImageClick(nullptr);
        v.cbImageList->setCurrentIndex(v.cbImageList->findText(QStringLiteral("Geprüft")));
        Drag(v, at, at);
        v.btMouseSelect->trigger();
    }
    // The object at a click on page selected and deleted with the ribbon's button.
    static void DeleteAt(TFileViewerFrameTIFF& v, int page, QPoint at) {
        Show(v, page);
        v.btMouseSelect->trigger();
        Drag(v, at, at);
        v.btAnnotDelete->trigger();
    }
    static int Documents() {
        const QString sql =
            QStringLiteral("SELECT count(*) FROM picndoku WHERE pd_tablename = 'adressen'");
        return scalar(sql).toInt();
    }
    // The document in a viewer of its own, shown at 100 %: anna's on the program's connection,
    // or bernd's on a connection of his.
    TFileViewerFrameTIFF& Open(int id, bool asBernd = false) {
        auto doc = std::make_unique<TDokument>();
        if (asBernd) {
            if (!m_bernd) {
                m_bernd = std::make_unique<TDM1>(nullptr, false);
                m_bernd->Connect();
                m_bernd->SetLoginName(QStringLiteral("bernd"));
            }
            doc->SetDatabase(&m_bernd->Database());
        }
        doc->AssignToDokId(id);
        auto v = std::make_unique<TFileViewerFrameTIFF>(nullptr, doc.get(), true, nullptr);
        if (asBernd)
            v->Annot().Env.UserName = [] { return QStringLiteral("bernd"); };
        v->resize(1000, 800);
        v->show();
        v->imCurrentPage->SetZoom(100);
        m_docs.push_back(std::move(doc));
        m_viewers.push_back(std::move(v));
        return *m_viewers.back();
    }
    static void Drag(TFileViewerFrameTIFF& v, QPoint from, QPoint to) {
        QWidget* port = v.imCurrentPage->viewport();
        const auto at = [&](QPoint p) { return v.imCurrentPage->mapFromScene(QPointF(p)); };
        QTest::mousePress(port, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(port, at((from + to) / 2));
        QTest::mouseMove(port, at(to));
        QTest::mouseRelease(port, Qt::LeftButton, {}, at(to));
    }
    // The page shown as its tab shows it: the edits of the page shown before go into its data.
    static void Show(TFileViewerFrameTIFF& v, int page) {
        if (v.imOverviewPages()->SelectedImage() != page)
            v.tcPages->SetCurrentIndex(page);
        ASSERT_EQ(v.imOverviewPages()->SelectedImage(), page);
    }
    // A highlight drawn over r on page (shown first).
    static void Highlight(TFileViewerFrameTIFF& v, int page, const QRect& r) {
        Show(v, page);
        v.btAddHighlight->trigger();
        Drag(v, r.topLeft(), r.bottomRight() + QPoint(1, 1));
    }
    // The object at from dragged by offset with the selection tool.
    static void MoveObject(TFileViewerFrameTIFF& v, QPoint from, QPoint offset) {
        v.btMouseSelect->trigger();
        Drag(v, from, from + offset);
    }
    static QByteArray Stored(const TDokument& d, int page) {
        return DCFileMethods().ReadAnnotation(d.DMSRemoteFilename(), page);
    }
    // "creator kind rectangle" of each object of a page's stored annotations.
    static QStringList Objects(const QByteArray& data) {
        TIEVectModel canvas;
        TAnnotLayer layer(canvas);
        layer.LoadAnnotations(data, 0);
        QStringList list;
        for (int i = 0; i < canvas.ObjectsCount(); ++i) {
            const TIEVObject& o = canvas.ObjAt(i);
            list << QStringLiteral("%1 %2 %3,%4 %5x%6")
                        .arg(layer.AnnotData(canvas.GetObjFromIndex(i)).Creator)
                        .arg(int(o.Kind))
                        .arg(o.Left)
                        .arg(o.Top)
                        .arg(o.Right - o.Left)
                        .arg(o.Bottom - o.Top);
        }
        return list;
    }
    static QStringList Shown(TFileViewerFrameTIFF& v) {
        QByteArray full, stored;
        v.Annot().SaveAnnotations(full, stored);
        return Objects(full);
    }

    std::unique_ptr<TDM1> m_bernd;
    std::vector<std::unique_ptr<TDokument>> m_docs;
    std::vector<std::unique_ptr<TFileViewerFrameTIFF>> m_viewers;
    ErrorForms m_errors;
};

} // namespace

// anna highlights page 1 and saves; the other viewer, opened before, highlights page 1 too and
// saves: both highlights are stored and shown there, with nothing left to save. anna then moves
// hers: the other's highlight stays.
TEST_F(TwoViewersTest, EachViewersHighlightStaysOnOnePage) {
    for (const bool bernd : {true, false}) {
        SCOPED_TRACE(bernd ? "two users" : "one login, two viewers");
        const int id = store(Tiff(2));
        TFileViewerFrameTIFF& a = Open(id);
        TFileViewerFrameTIFF& b = Open(id, bernd);
        const QString second = bernd ? QStringLiteral("bernd") : QStringLiteral("anna");

        Highlight(a, 0, QRect(40, 40, 80, 40));
        a.btAnnotSave->trigger();
        Highlight(b, 0, QRect(200, 300, 90, 50));
        b.btAnnotSave->trigger();
        const QStringList both{QStringLiteral("anna 2 40,40 80x40"),
                               second + QStringLiteral(" 2 200,300 90x50")};
        EXPECT_EQ(Objects(Stored(*a.Dokument(), 0)), (QStringList{both[1], both[0]}));
        EXPECT_EQ(Shown(b), (QStringList{both[1], both[0]}));
        EXPECT_FALSE(b.CheckAnnotChanged());
        EXPECT_EQ(b.Dokument()->Id(), id);

        MoveObject(a, {60, 60}, {0, 100});
        a.btAnnotSave->trigger();
        EXPECT_EQ(Objects(Stored(*a.Dokument(), 0)),
                  (QStringList{QStringLiteral("anna 2 40,140 80x40"), both[1]}));
        EXPECT_TRUE(m_errors.shown.isEmpty()) << m_errors.shown.join(u'\n').toStdString();
        EXPECT_EQ(m_answers.Questions().size(), 0u);
    }
}

// Both move anna's highlight: bernd's save is refused naming anna and when, his move stays with
// him ("Nein"); asked again, "Ja" loads what is stored.
TEST_F(TwoViewersTest, AnObjectBothChangedRefusesTheSecondSaveAndKeepsItsEdits) {
    const int id = store(Tiff(1));
    TFileViewerFrameTIFF& a = Open(id);
    Highlight(a, 0, QRect(40, 40, 80, 40));
    a.btAnnotSave->trigger();
    TFileViewerFrameTIFF& b = Open(id, true);
    MoveObject(a, {60, 60}, {0, 100});
    a.btAnnotSave->trigger();
    const QByteArray annas = Stored(*a.Dokument(), 0);
    ASSERT_EQ(Objects(annas), QStringList{QStringLiteral("anna 2 40,140 80x40")});

    MoveObject(b, {60, 60}, {200, 0});
    const QString refusal =
        QStringLiteral("Die Anmerkungen der Seite 1 wurden inzwischen von anna geändert (%1 ")
            .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    m_answers.Expect(refusal, Vcl::mrNo);
    b.btAnnotSave->trigger();
    EXPECT_EQ(Stored(*a.Dokument(), 0), annas);
    EXPECT_TRUE(b.CheckAnnotChanged());
    EXPECT_EQ(Shown(b), QStringList{QStringLiteral("anna 2 240,40 80x40")});

    m_answers.Expect(refusal, Vcl::mrYes);
    b.btAnnotSave->trigger();
    EXPECT_EQ(Stored(*a.Dokument(), 0), annas);
    EXPECT_FALSE(b.CheckAnnotChanged());
    EXPECT_EQ(Shown(b), QStringList{QStringLiteral("anna 2 40,140 80x40")});
    EXPECT_EQ(m_answers.Pending(), 0);
}

// bernd has shown page 2; anna highlights it and saves; bernd deletes page 1 and saves a new
// revision: the page, now the first, keeps anna's highlight.
TEST_F(TwoViewersTest, ARevisionWithAPageDeletedKeepsWhatTheOtherStoredOnTheMovedPage) {
    const int id = store(Tiff(3));
    TFileViewerFrameTIFF& b = Open(id, true);
    b.LoadImage(1, true);
    TFileViewerFrameTIFF& a = Open(id);
    Highlight(a, 1, QRect(40, 40, 80, 40));
    a.btAnnotSave->trigger();

    b.LoadImage(0, true);
    b.btEditDelete->trigger();
    b.btEditSave->trigger();
    ASSERT_NE(b.Dokument()->Id(), id);
    EXPECT_EQ(Objects(Stored(*b.Dokument(), 0)), QStringList{QStringLiteral("anna 2 40,40 80x40")});
    EXPECT_TRUE(Stored(*b.Dokument(), 1).isEmpty());
    EXPECT_TRUE(m_errors.shown.isEmpty()) << m_errors.shown.join(u'\n').toStdString();
}

// bernd turns page 1 to the right after anna stored a highlight and a stamp there: in the new
// revision both mark the content they marked before.
TEST_F(TwoViewersTest, APageTurnedByOneViewerTurnsTheOthersHighlightAndStamp) {
    const int id = store(Tiff(2));
    TFileViewerFrameTIFF& b = Open(id, true);
    b.LoadImage(0, true);
    TFileViewerFrameTIFF& a = Open(id);
    const QRect marked(40, 90, 150, 60);
    Highlight(a, 0, marked);
    QImage stamp(40, 20, QImage::Format_RGB32);
    stamp.fill(Qt::red);
    a.AddAnnotImage(QRect(300, 400, 40, 20), stamp, QStringLiteral("Geprüft"));
    a.btAnnotSave->trigger();

    b.btEditRotateRight->trigger();
    b.btEditSave->trigger();
    ASSERT_NE(b.Dokument()->Id(), id);
    const QString file = b.Dokument()->DMSRemoteFilename();
    const QImage turnedPage = TViewerPages::DecodePage(DCFileMethods().ReadImage(file, 0))
                                  .convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(turnedPage.size(), QSize(560, 400));

    TIEVectModel canvas;
    TAnnotLayer layer(canvas);
    layer.LoadAnnotations(Stored(*b.Dokument(), 0), 0);
    ASSERT_EQ(canvas.ObjectsCount(), 2);
    const TIEVObject& highlight = canvas.ObjAt(0);
    const QRect now(highlight.Left, highlight.Top, highlight.Right - highlight.Left,
                    highlight.Bottom - highlight.Top);
    const QImage before = Page(0).convertToFormat(QImage::Format_Grayscale8).copy(marked);
    EXPECT_EQ(turnedPage.copy(now), before.transformed(QTransform().rotate(90)));
    const TIEVObject& placed = canvas.ObjAt(1);
    EXPECT_EQ(placed.Bitmap.size(), QSize(20, 40));
    EXPECT_EQ(
        QRect(placed.Left, placed.Top, placed.Right - placed.Left, placed.Bottom - placed.Top),
        QRect(560 - 420, 300, 20, 40));
}

// A save of annotations alone makes no revision: the close reports the viewing as unsaved. The
// annotations are stored through the viewer's SaveAnnot as outside code calls it; a save with
// nothing to store clears the undo history as any save does.
TEST_F(TwoViewersTest, AnAnnotationSaveMakesNoRevisionForTheCloseAndNothingToStoreStillClearsUndo) {
    const int id = store(Tiff(2));
    TFileViewerFrameTIFF& v = Open(id);
    QList<int> modes;
    v.FOnDokumentEvent = [&](QObject*, TDokument*, TDokumentEventMode mode, const QStringList&) {
        modes << int(mode);
    };
    Highlight(v, 0, QRect(40, 40, 80, 40));
    ASSERT_TRUE(TFileViewerFrameTIFF::SaveAnnot.Assigned());
    TFileViewerFrameTIFF::SaveAnnot(&v);
    EXPECT_EQ(Objects(Stored(*v.Dokument(), 0)), QStringList{QStringLiteral("anna 2 40,40 80x40")});
    EXPECT_EQ(v.Dokument()->Id(), id);
    EXPECT_FALSE(v.HasBeenSaved());

    Highlight(v, 0, QRect(200, 200, 80, 40));
    v.btAnnotUndo->trigger();
    ASSERT_TRUE(v.btAnnotRedo->isEnabled());
    v.btAnnotSave->trigger();
    EXPECT_FALSE(v.btAnnotRedo->isEnabled());
    EXPECT_FALSE(v.btAnnotUndo->isEnabled());
    EXPECT_FALSE(v.CanUndo());

    v.close();
    ASSERT_FALSE(modes.isEmpty());
    EXPECT_EQ(QSet<int>(modes.begin(), modes.end()), QSet<int>{demCloseUnsaved});

    // A turned page makes a revision: that close reports it.
    TFileViewerFrameTIFF& w = Open(id);
    modes.clear();
    w.FOnDokumentEvent = [&](QObject*, TDokument*, TDokumentEventMode mode, const QStringList&) {
        modes << int(mode);
    };
    w.LoadImage(1, true);
    w.btEditRotateRight->trigger();
    w.btEditSave->trigger();
    w.close();
    ASSERT_GE(modes.size(), 2);
    EXPECT_EQ(modes.first(), int(demNewRevision));
    EXPECT_EQ(QSet<int>(modes.begin() + 1, modes.end()), QSet<int>{demCloseSaved});
}

// bernd had page 2 on screen before anna highlighted it and put "Geprüft" on it. His deletion of
// the page is refused, naming anna and when: nothing is stored, and the page stays deleted with
// him ("Nein"). Asked again, "Ja" loads what is stored; deleted then, the page goes with anna's
// objects, and the stamp's removal runs.
TEST_F(TwoViewersTest, DeletingAPageAnotherUserAnnotatedSinceIsRefusedAndItsStampLeavesWithIt) {
    LogStamps();
    const int id = store(Tiff(3));
    TFileViewerFrameTIFF& b = Open(id, true);
    Show(b, 1);
    TFileViewerFrameTIFF& a = Open(id);
    Highlight(a, 1, QRect(40, 40, 80, 40));
    PlaceStamp(a, 1, {200, 300});
    a.btAnnotSave->trigger();
    ASSERT_EQ(Logged(), QStringLiteral("added Geprüft"));
    const QByteArray annas = Stored(*a.Dokument(), 1);
    ASSERT_EQ(Objects(annas).size(), 2);

    b.btEditDelete->trigger();
    ASSERT_EQ(b.imOverviewPages()->ImageCount(), 2);
    const QString refusal =
        QStringLiteral("Die Anmerkungen der Seite 2 wurden inzwischen von anna geändert (%1 ")
            .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    m_answers.Expect(refusal, Vcl::mrNo);
    b.btEditSave->trigger();
    EXPECT_EQ(Documents(), 1);
    EXPECT_EQ(b.Dokument()->Id(), id);
    EXPECT_EQ(Stored(*a.Dokument(), 1), annas);
    EXPECT_EQ(b.imOverviewPages()->ImageCount(), 2);
    EXPECT_TRUE(b.CheckPageChanged());
    EXPECT_EQ(Logged(), QStringLiteral("added Geprüft"));

    m_answers.Expect(refusal, Vcl::mrYes);
    b.btEditSave->trigger();
    ASSERT_EQ(b.imOverviewPages()->ImageCount(), 3);
    Show(b, 1);
    EXPECT_EQ(Shown(b), Objects(annas));
    b.btEditDelete->trigger();
    b.btEditSave->trigger();
    ASSERT_NE(b.Dokument()->Id(), id);
    EXPECT_EQ(b.imOverviewPages()->ImageCount(), 2);
    EXPECT_TRUE(Stored(*b.Dokument(), 1).isEmpty());
    EXPECT_EQ(Logged(), QStringLiteral("added Geprüft,removed Geprüft"));
    EXPECT_EQ(m_answers.Pending(), 0);
    EXPECT_TRUE(m_errors.shown.isEmpty()) << m_errors.shown.join(u'\n').toStdString();
}

// The stamp SQL follows what each save changes in the document. anna and bernd each put one
// "Geprüft" on page 1 and save: one "added", as for one user putting two. Then both take both
// stamps off: one "removed".
TEST_F(TwoViewersTest, StampSqlRunsForWhatEachSaveChangedInTheDocument) {
    LogStamps();
    const int id = store(Tiff(2));
    TFileViewerFrameTIFF& a = Open(id);
    TFileViewerFrameTIFF& b = Open(id, true);
    PlaceStamp(a, 0, {60, 60});
    PlaceStamp(b, 0, {200, 300});
    a.btAnnotSave->trigger();
    b.btAnnotSave->trigger();
    EXPECT_EQ(Objects(Stored(*a.Dokument(), 0)).size(), 2);
    EXPECT_EQ(Logged(), QStringLiteral("added Geprüft"));

    TFileViewerFrameTIFF& a2 = Open(id);
    TFileViewerFrameTIFF& b2 = Open(id, true);
    for (TFileViewerFrameTIFF* v : {&a2, &b2}) {
        DeleteAt(*v, 0, {70, 65});
        DeleteAt(*v, 0, {210, 305});
        ASSERT_EQ(v->imCurrentPage->Model().ObjectsCount(), 0);
    }
    a2.btAnnotSave->trigger();
    b2.btAnnotSave->trigger();
    EXPECT_TRUE(Stored(*a.Dokument(), 0).isEmpty());
    EXPECT_EQ(Logged(), QStringLiteral("added Geprüft,removed Geprüft"));
    EXPECT_FALSE(b2.CheckAnnotChanged());
    EXPECT_TRUE(m_errors.shown.isEmpty()) << m_errors.shown.join(u'\n').toStdString();
    EXPECT_EQ(m_answers.Questions().size(), 0u);
}

// bernd has the document open while anna deletes its first page, turns its last and saves a new
// revision, then highlights the page that was the second. bernd's highlights on the second and
// the last page are refused, naming the last (anna changed it), and stay. Without the one on the
// last page, his highlight goes into anna's revision beside hers, and his viewer shows that one.
TEST_F(TwoViewersTest, AnAnnotationSaveAfterAnotherUsersRevisionGoesIntoItWhereItKeptThePage) {
    const int id = store(Tiff(3));
    TFileViewerFrameTIFF& b = Open(id, true);
    const QString readFile = b.Dokument()->DMSRemoteFilename();
    TFileViewerFrameTIFF& a = Open(id);
    Show(a, 0);
    a.btEditDelete->trigger();
    Show(a, 1);
    a.btEditRotateRight->trigger();
    a.btEditSave->trigger();
    const int valid = a.Dokument()->Id();
    ASSERT_NE(valid, id);
    Highlight(a, 0, QRect(40, 40, 80, 40));
    a.btAnnotSave->trigger();
    const QString validFile = a.Dokument()->DMSRemoteFilename();
    ASSERT_EQ(Objects(Stored(*a.Dokument(), 0)), QStringList{QStringLiteral("anna 2 40,40 80x40")});

    Highlight(b, 1, QRect(200, 300, 90, 50));
    Highlight(b, 2, QRect(100, 100, 50, 50));
    const QString stale =
        QStringLiteral("Das Dokument \"Lieferschein\" wurde inzwischen von anna am ");
    m_answers.Expect(stale, Vcl::mrNo);
    b.btAnnotSave->trigger();
    ASSERT_FALSE(m_answers.Questions().empty());
    EXPECT_TRUE(m_answers.Questions().back().text.contains(
        QStringLiteral("Die Seite 3 ist dort verändert oder entfernt")))
        << m_answers.Questions().back().text.toStdString();
    EXPECT_EQ(b.Dokument()->Id(), id);
    EXPECT_TRUE(b.CheckAnnotChanged());
    EXPECT_EQ(Objects(Stored(*a.Dokument(), 0)), QStringList{QStringLiteral("anna 2 40,40 80x40")});
    EXPECT_TRUE(DCFileMethods().ReadAnnotation(validFile, 1).isEmpty());

    DeleteAt(b, 2, {120, 120});
    Show(b, 1);
    b.btAnnotSave->trigger();
    EXPECT_EQ(b.Dokument()->Id(), valid);
    EXPECT_EQ(b.imOverviewPages()->ImageCount(), 2);
    const QStringList both{QStringLiteral("bernd 2 200,300 90x50"),
                           QStringLiteral("anna 2 40,40 80x40")};
    EXPECT_EQ(Objects(Stored(*a.Dokument(), 0)), both);
    EXPECT_TRUE(DCFileMethods().ReadAnnotation(validFile, 1).isEmpty());
    EXPECT_EQ(b.imOverviewPages()->SelectedImage(), 0);
    EXPECT_EQ(Shown(b), both);
    EXPECT_FALSE(b.CheckAnnotChanged());
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(DCFileMethods().ReadAnnotation(readFile, page).isEmpty()) << page;
    EXPECT_EQ(m_answers.Pending(), 0);
    EXPECT_TRUE(m_errors.shown.isEmpty()) << m_errors.shown.join(u'\n').toStdString();
}
