// The vector model: raw dumps of every pixel format, z-order and selection, turning, undo entries.
#include <IERawBitmap.h>
#include <IEVectModel.h>
#include <IEVectRender.h>

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace Imaging;

namespace {

QImage Noise(int w, int h, QImage::Format format, quint32 seed) {
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rng.generate());
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
        format == QImage::Format_Indexed8)
        return img.convertToFormat(format, Qt::ThresholdDither);
    return img.convertToFormat(format);
}

} // namespace

TEST(RawBitmapTest, EveryFormatComesBackWithItsSizeFormatAndPixels) {
    for (const auto format :
         {QImage::Format_Mono, QImage::Format_Grayscale8, QImage::Format_Indexed8,
          QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (const QSize size : {QSize(1, 1), QSize(13, 7), QSize(64, 3)}) {
            const QImage img = Noise(size.width(), size.height(), format, 7);
            const QImage back = LoadRAW(SaveRAW(img));
            EXPECT_EQ(back.format(), format);
            EXPECT_EQ(back, img) << int(format) << " " << size.width();
        }
    }
    // Formats the dump does not carry are kept as ARGB, pixel for pixel.
    const QImage rgb16 = Noise(9, 4, QImage::Format_RGB16, 3);
    EXPECT_EQ(LoadRAW(SaveRAW(rgb16)), rgb16.convertToFormat(QImage::Format_RGB32));
    const QImage lsb = Noise(11, 3, QImage::Format_MonoLSB, 5);
    EXPECT_EQ(LoadRAW(SaveRAW(lsb)), lsb.convertToFormat(QImage::Format_Mono));
}

TEST(RawBitmapTest, TheDumpIsTheSameForTheSamePicture) {
    // Padding of QImage rows never reaches the dump.
    QImage a(5, 3, QImage::Format_RGB888);
    a.fill(Qt::green);
    QImage b(5, 3, QImage::Format_RGB888);
    std::memset(b.bits(), 0xAB, size_t(b.sizeInBytes()));
    b.fill(Qt::green);
    EXPECT_EQ(SaveRAW(a), SaveRAW(b));
    EXPECT_EQ(SaveRAW(a).size(), 20 + 5 * 3 * 3);
}

TEST(RawBitmapTest, BrokenDumpsAreRefusedWithoutAllocating) {
    const QByteArray good = SaveRAW(Noise(8, 8, QImage::Format_RGB32, 1));
    QString why;
    EXPECT_TRUE(LoadRAW(good.left(good.size() - 1), &why).isNull());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(LoadRAW(good + "x").isNull());
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    EXPECT_TRUE(LoadRAW(wrongMagic).isNull());
    QByteArray huge = good;
    qToLittleEndian<qint32>(1 << 20, huge.data() + 4); // 2^40 pixels: far beyond the cap
    qToLittleEndian<qint32>(1 << 20, huge.data() + 8);
    EXPECT_TRUE(LoadRAW(huge, &why).isNull());
    EXPECT_EQ(why, QStringLiteral("raw bitmap header out of range"));
    EXPECT_TRUE(LoadRAW({}).isNull());
}

TEST(VectModelTest, ObjectsCopyTheTemplateAndKeepTheirOrder) {
    TIEVectModel m;
    m.ObjRef(-1).FontHeight = 44;
    const int a = m.AddNewObject(iekBOX, QRect(1, 2, 30, 40), 255);
    const int b = m.AddNewObject(iekELLIPSE, QRect(5, 5, 10, 10), 0);
    const int c = m.AddNewObject(iekMEMO, QRect(5, 5, 10, 10), 0);
    EXPECT_EQ(m.Obj(a).FontHeight, 44);
    EXPECT_EQ(m.Obj(a).Right, 31);
    EXPECT_EQ(m.Obj(a).PenColor, 255);
    EXPECT_NE(a, b);
    m.BringToFront(a);
    EXPECT_EQ(m.GetObjFromIndex(2), a);
    m.SendToBack(c);
    EXPECT_EQ(m.GetObjFromIndex(0), c);
    m.AddSelObject(b);
    m.AddSelObject(a);
    EXPECT_EQ(m.SelObjects(), (QList<int>{b, a}));
    m.RemoveObject(b);
    EXPECT_EQ(m.SelObjects(), QList<int>{a});
    EXPECT_EQ(m.ObjectsCount(), 2);
    EXPECT_THROW(m.Obj(b), std::out_of_range);
    EXPECT_EQ(m.GetObjFromIndex(5), -1);
}

TEST(VectModelTest, UndoOperations) {
    TIEVectModel m;
    const int a = m.AddNewObject(iekBOX, QRect(0, 0, 10, 10), 0);
    m.SaveUndo(); // [1 object]
    m.AddNewObject(iekBOX, QRect(0, 0, 10, 10), 0);
    m.SaveUndo(); // [1, 2]
    m.AddNewObject(iekBOX, QRect(0, 0, 10, 10), 0);
    m.AddSelObject(a);
    m.UndoWithRedo(); // shows 2, redo holds 3
    EXPECT_EQ(m.ObjectsCount(), 2);
    EXPECT_EQ(m.UndoCount(), 2); // the entry stays until dropped
    EXPECT_EQ(m.RedoCount(), 1);
    EXPECT_TRUE(m.IsSelObject(a)); // selected objects that still exist stay selected
    m.DropLastUndo();
    m.RedoWithUndo();
    EXPECT_EQ(m.ObjectsCount(), 3);
    m.DropLastRedo();
    EXPECT_FALSE(m.CanRedo());
    EXPECT_EQ(m.UndoCount(), 2);
    m.ClearAllUndo();
    EXPECT_FALSE(m.CanUndo());
    m.SetUndoLimit(3);
    for (int i = 0; i < 5; ++i)
        m.SaveUndo();
    EXPECT_EQ(m.UndoCount(), 3);
}

TEST(VectModelTest, TurningMovesObjectsWithThePicture) {
    TIEVectModel m;
    QImage page(200, 100, QImage::Format_Mono);
    page.fill(1);
    page.setPixel(10, 20, 0);
    m.SetBitmap(page);
    const int box = m.AddNewObject(iekBOX, QRect(10, 20, 30, 10), 0);
    const int line = m.AddNewObject(iekLINELABEL, QRect(10, 20, 50, -10), 0);
    m.Rotate(90, true, clNone); // counter-clockwise: the top right corner goes to the top left
    EXPECT_EQ(m.Bitmap().size(), QSize(100, 200));
    EXPECT_EQ(m.Bitmap().format(), QImage::Format_Mono);
    EXPECT_EQ(m.Bitmap().pixelIndex(20, 189), 0);
    const TIEVObject& b = m.Obj(box);
    EXPECT_EQ(QRect(QPoint(b.Left, b.Top), QPoint(b.Right, b.Bottom)),
              QRect(QPoint(20, 160), QPoint(30, 190)));
    const TIEVObject& l = m.Obj(line);
    EXPECT_EQ(QPoint(l.Left, l.Top), QPoint(20, 190)); // a line keeps its direction
    EXPECT_EQ(QPoint(l.Right, l.Bottom), QPoint(10, 140));
    m.Rotate(-90, true, clNone);
    EXPECT_EQ(m.Bitmap(), page);
    EXPECT_EQ(m.Obj(box).Left, 10);
    EXPECT_EQ(m.Obj(box).Top, 20);
}

// A square page held by nobody else turns in its own buffer, exactly as Qt turns a copy, at
// every depth, odd and even sizes alike; a page shared with another holder is left to it.
TEST(VectModelTest, ASquarePageTurnsInItsOwnBuffer) {
    for (const QImage::Format format :
         {QImage::Format_Grayscale8, QImage::Format_Grayscale16, QImage::Format_RGB888,
          QImage::Format_RGBA8888, QImage::Format_RGBX64}) {
        for (const int side : {7, 8, 301}) {
            SCOPED_TRACE(testing::Message() << format << " " << side);
            QImage page(side, side, QImage::Format_ARGB32);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    page.setPixel(x, y,
                                  qRgba(x * 7 & 0xff, y * 13 & 0xff, (x * y) & 0xff, (x + y) | 1));
            page = page.convertToFormat(format);
            for (const double angle : {90.0, 180.0, 270.0, -90.0}) {
                QTransform t;
                t.rotate(-angle);
                const QImage expected = page.transformed(t, Qt::FastTransformation);
                TIEVectModel m;
                m.SetBitmap(page.copy());
                const uchar* buffer = m.Bitmap().constBits();
                m.Rotate(angle, true, clNone);
                EXPECT_EQ(m.Bitmap().constBits(), buffer) << angle;
                EXPECT_EQ(m.Bitmap(), expected) << angle;
            }
        }
    }
    // Shared: the other holder keeps its page as it was.
    QImage page(50, 50, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setPixel(49, 0, qRgb(0, 0, 0));
    TIEVectModel m;
    m.SetBitmap(page);
    m.Rotate(90, true, clNone);
    EXPECT_EQ(m.Bitmap().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(49, 0), qRgb(0, 0, 0));
}

TEST(VectRenderTest, HighlightsAreTranslucentAndBurnInKeepsThePage) {
    TIEVectModel m;
    QImage page(40, 20, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (int x = 0; x < 40; ++x)
        page.setPixel(x, 10, qRgb(0, 0, 0)); // a line of "text"
    m.SetBitmap(page);
    TIEVObject& t = m.ObjRef(-1);
    t.BoxHighlight = true;
    t.PenStyle = TPenStyle::psClear;
    t.BrushStyle = TBrushStyle::bsSolid;
    t.BrushColor = 65535; // yellow
    m.AddNewObject(iekBOX, QRect(0, 0, 40, 20), 0);
    const QImage burnt = CopyObjectsToBack(m);
    EXPECT_EQ(burnt.pixel(5, 5), qRgb(255, 255, 0)); // white under yellow
    EXPECT_EQ(burnt.pixel(5, 10), qRgb(0, 0, 0));    // the text stays readable
    EXPECT_EQ(m.Bitmap(), page);                     // the page itself is untouched
    m.ObjAtRef(0).Style &= ~TIEVStyle(ievsVisible);
    EXPECT_EQ(CopyObjectsToBack(m), page);
    // A page with transparent parts is burnt in on white paper.
    QImage clear(40, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixel(30, 10, qRgb(0, 0, 255));
    m.SetBitmap(clear);
    const QImage onPaper = CopyObjectsToBack(m);
    EXPECT_EQ(onPaper.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(onPaper.pixel(30, 10), qRgb(0, 0, 255));
}

TEST(VectRenderTest, BurntBandsAreThePageBurntWhole) {
    // Objects across the edges of the bands (about 4 MB of rows: 953 rows at this width), read
    // in the band sizes writers ask for. A stroke that a band's edge cuts may be smoothed a few
    // levels differently along its border; nothing else differs.
    const int w = 1100, h = 2100;
    TIEVectModel m;
    const TColor red = 0x0000FF, blue = 0xFF0000;
    TIEVObject& t = m.ObjRef(-1);
    t.PenWidth = 5;
    m.AddNewObject(iekLINE, QRect(QPoint(10, 900), QPoint(1090, 1010)), red);
    m.AddNewObject(iekELLIPSE, QRect(300, 930, 400, 50), blue);
    t.BoxHighlight = true;
    t.PenStyle = TPenStyle::psClear;
    t.BrushStyle = TBrushStyle::bsSolid;
    t.BrushColor = 65535;
    m.AddNewObject(iekBOX, QRect(50, 940, 600, 30), 0);
    t.BoxHighlight = false;
    t.Text = QStringLiteral("Geprüft am 3. Mai");
    t.FontHeight = 40;
    m.AddNewObject(iekMEMO, QRect(700, 935, 390, 60), 0);
    const auto differs = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))}) > 4;
    };
    for (const QImage::Format format :
         {QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_Mono}) {
        SCOPED_TRACE(format);
        m.SetBitmap(Noise(w, h, format, 7));
        const QImage whole = CopyObjectsToBack(m);
        for (const int step : {1, 64, 700}) {
            SCOPED_TRACE(step);
            TBurntRows burnt(m);
            ASSERT_EQ(burnt.Size(), QSize(w, h));
            int bad = 0;
            for (int top = 0; top < h; top += step) {
                const int n = std::min(step, h - top);
                const QImage rows = burnt.Rows(top, n);
                ASSERT_EQ(rows.format(), whole.format());
                ASSERT_EQ(rows.height(), n);
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < w; ++x)
                        bad += differs(rows.pixel(x, y), whole.pixel(x, top + y));
            }
            EXPECT_EQ(bad, 0);
        }
    }
}
