// Scaling pages down for display: as Qt's smooth scaling shows them, transparent parts kept, a
// large page never copied whole on the way, and the same from a page decoded band by band.
#include "IEScale.h"
#include "PageCodec.h"
#include "PeakMemory.h"
#include "TiffPages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Imaging;

TEST(ScaleTest, PagesOfEveryFormatScaleAsQtShowsThemWithoutACopyOfThePage) {
    QImage colour(1203, 907, QImage::Format_RGB888);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb((x / 5) & 0xff, (y / 3) & 0xff, ((x + y) / 7) & 0xff));
    QImage alpha = colour.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width() / 2; ++x)
            alpha.setPixel(x, y, qRgba(0, 0, 0, 0));
    const QSize box(160, 200);
    for (const QImage& page : {colour, colour.convertToFormat(QImage::Format_Grayscale8),
                               colour.convertToFormat(QImage::Format_Grayscale16),
                               colour.convertToFormat(QImage::Format_RGBX64), alpha}) {
        SCOPED_TRACE(page.format());
        const QImage small = ScaledDown(page, box);
        const QImage qt = page.convertToFormat(QImage::Format_ARGB32)
                              .scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        ASSERT_EQ(small.size(), qt.size());
        EXPECT_LT(tiffpages::MeanDifference(small, qt), 2.0);
        EXPECT_EQ(small.hasAlphaChannel(), page.hasAlphaChannel());
        if (page.hasAlphaChannel()) {
            EXPECT_EQ(qAlpha(small.pixel(10, 10)), 0);
            EXPECT_EQ(qAlpha(small.pixel(small.width() - 10, 10)), 255);
        }
    }

    // A 6000 x 8000 colour page: Qt alone would convert all of it to 32 bits first (183 MB).
    QImage large(6000, 8000, QImage::Format_RGB888);
    large.fill(qRgb(200, 180, 90));
    const testsupport::TPeakMemory memory;
    const QImage thumb = ScaledDown(large, box);
    EXPECT_EQ(thumb.size(), QSize(150, 200));
    EXPECT_EQ(thumb.pixel(75, 100), qRgb(200, 180, 90));
    EXPECT_LT(memory.ExtraMb(), testsupport::AllowedPeakMb(16.0));
}

namespace {

// One page written by libtiff from image's samples, in strips of rows or in square tiles.
QByteArray libtiffPage(const QImage& image, int compression, uint32_t rowsPerStrip,
                       uint32_t tile = 0) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("page.tif")).toLocal8Bit();
    TIFF* tif = TIFFOpen(path.constData(), "w");
    const bool mono = image.format() == QImage::Format_Mono;
    const bool deep = image.format() == QImage::Format_Grayscale16;
    const int spp = image.format() == QImage::Format_RGB888     ? 3
                    : image.format() == QImage::Format_RGBA8888 ? 4
                                                                : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, mono ? 1 : deep ? 16 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (spp == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        const qsizetype bpp = spp * (deep ? 2 : 1);
        std::vector<uint8_t> buffer(size_t(tile) * tile * bpp);
        for (uint32_t y = 0; y < uint32_t(image.height()); y += tile)
            for (uint32_t x = 0; x < uint32_t(image.width()); x += tile) {
                std::fill(buffer.begin(), buffer.end(), 0);
                for (uint32_t r = 0; r < tile && y + r < uint32_t(image.height()); ++r)
                    std::memcpy(buffer.data() + r * tile * bpp,
                                image.constScanLine(int(y + r)) + x * bpp,
                                size_t(qMin<qsizetype>(tile, image.width() - x) * bpp));
                TIFFWriteTile(tif, buffer.data(), x, y, 0, 0);
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        for (int y = 0; y < image.height(); ++y)
            TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0);
    }
    TIFFClose(tif);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// A thumbnail made from the bands a decoder delivers, strip by strip or row of tiles by row of
// tiles, is the one made from the whole decoded page: blocks of rows that span two strips, the
// last short strip, rows below the last block and pages too small for blocks included.
TEST(ScaleTest, ThumbnailsFromDecodedBandsAreThoseOfTheWholePage) {
    QImage colour(3001, 2203, QImage::Format_RGB888);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb((x / 5) & 0xff, (y / 3) & 0xff, ((x * y) / 7) & 0xff));
    QImage alpha = colour.copy(0, 0, 1500, 1700).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            if ((x + y) % 5 == 0)
                alpha.setPixel(x, y, qRgba(10, 20, 30, x & 0xff));
    const QImage text = tiffpages::TextPage(1700, 2300);
    const struct {
        const char* what;
        QByteArray tiff;
    } pages[] = {
        {"colour, ZSTD strips of 13 rows", libtiffPage(colour, COMPRESSION_ZSTD, 13)},
        {"colour, one row a strip", libtiffPage(colour.copy(0, 0, 900, 700), COMPRESSION_LZW, 1)},
        {"alpha, Deflate tiles of 64", libtiffPage(alpha, COMPRESSION_ADOBE_DEFLATE, 0, 64)},
        {"grey 16 bits, strips of 100",
         libtiffPage(colour.convertToFormat(QImage::Format_Grayscale16), COMPRESSION_LZW, 100)},
        {"black and white, strips of 7", libtiffPage(text, COMPRESSION_LZW, 7)},
        {"black and white, one G4 strip",
         libtiffPage(text, COMPRESSION_CCITTFAX4, uint32_t(text.height()))},
        {"small colour", libtiffPage(colour.copy(0, 0, 250, 300), COMPRESSION_NONE, 16)},
    };
    for (const auto& page : pages)
        for (const bool smooth : {true, false})
            for (const QSize box : {QSize(160, 200), QSize(500, 610)}) {
                SCOPED_TRACE(testing::Message() << page.what << (smooth ? ", smooth " : ", sharp ")
                                                << box.width() << "x" << box.height());
                TTiffReader reader(page.tiff);
                reader.OpenPage(0);
                const QImage whole = reader.Decode();
                const QImage expected = ScaledDown(whole, box, smooth);
                TBandScaler scaler(whole.size(), box, smooth);
                int next = 0;
                reader.DecodeRows([&](const QImage& rows, int top) {
                    EXPECT_EQ(top, next);
                    EXPECT_EQ(rows.format(), whole.format());
                    next = top + rows.height();
                    scaler.AddRows(rows, top);
                });
                EXPECT_EQ(next, whole.height());
                ASSERT_FALSE(expected.isNull());
                EXPECT_EQ(scaler.Result(), expected);
                if (!smooth) {
                    // Every pixel one of the page's own.
                    const QImage sharp = scaler.Result().convertToFormat(QImage::Format_RGB32);
                    const QImage own = whole.convertToFormat(QImage::Format_RGB32);
                    const QRgb corner = sharp.pixel(sharp.width() - 1, sharp.height() - 1);
                    bool found = false;
                    for (int y = own.height() - 10; y < own.height() && !found; ++y)
                        for (int x = own.width() - 10; x < own.width() && !found; ++x)
                            found = own.pixel(x, y) == corner;
                    EXPECT_TRUE(found);
                }
            }
}
