// The PDF and PostScript writer read back by independent readers (poppler's pdfinfo and
// pdfimages, Qt PDF, the PostScript text itself): pages, paper per page, document information,
// embedded JPEG and fax data, failed writes; and the black-and-white and reduction rules of the
// export.
#include <IEDocWriter.h>
#include <PageCodec.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Imaging;

namespace {

QImage Grey(int w, int h, int level) {
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(level);
    return img;
}

QImage Colour(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    return img;
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString InfoLine(const QString& info, const QString& key) {
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(key)),
                                QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

} // namespace

TEST(DocWriterTest, PdfPagesCarryTheirOwnPaperAndTheDocumentInformation) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    {
        TIEDocWriter w(file, TIEDocType::PDF);
        w.SetCreator(QStringLiteral("KORVEX ERP"));
        w.SetTitle(QStringLiteral("Lieferschein Müller\nZeile"));
        w.SetCompression(ioPDF_JPEG);
        EXPECT_TRUE(w.AddPage(Grey(300, 420, 200)));
        w.SetPaper(kA4HeightPt, kA4WidthPt);
        EXPECT_TRUE(w.AddPage(Colour(420, 300)));
        w.SetCompression(ioPDF_UNCOMPRESSED);
        EXPECT_TRUE(w.AddPage(Colour(50, 50)));
        EXPECT_EQ(w.PageCount(), 3);
        EXPECT_TRUE(w.Close());
    }
    const QString info = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                          QStringLiteral("-l"), QStringLiteral("3"), file});
    EXPECT_EQ(InfoLine(info, QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(InfoLine(info, QStringLiteral("Creator")), QStringLiteral("KORVEX ERP"));
    // A line break in a title never reaches the file.
    EXPECT_EQ(InfoLine(info, QStringLiteral("Title")), QStringLiteral("Lieferschein Müller Zeile"));
    EXPECT_TRUE(InfoLine(info, QStringLiteral("Page    1 size")).startsWith(u"595 x 842"));
    EXPECT_TRUE(InfoLine(info, QStringLiteral("Page    2 size")).startsWith(u"842 x 595"));

    // JPEG pages embed DCT data (grey stays one channel); the lossless one does not.
    const QStringList images =
        RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(u'\n');
    ASSERT_GE(images.size(), 5);
    const QStringList first = images[2].simplified().split(u' ');
    const QStringList second = images[3].simplified().split(u' ');
    const QStringList third = images[4].simplified().split(u' ');
    EXPECT_EQ(first.value(5), QStringLiteral("gray"));
    EXPECT_EQ(first.value(8), QStringLiteral("jpeg"));
    EXPECT_EQ(second.value(5), QStringLiteral("rgb"));
    EXPECT_EQ(second.value(8), QStringLiteral("jpeg"));
    EXPECT_NE(third.value(8), QStringLiteral("jpeg"));
}

TEST(DocWriterTest, TheFaxCompressionEmbedsGroup4DataThatDrawsThePageAsItWas) {
    // Text-like strokes one pixel high and odd widths, so that a run or colour off shows.
    QImage text(333, 207, QImage::Format_Grayscale8);
    text.fill(255);
    for (int y = 5; y < text.height() - 5; y += 7)
        for (int x = 3 + y % 11; x < text.width() - 3 - y % 17; ++x)
            text.scanLine(y)[x] = 0;
    const QImage mono = text.convertToFormat(QImage::Format_Mono);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fax.pdf"));
    {
        TIEDocWriter w(file, TIEDocType::PDF);
        w.SetCompression(ioPDF_G4FAX);
        w.SetPaper(mono.width(), mono.height()); // one pixel a point
        ASSERT_TRUE(w.AddPage(mono));
        w.SetPaper(kA4WidthPt, kA4HeightPt);
        ASSERT_TRUE(w.AddPage(Grey(120, 170, 128))); // grey goes in dithered
        ASSERT_TRUE(w.Close());
    }
    const QStringList images =
        RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(u'\n');
    ASSERT_GE(images.size(), 4);
    for (int i : {2, 3}) {
        const QStringList row = images[i].simplified().split(u' ');
        EXPECT_EQ(row.value(8), QStringLiteral("ccitt")) << images[i].toStdString();
        EXPECT_EQ(row.value(7), QStringLiteral("1")) << images[i].toStdString();
    }

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 2);
    QImage shown(mono.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter(&shown).drawImage(0, 0, pdf.render(0, mono.size()));
    int differ = 0;
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            differ += (qGray(shown.pixel(x, y)) < 128) != (qGray(mono.pixel(x, y)) < 128);
    EXPECT_LT(differ, mono.width() * mono.height() / 200) << differ;

    // PostScript takes the same data.
    const QString ps = dir.filePath(QStringLiteral("fax.ps"));
    {
        TIEDocWriter w(ps, TIEDocType::PS);
        w.SetCompression(ioPS_G4FAX);
        ASSERT_TRUE(w.AddPage(mono));
        ASSERT_TRUE(w.Close());
    }
    QFile f(ps);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("CCITTFaxDecode"));
}

TEST(DocWriterTest, PostScriptHasOnePageCommentPerPageAndTheTitle) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.ps"));
    {
        TIEDocWriter w(file, TIEDocType::PS);
        w.SetTitle(QStringLiteral("KORVEX ERP: Vertrag"));
        w.SetCompression(ioPS_JPEG);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(w.AddPage(Grey(100, 140, 60 * i)));
        ASSERT_TRUE(w.Close());
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ps = f.readAll();
    EXPECT_TRUE(ps.startsWith("%!PS"));
    EXPECT_EQ(ps.count("\n%%Page:"), 3);
    EXPECT_TRUE(ps.contains("%%Title: KORVEX ERP: Vertrag"));
    EXPECT_TRUE(ps.contains("DCTDecode"));
}

TEST(DocWriterTest, AFileThatCannotBeWrittenIsReportedNotPassedAsDone) {
    EXPECT_THROW(TIEDocWriter(QStringLiteral("/nonexistent-folder/x.pdf"), TIEDocType::PDF),
                 EVoskException);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    TIEDocWriter w(QStringLiteral("/dev/full"), TIEDocType::PDF);
    w.SetCompression(ioPDF_UNCOMPRESSED);
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
        ok = w.AddPage(Colour(600, 600));
    ok = ok && w.Close();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(w.Aborted());
    EXPECT_FALSE(w.ErrorText().isEmpty());
}

TEST(DocWriterTest, BlackAndWhiteByOrderedDitheringAndTheReductionRule) {
    // Mid grey becomes a regular pattern of about half black pixels, not one colour.
    const QImage bw = ConvertToBWOrdered(Grey(64, 64, 128));
    ASSERT_EQ(bw.format(), QImage::Format_Mono);
    int black = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            black += qGray(bw.pixel(x, y)) < 128;
    EXPECT_GT(black, 64 * 64 * 4 / 10);
    EXPECT_LT(black, 64 * 64 * 6 / 10);
    EXPECT_EQ(ConvertToBWOrdered(bw), bw);

    // A4 at 300 dpi keeps its resolution; only pages beyond 18 times the reference shrink.
    EXPECT_EQ(ReductionFactor(QSize(2480, 3508)), 1.0);
    EXPECT_DOUBLE_EQ(ReductionFactor(QSize(8280, 100)), kReductionRefWidth * 18.0 / 8280);
    EXPECT_DOUBLE_EQ(ReductionFactor(QSize(100, 11700), QSize(100, 325)), 0.5);
    EXPECT_EQ(ReductionFactor(QSize()), 1.0);
    const QImage reduced = ReducedPage(Colour(1001, 501), 0.5);
    EXPECT_EQ(reduced.size(), QSize(501, 251)); // sides rounded
    EXPECT_EQ(reduced.depth(), 24);
}

TEST(DocWriterTest, TransparentPartsArePaperWhiteInEveryCompression) {
    // Left half transparent (black with alpha 0, as pictures usually hold it), right half blue.
    QImage page(200, 100, QImage::Format_ARGB32);
    page.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            page.setPixel(x, y, qRgba(20, 40, 230, 255));
    QTemporaryDir dir;
    struct Case {
        TIEDocType type;
        int compression;
        bool colour;
    };
    const Case cases[] = {{TIEDocType::PDF, ioPDF_UNCOMPRESSED, true}, {TIEDocType::PDF, ioPDF_JPEG, true},
                          {TIEDocType::PDF, ioPDF_G4FAX, false},       {TIEDocType::PS, ioPS_RLE, true},
                          {TIEDocType::PS, ioPS_JPEG, true},           {TIEDocType::PS, ioPS_G4FAX, false}};
    for (const Case& c : cases) {
        const bool pdf = c.type == TIEDocType::PDF;
        SCOPED_TRACE((pdf ? "PDF " : "PS ") + std::to_string(c.compression));
        const QString file = dir.filePath(QStringLiteral("a%1.%2").arg(c.compression).arg(pdf ? "pdf" : "ps"));
        {
            TIEDocWriter w(file, c.type);
            w.SetCompression(c.compression);
            w.SetPaper(page.width(), page.height());
            ASSERT_TRUE(w.AddPage(page));
            ASSERT_TRUE(w.Close());
        }
        // Drawn by readers of their own: Qt PDF, and Ghostscript for PostScript.
        QImage shown(page.size(), QImage::Format_RGB32);
        if (pdf) {
            QPdfDocument doc;
            ASSERT_EQ(doc.load(file), QPdfDocument::Error::None);
            shown.fill(Qt::white);
            QPainter(&shown).drawImage(0, 0, doc.render(0, page.size()));
        } else {
            const QString png = file + QStringLiteral(".png");
            QProcess::execute(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                                     QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                                     QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r72"),
                                                     QStringLiteral("-dDEVICEWIDTHPOINTS=200"),
                                                     QStringLiteral("-dDEVICEHEIGHTPOINTS=100"),
                                                     QStringLiteral("-dFIXEDMEDIA"),
                                                     QStringLiteral("-sOutputFile=") + png, file});
            shown = QImage(png).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), page.size());
        }
        for (int y = 10; y < 90; y += 20) {
            EXPECT_GE(qGray(shown.pixel(20, y)), 240) << y;
            EXPECT_GE(qGray(shown.pixel(80, y)), 240) << y;
            if (c.colour) {
                EXPECT_GT(qBlue(shown.pixel(150, y)), 180) << y;
                EXPECT_LT(qRed(shown.pixel(150, y)), 70) << y;
            }
        }
    }
    // The reduced page of an export is on white too.
    const QImage reduced = ReducedPage(page, 0.5);
    EXPECT_GE(qGray(reduced.pixel(20, 20)), 250);
    EXPECT_GT(qBlue(reduced.pixel(80, 20)), 200);
}

namespace {

// A page of stripes of its own colour every 50 rows, a row of its own at each 1,000th and a
// black column: wrong, lost or doubled rows of a band show.
QImage Stripes(int w, int h) {
    QImage page(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const int s = y / 50;
        const QRgb c = y % 1000 == 999 ? qRgb(0, 0, 0) : qRgb(40 + s * 37 % 200, 250 - s * 23 % 200, s * 61 % 256);
        for (int x = 0; x < w; ++x)
            page.setPixel(x, y, x >= 700 && x < 710 ? qRgb(0, 0, 0) : c);
    }
    return page;
}

// The page as a reader draws it at one pixel a point: Qt PDF, or Ghostscript for PostScript.
QImage Drawn(const QString& file, QSize size) {
    if (file.endsWith(u".pdf")) {
        QPdfDocument pdf;
        if (pdf.load(file) != QPdfDocument::Error::None)
            return {};
        QImage shown(size, QImage::Format_RGB32);
        shown.fill(Qt::white);
        QPainter(&shown).drawImage(0, 0, pdf.render(0, size));
        return shown;
    }
    const QString png = file + QStringLiteral(".png");
    QProcess::execute(QStringLiteral("gs"),
                      {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                       QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r72"),
                       QStringLiteral("-dDEVICEWIDTHPOINTS=%1").arg(size.width()),
                       QStringLiteral("-dDEVICEHEIGHTPOINTS=%1").arg(size.height()),
                       QStringLiteral("-dFIXEDMEDIA"), QStringLiteral("-sOutputFile=") + png, file});
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

int ChannelDiff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

TEST(DocWriterTest, ALargePageIsWrittenInBandsThatReadBackAsThePage) {
    // Larger than a band of 8 MB: lossless pages go in several pictures, JPEG and fax data is
    // encoded a band at a time.
    const QImage page = Stripes(1500, 2500);
    QTemporaryDir dir;
    struct Case {
        TIEDocType type;
        int compression;
        int tolerance; // lossless, or JPEG away from a stripe's edge
    };
    for (const Case& c : {Case{TIEDocType::PDF, ioPDF_UNCOMPRESSED, 2}, Case{TIEDocType::PS, ioPS_RLE, 2},
                          Case{TIEDocType::PDF, ioPDF_JPEG, 24}, Case{TIEDocType::PS, ioPS_JPEG, 24}}) {
        const bool pdf = c.type == TIEDocType::PDF;
        SCOPED_TRACE((pdf ? "PDF " : "PS ") + std::to_string(c.compression));
        const QString file = dir.filePath(QStringLiteral("big%1.%2").arg(c.compression).arg(pdf ? "pdf" : "ps"));
        {
            TIEDocWriter w(file, c.type);
            w.SetCompression(c.compression);
            w.SetPaper(page.width(), page.height());
            ASSERT_TRUE(w.AddPage(page));
            ASSERT_TRUE(w.Close());
        }
        const QImage shown = Drawn(file, page.size());
        ASSERT_EQ(shown.size(), page.size());
        int bad = 0, firstBad = -1;
        for (int y = 0; y < page.height(); ++y) {
            const bool edge = y % 50 < 4 || y % 50 > 45 || y % 1000 >= 995;
            if (c.tolerance > 2 && edge)
                continue;
            for (int x : {5, 350, 705, 1200, 1495}) {
                if (c.tolerance > 2 && std::abs(x - 705) < 12)
                    continue;
                if (ChannelDiff(shown.pixel(x, y), page.pixel(x, y)) > c.tolerance) {
                    ++bad;
                    if (firstBad < 0)
                        firstBad = y;
                }
            }
        }
        EXPECT_EQ(bad, 0) << "from row " << firstBad;
    }
    if (QStringList images = RunTool(QStringLiteral("pdfimages"),
                                     {QStringLiteral("-list"), dir.filePath(QStringLiteral("big0.pdf"))})
                                 .split(u'\n', Qt::SkipEmptyParts);
        images.size() > 2) {
        // Bands of the page's width, one row into the next, that cover it.
        int rows = 0;
        for (const QString& line : images.mid(2)) {
            const QStringList f = line.simplified().split(u' ');
            EXPECT_EQ(f.value(3), QStringLiteral("1500"));
            rows += f.value(4).toInt();
        }
        EXPECT_GE(images.size() - 2, 2);
        EXPECT_EQ(rows, 2500 + images.size() - 3);
    } else {
        ADD_FAILURE() << "pdfimages lists nothing";
    }

    // Black and white in bands is Qt's ordered dithering of the whole page, bit for bit.
    QImage grey(1000, 2300, QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 256, 255));
    EXPECT_EQ(ConvertToBWOrdered(grey),
              grey.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::OrderedDither));
}

TEST(DocWriterTest, PngFilesAreThePageRowsAsAnotherReaderReadsThem) {
    // Taller than one band; transparent parts on white.
    QImage page(700, 3100, QImage::Format_ARGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, x < 20 ? qRgba(0, 0, 0, 0) : qRgba(x % 251, y % 241, (x * y) % 239, 255));
    page.setDotsPerMeterX(11811); // 300 dpi
    page.setDotsPerMeterY(11811);
    const QImage expected = FlattenOnWhite(page).convertToFormat(QImage::Format_RGB888);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("seite.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const TRowSource rows = [&page](int first, int count) { return RowsView(page, first, count); };
    ASSERT_TRUE(WritePng(out, page.size(), rows, page.dotsPerMeterX(), page.dotsPerMeterY()));
    out.close();
    QProcess pil;
    pil.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import sys, hashlib\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                              "print(im.mode, im.size[0], im.size[1], round(im.info['dpi'][0]))\n"
                              "print(hashlib.md5(im.tobytes()).hexdigest())\n"),
               file});
    ASSERT_TRUE(pil.waitForFinished(30000));
    const QStringList said = QString::fromLatin1(pil.readAllStandardOutput()).split(u'\n');
    EXPECT_EQ(said.value(0), QStringLiteral("RGB 700 3100 300")) << pil.readAllStandardError().toStdString();
    QByteArray bytes;
    for (int y = 0; y < expected.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(expected.constScanLine(y)), expected.width() * 3);
    EXPECT_EQ(said.value(1), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));

    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QString why;
    EXPECT_FALSE(WritePng(full, page.size(), rows, 0, 0, &why));
    EXPECT_FALSE(why.isEmpty());
}
