// Merging another viewer's save into a page's annotations: what each side added, changed and
// deleted, objects both changed, pages written before objects had an identity, and a page this
// viewer turned.
#include "AnnotMerge.h"
#include "AnnotFixture.h"

#include <QTransform>

using namespace annottest;
using namespace Imaging;

namespace {

// A viewer's canvas on a page of 1000 x 800 with its layer, its user's name and its own ids.
struct Side {
    explicit Side(const QString& login, const QByteArray& page = {}) : user(login) {
        layer.Env.UserName = [this] { return user; };
        layer.Env.Now = [] { return FixedNow(); };
        layer.Env.NewId = [this] { return user + QString::number(++ids); };
        layer.Env.ShowException = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
        canvas.SetBitmap(QImage(1000, 800, QImage::Format_RGB32));
        layer.LoadAnnotations(page, 0);
    }
    QByteArray Stored() {
        QByteArray full, x;
        layer.SaveAnnotations(full, x);
        return x;
    }
    TIEVObject& At(int index) { return canvas.ObjAtRef(index); }

    QString user;
    int ids = 0;
    TIEVectModel canvas;
    TAnnotLayer layer{canvas};
};

// "creator kind left,top,right,bottom colour" of each object of a page, in order.
QStringList Objects(const QByteArray& page, QSize size = {1000, 800}) {
    TIEVectModel canvas;
    canvas.SetBitmap(QImage(size, QImage::Format_RGB32));
    TAnnotLayer layer(canvas);
    layer.Env.ShowException = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    layer.LoadAnnotations(page, 0);
    QStringList list;
    for (int i = 0; i < canvas.ObjectsCount(); ++i) {
        const TIEVObject& o = canvas.ObjAt(i);
        list << QStringLiteral("%1 %2 %3,%4,%5,%6 %7")
                    .arg(layer.AnnotData(canvas.GetObjFromIndex(i)).Creator)
                    .arg(int(o.Kind))
                    .arg(o.Left)
                    .arg(o.Top)
                    .arg(o.Right)
                    .arg(o.Bottom)
                    .arg(o.Kind == iekBITMAP
                             ? QStringLiteral("%1x%2").arg(o.Bitmap.width()).arg(o.Bitmap.height())
                         : o.Kind == iekMEMO ? o.Text
                                             : QString::number(o.BrushColor));
    }
    return list;
}

void Move(TIEVObject& o, int dx) {
    o.Left += dx;
    o.Right += dx;
}

} // namespace

TEST(AnnotMergeTest, TheOthersAdditionsAndChangesStayWithThisViewersAdditionsChangesAndDeletions) {
    Side read(QStringLiteral("anna"));
    read.layer.AddAnnotHighlight(QRect(100, 100, 50, 25), 65535);
    read.layer.AddAnnotDot(QPoint(300, 300), 10, 255, 0);
    read.layer.AddAnnotHighlight(QRect(500, 500, 50, 25), 65535);
    const QByteArray base = read.Stored();

    // bernd adds a highlight and recolours the third object; anna moves the first, deletes the
    // dot and adds a text.
    Side other(QStringLiteral("bernd"), base);
    other.layer.AddAnnotHighlight(QRect(700, 100, 50, 25), 255);
    other.At(2).BrushColor = 32768;
    Side mine(QStringLiteral("anna"), base);
    Move(mine.At(0), 10);
    mine.canvas.RemoveObject(mine.canvas.GetObjFromIndex(1));
    mine.layer.AddAnnotText(QRect(20, 600, 100, 40), QStringLiteral("neu"), 0, 20,
                            QStringLiteral("Arial"), false, false, clNone, clNone);

    const TAnnotMerge merged = MergeAnnotations(base, mine.Stored(), other.Stored());
    ASSERT_FALSE(merged.Conflict);
    EXPECT_EQ(Objects(merged.Data), (QStringList{QStringLiteral("anna 2 110,100,160,125 65535"),
                                                 QStringLiteral("anna 2 500,500,550,525 32768"),
                                                 QStringLiteral("anna 10 20,600,120,640 neu"),
                                                 QStringLiteral("bernd 2 700,100,750,125 255")}));
    // Either side unchanged: the other's page as it is.
    EXPECT_EQ(MergeAnnotations(base, mine.Stored(), base).Data, mine.Stored());
    EXPECT_EQ(MergeAnnotations(base, base, other.Stored()).Data, other.Stored());
    // Everything deleted on one side, nothing added on the other: no page left.
    EXPECT_TRUE(MergeAnnotations(base, {}, base).Data.isEmpty());
}

TEST(AnnotMergeTest, AnObjectBothChangedIsAConflictUnlessBothDidTheSame) {
    Side read(QStringLiteral("anna"));
    read.layer.AddAnnotHighlight(QRect(100, 100, 50, 25), 65535);
    read.layer.AddAnnotHighlight(QRect(500, 500, 50, 25), 65535);
    const QByteArray base = read.Stored();
    const auto changed = [&](const std::function<void(Side&)>& edit) {
        Side side(QStringLiteral("x"), base);
        edit(side);
        return side.Stored();
    };
    const auto moveFirst = [](int dx) { return [dx](Side& s) { Move(s.At(0), dx); }; };
    const auto deleteFirst = [](Side& s) { s.canvas.RemoveObject(s.canvas.GetObjFromIndex(0)); };

    EXPECT_TRUE(MergeAnnotations(base, changed(moveFirst(10)), changed(moveFirst(20))).Conflict);
    EXPECT_TRUE(MergeAnnotations(base, changed(deleteFirst), changed(moveFirst(20))).Conflict);
    EXPECT_TRUE(MergeAnnotations(base, changed(moveFirst(20)), changed(deleteFirst)).Conflict);
    const TAnnotMerge same = MergeAnnotations(base, changed(moveFirst(10)), changed(moveFirst(10)));
    EXPECT_FALSE(same.Conflict);
    EXPECT_EQ(Objects(same.Data).value(0), QStringLiteral("anna 2 110,100,160,125 65535"));
    const TAnnotMerge bothDeleted =
        MergeAnnotations(base, changed(deleteFirst), changed(deleteFirst));
    EXPECT_FALSE(bothDeleted.Conflict);
    EXPECT_EQ(Objects(bothDeleted.Data),
              QStringList{QStringLiteral("anna 2 500,500,550,525 65535")});
    // A page that does not parse cannot be merged.
    EXPECT_TRUE(MergeAnnotations(base, changed(moveFirst(10)), "<annotation><highlight").Conflict);
}

// Two alike highlights written before objects had an identity: this viewer deletes the second,
// the other (an older program) adds one. Each keeps its key by its content and order.
TEST(AnnotMergeTest, ObjectsWrittenWithoutIdentityAreToldApartByContentAndOrder) {
    const QByteArray highlight =
        "  <highlight top=\"10\" left=\"10\" bottom=\"35\" right=\"60\" creator=\"anna\" "
        "c_date=\"65220480\" editor=\"anna\" e_date=\"65220480\" color=\"65535\"/>\r\n";
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<annotation>\r\n";
    const QByteArray base = head + highlight + highlight + "</annotation>\r\n";
    const QByteArray theirs = head + highlight + highlight +
                              QByteArray(highlight).replace("anna", "bernd") + "</annotation>\r\n";
    Side mine(QStringLiteral("anna"), base);
    mine.canvas.RemoveObject(mine.canvas.GetObjFromIndex(1));
    const QByteArray stored = mine.Stored();
    ASSERT_TRUE(stored.contains(" id=\"~")) << stored.toStdString();

    const TAnnotMerge merged = MergeAnnotations(base, stored, theirs);
    ASSERT_FALSE(merged.Conflict);
    EXPECT_EQ(Objects(merged.Data), (QStringList{QStringLiteral("anna 2 10,10,60,35 65535"),
                                                 QStringLiteral("bernd 2 10,10,60,35 65535")}));
}

// This viewer turned the page a quarter to the right; the other added a highlight and recoloured
// one, and placed a stamp: each lands where the turned page has the content it marked.
TEST(AnnotMergeTest, APageThisViewerTurnedTurnsTheOthersObjectsWithIt) {
    QImage stamp(40, 20, QImage::Format_RGB32);
    stamp.fill(Qt::red);
    Side read(QStringLiteral("anna"));
    read.layer.AddAnnotHighlight(QRect(100, 50, 100, 30), 65535);
    const QByteArray base = read.Stored();
    Side other(QStringLiteral("bernd"), base);
    other.At(0).BrushColor = 255;
    other.layer.AddAnnotHighlight(QRect(300, 400, 50, 25), 65535);
    other.layer.AddAnnotImage(QRect(600, 700, 40, 20), stamp, QStringLiteral("Geprüft"));
    const QByteArray theirs = other.Stored();

    Side mine(QStringLiteral("anna"), base);
    const QTransform turn = QImage::trueMatrix(
        QTransform().rotate(-270), mine.canvas.Bitmap().width(), mine.canvas.Bitmap().height());
    mine.canvas.Rotate(270, true, clNone);
    const TAnnotMerge merged = MergeAnnotations(base, mine.Stored(), theirs, turn);
    ASSERT_FALSE(merged.Conflict);

    // Where the canvas puts the other's objects when it turns the page.
    Side expected(QStringLiteral("bernd"), theirs);
    expected.canvas.Rotate(270, true, clNone);
    EXPECT_EQ(Objects(merged.Data, {800, 1000}), Objects(expected.Stored(), {800, 1000}));
    EXPECT_EQ(Objects(merged.Data, {800, 1000}).value(2).section(u' ', 3), QStringLiteral("20x40"));
}
