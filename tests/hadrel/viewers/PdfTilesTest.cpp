// The PDF view's tiles and their renderer without a database: what is wanted is what arrives,
// a document changed or a view destroyed while a tile is being rendered leaves nothing behind,
// the window never waits for a render, a render no longer wanted is abandoned, a render helper
// that is missing or breaks leaves white pages and says why, and the tiles are what Qt PDF
// renders of the same part.
#include <DemoPages.h>
#include <HeavyPdf.h>
#include <UFileViewerPDF.Tiles.h>
#include <UFileViewerPDF.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QScrollBar>
#include <QThread>

#include <memory>

namespace {

struct Loaded {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument pdf;
    explicit Loaded(QByteArray b) : bytes(std::move(b)) {
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        pdf.load(&buffer);
    }
};

// One A4 page, black left of x and white right of it, so two documents tell apart at a glance.
QByteArray HalfBlack(int x) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setResolution(72);
    w.setPageMargins({});
    QPainter p(&w);
    p.fillRect(QRect(0, 0, x, 842), Qt::black);
    p.end();
    return bytes;
}

void WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

TEST(PdfTilesTest, WhatIsWantedArrivesAndWhatIsNoLongerWantedIsNotRendered) {
    Loaded plan(DemoPages::PdfPlan(QPageSize(QPageSize::A0), 3));
    ASSERT_EQ(plan.pdf.status(), QPdfDocument::Status::Ready);
    const QSize scaled = (plan.pdf.pagePointSize(0) * 8).toSize();
    TPdfTileRenderer renderer;
    renderer.SetDocument(plan.bytes);
    QList<TPdfTileKey> arrived;
    QHash<TPdfTileKey, QImage> images;
    QObject::connect(&renderer, &TPdfTileRenderer::tileReady, &renderer,
                     [&](quint64 generation, const TPdfTileKey& key, const QImage& image) {
                         EXPECT_EQ(generation, renderer.Generation());
                         arrived << key;
                         images.insert(key, image);
                     });
    const QList<TPdfTileKey> first = PdfTiles::TilesIn(0, 0, scaled, QRect(0, 0, 4000, 3000));
    ASSERT_EQ(first.size(), 12);
    renderer.Want(first);
    // At once something else is wanted: of the first ones at most the tile under way comes.
    const TPdfTileKey later{0, 0, scaled, QPoint(10, 20)};
    renderer.Want({later});
    WaitFor([&] { return renderer.Pending() == 0 && arrived.contains(later); });
    EXPECT_TRUE(arrived.contains(later));
    EXPECT_LE(arrived.size(), 2);
    EXPECT_EQ(arrived.count(later), 1);
    // The tile is the part Qt PDF renders of the page at that scale.
    const QImage expected = PdfTiles::Render(plan.pdf, later);
    EXPECT_EQ(images.value(later), expected);
    EXPECT_EQ(expected.size(), QSize(PdfTiles::TileSize, PdfTiles::TileSize));
    // Cut at the page's edge.
    const TPdfTileKey edge{0, 0, scaled, QPoint(scaled.width() / PdfTiles::TileSize, 0)};
    EXPECT_EQ(PdfTiles::TileRect(edge).right(), scaled.width() - 1);
    EXPECT_TRUE(PdfTiles::TileRect({0, 0, scaled, QPoint(999, 0)}).isEmpty());
}

TEST(PdfTilesTest, ADocumentChangedWhileTilesAreRenderedShowsOnlyTheNewOne) {
    Loaded left(HalfBlack(20)), right(HalfBlack(500));
    TPdfPageView view;
    view.resize(800, 600);
    view.show();
    view.SetZoomFactor(800);
    view.SetDocument(&left.pdf, left.bytes);
    view.viewport()->repaint(); // asks for the tiles in view
    view.SetDocument(&right.pdf, right.bytes);
    view.SetZoomFactor(800);
    view.viewport()->repaint();
    WaitFor([&] {
        view.viewport()->repaint();
        return view.PendingTiles() == 0;
    });
    ASSERT_EQ(view.PendingTiles(), 0);
    // The top-left corner at 800 %: black on the new page as on the old one; further right
    // than the old page's black, still black on the new one.
    const QImage shown = view.VisiblePage();
    ASSERT_GT(shown.width(), 0);
    EXPECT_EQ(qGray(shown.pixel(shown.width() - 1, 10)), 0);
    EXPECT_LT(view.TileBytes(), qint64(200) << 20);
}

TEST(PdfTilesTest, AViewDestroyedWhileItsTilesAreRenderedGoesCleanly) {
    Loaded plan(DemoPages::PdfPlan(QPageSize(QPageSize::A0), 5));
    for (int round = 0; round < 3; ++round) {
        auto view = std::make_unique<TPdfPageView>();
        view->resize(1000, 800);
        view->show();
        view->SetDocument(&plan.pdf, plan.bytes);
        view->SetZoomFactor(800);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        view->viewport()->repaint();
        QApplication::processEvents();
        view.reset(); // the renderer's thread is still at work
    }
    SUCCEED();
}


// While a tile of a heavy page is rendered, the window's thread paints the page and asks the
// overview for its thumbnails without waiting, and closing the view and its document returns at
// once: the render ends alone and its tile is dropped.
TEST(PdfTilesTest, TheWindowNeverWaitsForATileBeingRendered) {
    const QByteArray bytes = heavypdf::TranslucentPlan(8000);
    auto* buffer = new QBuffer;
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    auto* pdf = new QPdfDocument;
    pdf->load(buffer);
    ASSERT_EQ(pdf->status(), QPdfDocument::Status::Ready);
    auto view = std::make_unique<TPdfPageView>();
    view->resize(1000, 800);
    view->show();
    view->SetDocument(pdf, bytes);
    TPdfThumbnails thumbs;
    thumbs.SetDocument(pdf, view->Renderer());
    view->viewport()->repaint();
    ASSERT_GT(view->PendingTiles(), 0);
    QThread::msleep(100); // the renderer is inside the library now

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) {
        thumbs.data(thumbs.index(0), Qt::DecorationRole);
        EXPECT_EQ(thumbs.ThumbSize(0).width(), TPdfThumbnails::ThumbWidth);
        view->SetZoomFactor(50 + i);
        view->viewport()->repaint();
        QApplication::processEvents();
    }
    const qint64 busyMs = t.elapsed();
    // Still rendering: what was measured ran beside the render.
    ASSERT_GT(view->Renderer()->Pending(), 0);
    // Bounds far below the render's seconds, far above what a loaded machine (or a sanitizer)
    // takes for the window's own work: a wait for the render shows, a busy test machine does not.
    EXPECT_LT(busyMs, 2500);

    t.restart();
    delete pdf;
    delete buffer;
    view.reset();
    EXPECT_LT(t.elapsed(), 1000);
}

// A minute's render of a page no longer shown ends with its process: the page shown now comes at
// once, and a thumbnail that gave way to a tile is rendered afterwards all the same.
TEST(PdfTilesTest, ARenderNoLongerWantedIsAbandoned) {
    const QByteArray heavy = heavypdf::TranslucentPlan(8000);
    const QByteArray light = HalfBlack(300);
    TPdfTileRenderer renderer;
    QList<TPdfTileKey> tiles;
    QList<int> thumbnails;
    QObject::connect(&renderer, &TPdfTileRenderer::tileReady, &renderer,
                     [&](quint64, const TPdfTileKey& key, const QImage& image) {
                         if (!image.isNull())
                             tiles << key;
                     });
    QObject::connect(&renderer, &TPdfTileRenderer::thumbnailReady, &renderer,
                     [&](quint64, int page, const QImage& image) {
                         if (!image.isNull())
                             thumbnails << page;
                     });
    renderer.SetDocument(heavy);
    const TPdfTileKey heavyTile{0, 0, QSize(2384, 3370), QPoint(1, 1)};
    renderer.Want({heavyTile});
    QThread::msleep(TPdfTileRenderer::AbandonAfterMs + 150);
    QApplication::processEvents();
    ASSERT_EQ(renderer.Pending(), 1);

    QElapsedTimer t;
    t.start();
    renderer.SetDocument(light);
    renderer.WantThumbnail(0, QSize(120, 170));
    const TPdfTileKey lightTile{0, 0, QSize(595, 842), QPoint(0, 0)};
    renderer.Want({lightTile});
    WaitFor([&] { return tiles.contains(lightTile) && thumbnails.contains(0); }, 10000);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(tiles, QList<TPdfTileKey>{lightTile});
    EXPECT_EQ(thumbnails, QList<int>{0});
    EXPECT_EQ(renderer.Abandoned(), 1);

    // A thumbnail under way gives way to a tile asked for after it, and still comes.
    renderer.SetDocument(heavy);
    renderer.WantThumbnail(0, QSize(120, 170));
    QThread::msleep(TPdfTileRenderer::AbandonAfterMs + 150);
    QApplication::processEvents();
    renderer.SetDocument(light);
    renderer.WantThumbnail(0, QSize(100, 141));
    renderer.Want({lightTile});
    renderer.WantThumbnail(0, QSize(120, 170));
    WaitFor([&] { return thumbnails.size() == 3; }, 10000);
    EXPECT_EQ(renderer.Abandoned(), 2);
    EXPECT_EQ(tiles.size(), 2);
}

// Without its helper, or with one that ends as it starts, the view stays white and the renderer
// says why once; the overview gets empty frames instead of waiting for ever.
TEST(PdfTilesTest, AMissingOrBreakingHelperLeavesWhitePagesAndSaysWhy) {
    const QByteArray light = HalfBlack(300);
    for (const QString& program : {QStringLiteral("/nonexistent/korvex-pdfrender"), QStringLiteral("/bin/true")}) {
        SCOPED_TRACE(program.toStdString());
        qputenv("KORVEX_PDF_RENDERER", program.toLocal8Bit());
        TPdfTileRenderer renderer;
        QStringList said;
        QList<QImage> frames;
        int tiles = 0;
        QObject::connect(&renderer, &TPdfTileRenderer::failed, &renderer,
                         [&](const QString& why) { said << why; });
        QObject::connect(&renderer, &TPdfTileRenderer::thumbnailReady, &renderer,
                         [&](quint64, int, const QImage& image) { frames << image; });
        QObject::connect(&renderer, &TPdfTileRenderer::tileReady, &renderer,
                         [&](quint64, const TPdfTileKey&, const QImage& image) {
                             EXPECT_TRUE(image.isNull());
                             ++tiles;
                         });
        renderer.SetDocument(light);
        renderer.Want({{0, 0, QSize(595, 842), QPoint(0, 0)}});
        renderer.WantThumbnail(0, QSize(120, 170));
        renderer.WantThumbnail(1, QSize(120, 170));
        WaitFor([&] { return frames.size() == 2 && !said.isEmpty(); }, 10000);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("Die PDF-Seiten können nicht gezeichnet werden: ")));
        EXPECT_TRUE(said[0].contains(program));
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0].size(), QSize(120, 170));
        EXPECT_EQ(qGray(frames[0].pixel(60, 85)), 255);
        EXPECT_EQ(renderer.Pending(), 0);
        EXPECT_LE(tiles, 1);
    }
    qunsetenv("KORVEX_PDF_RENDERER");
}
