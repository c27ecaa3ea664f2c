// The barcode reader over pages drawn with ZXing's writer (add-ons and SQ codes drawn here), and
// the file readers.

#include <PageCodec.h>
#include <PeakMemory.h>
#include <ScanPages.h>
#include <Ubarcode.h>
#include <VoskExceptions.h>

#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <array>

using ZXing::BarcodeFormat;

namespace {

TBarcodeTypes types(std::initializer_list<int> numbers) {
    TBarcodeTypes t;
    for (int n : numbers)
        t.set(size_t(n));
    return t;
}

// A row of modules ('1' black) as a picture of scale pixels a module, 40 modules high.
QImage modules(const QString& row, int scale) {
    QImage image(int(row.size()) * scale, 40 * scale, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter p(&image);
    for (qsizetype i = 0; i < row.size(); ++i)
        if (row[i] == u'1')
            p.fillRect(int(i) * scale, 0, scale, image.height(), Qt::black);
    return image;
}

// An EAN-2 or EAN-5 add-on with a quiet zone of lead modules before it and ten after it.
QImage addOn(const QString& digits, int scale = 3, int lead = 10) {
    static const char* const odd[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                      "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* const even[] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                       "0111001", "0000101", "0010001", "0001001", "0010111"};
    // G marks the digits of even parity, by the value (EAN-2) or the check sum (EAN-5).
    static const char* const parity2[] = {"LL", "LG", "GL", "GG"};
    static const char* const parity5[] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL",
                                          "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};
    const char* parity = nullptr;
    if (digits.size() == 2) {
        parity = parity2[digits.toInt() % 4];
    } else {
        int sum = 0;
        for (int i = 0; i < 5; ++i)
            sum += digits[i].digitValue() * (i % 2 ? 9 : 3);
        parity = parity5[sum % 10];
    }
    QString row = QString(lead, u'0') + QStringLiteral("1011");
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0)
            row += QStringLiteral("01");
        const int d = digits[i].digitValue();
        row += QLatin1String(parity[i] == 'G' ? even[d] : odd[d]);
    }
    return modules(row + QString(10, u'0'), scale);
}

// An SQ code of eight bytes: a square of 14 modules whose top and left edges carry a dot on every
// second module and whose right and bottom edges on every other, two diagonal pairs of modules in
// the top right and bottom left corners, and the 64 bits row by row in the 8 x 8 modules inside.
QImage sqCode(const QByteArray& bytes, int scale = 4) {
    constexpr int n = 14, margin = 4;
    QImage image((n + 2 * margin) * scale, (n + 2 * margin) * scale, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter p(&image);
    const auto dot = [&](int x, int y) {
        p.fillRect((x + margin) * scale, (y + margin) * scale, scale, scale, Qt::black);
    };
    for (int i = 0; i <= n - 4; i += 2) {
        dot(i, 0);
        dot(0, i);
    }
    for (int i = 3; i <= n - 1; i += 2) {
        dot(n - 1, i);
        dot(i, n - 1);
    }
    dot(n - 2, 0);
    dot(n - 1, 1);
    dot(0, n - 2);
    dot(1, n - 1);
    for (int bit = 0; bit < 64; ++bit)
        if (uchar(bytes.at(bit / 8)) & (0x80 >> (bit % 8)))
            dot(3 + bit % 8, 3 + bit / 8);
    return image;
}

// Side by side on white.
QImage beside(const QImage& left, const QImage& right) {
    QImage both(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_Grayscale8);
    both.fill(255);
    QPainter p(&both);
    p.drawImage(0, 0, left);
    p.drawImage(left.width(), 0, right);
    return both;
}

QStringList found(const TBarcodeList& codes) {
    QStringList list;
    for (const TBarcodeData& c : codes)
        list << c.SymbologyName + u':' + c.Text;
    list.sort();
    return list;
}

TEST(BarcodeReadTest, FindsWantedSymbologiesWithTheirBox) {
    const QImage code128 = scanpages::Barcode(QStringLiteral("DOK-4711"), BarcodeFormat::Code128);
    const QImage qr = scanpages::Barcode(QStringLiteral("Rechnung 12"), BarcodeFormat::QRCode, 4);
    const QImage page = scanpages::Page(800, 900, {code128, qr});

    TBarcodeList codes;
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbCode128, Ubarcode::sbQRCode}), false, 1);
    ASSERT_EQ(codes.size(), 2);
    const auto& c128 = codes[0].SymbologyName == QLatin1String("CODE-128") ? codes[0] : codes[1];
    const auto& cqr = codes[0].SymbologyName == QLatin1String("QR-Code") ? codes[0] : codes[1];
    EXPECT_EQ(c128.Text, QStringLiteral("DOK-4711"));
    EXPECT_EQ(cqr.Text, QStringLiteral("Rechnung 12"));
    // The code's picture lies at (40, 45) of the page; its box covers the bars, not the quiet
    // zone.
    EXPECT_GT(c128.p1, 40);
    EXPECT_LT(c128.p1, 40 + 40);
    EXPECT_GE(c128.p2, 45);
    EXPECT_GT(c128.p3, 40 + code128.width() - 40);
    EXPECT_LT(c128.p3, 40 + code128.width());
    EXPECT_LE(c128.p4, 45 + code128.height());
    EXPECT_LT(c128.p2, c128.p4);
    EXPECT_GT(cqr.p2, c128.p4);

    // Only what is asked for is read.
    codes.clear();
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbCode39}), false, 1);
    EXPECT_TRUE(codes.isEmpty());
    Ubarcode::ReadBarcode(codes, page, {}, TBarcodeTypes(), false, 1);
    EXPECT_TRUE(codes.isEmpty());
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbQRCode}), false, 1);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].SymbologyName, QStringLiteral("QR-Code"));

    // The filter sees every code with its count and decides.
    codes.clear();
    QList<int> counts;
    Ubarcode::ReadBarcode(codes, page,
                          [&](const TBarcodeData&, int count) {
                              counts << count;
                              return count == 2;
                          },
                          types({Ubarcode::sbCode128, Ubarcode::sbQRCode}), false, 1);
    EXPECT_EQ(counts, (QList<int>{1, 2}));
    EXPECT_EQ(codes.size(), 1);
    EXPECT_TRUE(Ubarcode::BarcodeFilter_KorvexDokuLink(codes.value(0), 7));
}

TEST(BarcodeReadTest, ABlankSheetsPaperNoiseIsNoCode) {
    // zbar, handed this sheet as it is, finds an empty Code 128 in its noise.
    TBarcodeList codes;
    Ubarcode::ReadBarcode(codes, scanpages::Page(2480, 3508, {}, 1018), {},
                          types({Ubarcode::sbCode39, Ubarcode::sbQRCode, Ubarcode::sbCode128}), true, 1);
    EXPECT_TRUE(codes.isEmpty()) << Ubarcode::GetAllBarcodes(codes).toStdString();
}

TEST(BarcodeReadTest, BookNumbersAndCheckCharacters) {
    const QImage isbn = scanpages::Barcode(QStringLiteral("9783161484100"), BarcodeFormat::EAN13);
    const QImage page = scanpages::Page(600, 300, {isbn});
    TBarcodeList codes;
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbISBN13}), false, 1);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].SymbologyName, QStringLiteral("ISBN-13"));
    codes.clear();
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbISBN10}), false, 1);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].Text, QStringLiteral("316148410X"));
    codes.clear();
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbEAN13}), false, 1);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].SymbologyName, QStringLiteral("EAN-13"));
    // An EAN-13 outside the book ranges is no ISBN.
    codes.clear();
    Ubarcode::ReadBarcode(codes, scanpages::Page(600, 300, {scanpages::Barcode(QStringLiteral("4006381333931"), BarcodeFormat::EAN13)}),
                          {}, types({Ubarcode::sbISBN13, Ubarcode::sbISBN10}), false, 1);
    EXPECT_TRUE(codes.isEmpty());

}

TEST(BarcodeReadTest, CheckCharactersAsTheReaderKnowsThem) {
    // Codabar: the digits and start and stop characters sum to a multiple of 16 with the check
    // character 5; with the check asked for the reader drops codes without one and strips it.
    const QImage good = scanpages::Page(700, 300, {scanpages::Barcode(QStringLiteral("A12345B"), BarcodeFormat::Codabar)});
    const QImage bad = scanpages::Page(700, 300, {scanpages::Barcode(QStringLiteral("A12346B"), BarcodeFormat::Codabar)});
    const TBarcodeTypes codabar = types({Ubarcode::sbCodabar});
    TBarcodeList codes;
    Ubarcode::ReadBarcode(codes, good, {}, codabar, false, 1);
    Ubarcode::ReadBarcode(codes, bad, {}, codabar, false, 1);
    EXPECT_EQ(found(codes), (QStringList{QStringLiteral("Codabar:A12345B"), QStringLiteral("Codabar:A12346B")}));
    codes.clear();
    Ubarcode::ReadBarcode(codes, good, {}, codabar, true, 1);
    Ubarcode::ReadBarcode(codes, bad, {}, codabar, true, 1);
    EXPECT_EQ(found(codes), QStringList{QStringLiteral("Codabar:A1234B")});

    // Code 39 and interleaved 2 of 5 codes are read as they are, check or none: the document
    // scan asks for the check and reads Code 39 labels without one.
    codes.clear();
    const QImage c39 = scanpages::Page(700, 300, {scanpages::Barcode(QStringLiteral("ABC"), BarcodeFormat::Code39)});
    const QImage i25 = scanpages::Page(700, 300, {scanpages::Barcode(QStringLiteral("12345678"), BarcodeFormat::ITF)});
    for (bool check : {false, true}) {
        Ubarcode::ReadBarcode(codes, c39, {}, types({Ubarcode::sbCode39}), check, 1);
        Ubarcode::ReadBarcode(codes, i25, {}, types({Ubarcode::sbI25}), check, 1);
    }
    EXPECT_EQ(found(codes), (QStringList{QStringLiteral("CODE-39:ABC"), QStringLiteral("CODE-39:ABC"),
                                         QStringLiteral("I2/5:12345678"), QStringLiteral("I2/5:12345678")}));
}

TEST(BarcodeReadTest, AddOnsAloneAndJoinedToTheirCode) {
    const QImage alone = scanpages::Page(900, 500, {addOn(QStringLiteral("07")), addOn(QStringLiteral("52495"))});
    TBarcodeList codes;
    Ubarcode::ReadBarcode(codes, alone, {}, types({Ubarcode::sbEAN2, Ubarcode::sbEAN5}), false, 1);
    EXPECT_EQ(found(codes), (QStringList{QStringLiteral("EAN-2:07"), QStringLiteral("EAN-5:52495")}));
    codes.clear();
    Ubarcode::ReadBarcode(codes, alone, {}, types({Ubarcode::sbEAN5}), false, 1);
    EXPECT_EQ(found(codes), QStringList{QStringLiteral("EAN-5:52495")});

    // An EAN-13 and its add-on nine modules to the right (the writer leaves five behind the code);
    // ZXing's reader, which knows add-ons only behind their code, agrees on the picture.
    const QImage withAddOn = scanpages::Page(900, 300, {beside(scanpages::Barcode(QStringLiteral("4006381333931"), BarcodeFormat::EAN13),
                                                               addOn(QStringLiteral("12345"), 3, 4))});
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13);
    hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Require);
    const ZXing::Result zx = ZXing::ReadBarcode({withAddOn.constBits(), withAddOn.width(), withAddOn.height(),
                                                 ZXing::ImageFormat::Lum, int(withAddOn.bytesPerLine())},
                                                hints);
    EXPECT_EQ(QString::fromStdWString(zx.text()), QStringLiteral("4006381333931 12345"));
    codes.clear();
    Ubarcode::ReadBarcode(codes, withAddOn, {}, types({Ubarcode::sbEAN13, Ubarcode::sbEAN5}), false, 1);
    EXPECT_EQ(found(codes), (QStringList{QStringLiteral("EAN-13:4006381333931"), QStringLiteral("EAN-5:12345")}));
    // sbEAN_UPC joins them into one code, with or without its parts asked for.
    for (const TBarcodeTypes& t : {types({Ubarcode::sbEAN_UPC}), types({Ubarcode::sbEAN13, Ubarcode::sbEAN5, Ubarcode::sbEAN_UPC})}) {
        codes.clear();
        Ubarcode::ReadBarcode(codes, withAddOn, {}, t, false, 1);
        EXPECT_EQ(found(codes), QStringList{QStringLiteral("EAN/UPC:400638133393112345")});
        ASSERT_EQ(codes.size(), 1);
        // Its box reaches from the code's first bar to the add-on's last (drawn at 45 + 15 and
        // 45 + 315 + 12 + 141).
        EXPECT_NEAR(codes[0].p1, 60, 3);
        EXPECT_NEAR(codes[0].p3, 513, 3);
    }
}

TEST(BarcodeReadTest, SqCodesAreReadAsBase64) {
    const QImage page = scanpages::Page(500, 400, {sqCode("Lager-07")});
    TBarcodeList codes;
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbSQCode, Ubarcode::sbCode128}), false, 1);
    EXPECT_EQ(found(codes), QStringList{QStringLiteral("SQ-Code:TGFnZXItMDc=")});
    codes.clear();
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbQRCode}), false, 1);
    EXPECT_TRUE(codes.isEmpty());
}

TEST(BarcodeReadTest, DensityIsTheStepBetweenScannedColumns) {
    // One code upright, one turned by 90 degrees: columns find the turned one only.
    const QImage upright = scanpages::Barcode(QStringLiteral("AUFRECHT"), BarcodeFormat::Code128);
    const QImage turned = scanpages::Barcode(QStringLiteral("GEDREHT"), BarcodeFormat::Code128)
                              .transformed(QTransform().rotate(90));
    const QImage page = scanpages::Page(800, 1000, {upright, turned});
    const TBarcodeTypes c128 = types({Ubarcode::sbCode128});
    const QStringList both{QStringLiteral("CODE-128:AUFRECHT"), QStringLiteral("CODE-128:GEDREHT")};
    TBarcodeList codes;
    for (int density : {1, 4}) {
        codes.clear();
        Ubarcode::ReadBarcode(codes, page, {}, c128, false, density);
        EXPECT_EQ(found(codes), both) << density;
    }
    codes.clear();
    Ubarcode::ReadBarcode(codes, page, {}, c128, false, 0);
    EXPECT_EQ(found(codes), QStringList{QStringLiteral("CODE-128:AUFRECHT")});
    // One column through the middle of the page passes the turned code at its left by.
    codes.clear();
    Ubarcode::ReadBarcode(codes, page, {}, c128, false, page.width());
    EXPECT_EQ(found(codes), QStringList{QStringLiteral("CODE-128:AUFRECHT")});
}

TEST(BarcodeReadTest, AgreesWithAnIndependentReader) {
    // A colour page of odd width (its grey rows padded), paper noise running through the codes.
    const QList<QImage> pictures{
        scanpages::Barcode(QStringLiteral("Lieferschein 4711 Müller"), BarcodeFormat::QRCode, 4),
        scanpages::Barcode(QStringLiteral("4006381333931"), BarcodeFormat::EAN13),
        scanpages::Barcode(QStringLiteral("KVX-0815"), BarcodeFormat::Code128),
        scanpages::Barcode(QStringLiteral("DOK 12"), BarcodeFormat::Code39),
        scanpages::Barcode(QStringLiteral("00123456"), BarcodeFormat::ITF),
        scanpages::Barcode(QStringLiteral("PDF417 Etikett"), BarcodeFormat::PDF417, 2),
    };
    QImage grey = scanpages::Page(701, 1500, pictures, 7);
    QRandomGenerator rng(7);
    for (int y = 0; y < grey.height(); ++y) {
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = uchar(std::max(0, int(line[x]) - int(rng.bounded(30))));
    }
    const QImage page = grey.convertToFormat(QImage::Format_RGB32);

    TBarcodeList codes;
    Ubarcode::ReadBarcode(codes, page, {}, types({Ubarcode::sbQRCode, Ubarcode::sbEAN13, Ubarcode::sbCode128,
                                                  Ubarcode::sbCode39, Ubarcode::sbI25, Ubarcode::sbPDF417}),
                          false, 1);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::Code128 |
                     ZXing::BarcodeFormat::Code39 | ZXing::BarcodeFormat::ITF | ZXing::BarcodeFormat::PDF417);
    hints.setTryDownscale(false);
    QStringList independent;
    for (const ZXing::Result& r : ZXing::ReadBarcodes({grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                                       int(grey.bytesPerLine())},
                                                      hints))
        independent << QString::fromStdWString(r.text());
    independent.sort();
    QStringList texts;
    for (const TBarcodeData& c : codes)
        texts << c.Text;
    texts.sort();
    EXPECT_EQ(texts.size(), 6) << found(codes).join(u'|').toStdString();
    EXPECT_EQ(texts, independent);
}
TEST(BarcodeReadTest, NamesOfTheSettings) {
    EXPECT_EQ(Ubarcode::SymbolTypeOfName(QStringLiteral("sbCode128")), 128);
    EXPECT_EQ(Ubarcode::SymbolTypeOfName(QStringLiteral("sbEAN8")), 8);
    EXPECT_EQ(Ubarcode::SymbolTypeOfName(QStringLiteral("sbQRCode")), 64);
    EXPECT_EQ(Ubarcode::SymbolTypeOfName(QStringLiteral("sbcode128")), -1);
    TBarcodeList list{{QStringLiteral("1"), QStringLiteral("EAN-8")}, {QStringLiteral("x"), QStringLiteral("QR-Code")}};
    EXPECT_EQ(Ubarcode::GetAllBarcodes(list), QStringLiteral("EAN-8:1, QR-Code:x"));
}

TEST(BarcodeFileTest, ImageFilesByPageAndPdfAt300Dpi) {
    const TBarcodeTypes wanted = types({Ubarcode::sbCode128});
    Imaging::TTiffWriter writer;
    Imaging::TIOParams params;
    params.TIFF_Compression = Imaging::ioTIFF_LZW;
    writer.WritePage(scanpages::Page(500, 300, {scanpages::Barcode(QStringLiteral("P1"), BarcodeFormat::Code128)}), params);
    writer.WritePage(scanpages::Page(500, 300), params);
    writer.WritePage(scanpages::Page(500, 300, {scanpages::Barcode(QStringLiteral("P3"), BarcodeFormat::Code128)}), params);
    QByteArray tiff = writer.Finish();
    QBuffer stream(&tiff);
    stream.open(QIODevice::ReadOnly);
    TBarcodeList codes;
    EXPECT_EQ(Ubarcode::ReadBarcodeFormImage(codes, stream, {}, wanted, false, 1, 0, false), 3);
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[1].Text, QStringLiteral("P3"));
    codes.clear();
    stream.seek(0);
    EXPECT_EQ(Ubarcode::ReadBarcodeFormImage(codes, stream, {}, wanted, false, 1, 0, true), 3);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].Text, QStringLiteral("P1"));

    QByteArray garbage("no picture at all");
    QBuffer bad(&garbage);
    bad.open(QIODevice::ReadOnly);
    EXPECT_THROW(Ubarcode::ReadBarcodeFormImage(codes, bad, {}, wanted, false, 1, 0, false), EVoskException);
    bad.seek(0);
    EXPECT_THROW(Ubarcode::ReadBarcodeFormPDF(codes, bad, {}, wanted, false, 1, 0, false), EVoskException);

    QByteArray pdf;
    {
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        QPdfWriter w(&out);
        w.setResolution(300);
        QPainter p(&w);
        p.drawImage(QPoint(100, 100), scanpages::Barcode(QStringLiteral("PDF-1"), BarcodeFormat::Code128, 4));
        w.newPage();
        p.drawImage(QPoint(100, 100), scanpages::Barcode(QStringLiteral("PDF-2"), BarcodeFormat::Code128, 4));
    }
    QBuffer in(&pdf);
    in.open(QIODevice::ReadOnly);
    codes.clear();
    EXPECT_EQ(Ubarcode::ReadBarcodeFormPDF(codes, in, {}, wanted, false, 1, 0, false), 2);
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[0].Text, QStringLiteral("PDF-1"));
    EXPECT_EQ(codes[1].Text, QStringLiteral("PDF-2"));
}

TEST(BarcodeFileTest, LargePdfPagesAreReadWithinAPixelBudget) {
    // An A0 page and one of 5000 x 5000 points, each with a label large enough for its page.
    QByteArray pdf;
    {
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        QPdfWriter w(&out);
        w.setResolution(72);
        w.setPageSize(QPageSize(QPageSize::A0));
        w.setPageMargins(QMarginsF());
        QPainter p(&w);
        const QImage a0 = scanpages::Barcode(QStringLiteral("A0-PLAN"), BarcodeFormat::Code128);
        p.drawImage(QRectF(200, 2000, a0.width() * 1.5, a0.height() * 1.5), a0);
        w.setPageSize(QPageSize(QSizeF(5000, 5000), QPageSize::Point));
        w.newPage();
        const QImage huge = scanpages::Barcode(QStringLiteral("RIESIG"), BarcodeFormat::Code128);
        p.drawImage(QRectF(3000, 4000, huge.width() * 3, huge.height() * 3), huge);
    }
    QBuffer in(&pdf);
    in.open(QIODevice::ReadOnly);
    TBarcodeList codes;
    const testsupport::TPeakMemory memory;
    EXPECT_EQ(Ubarcode::ReadBarcodeFormPDF(codes, in, {}, types({Ubarcode::sbCode128}), false, 1, 0, false), 2);
    // 40 million grey pixels and their colour rendering; at 300 dpi the pages take 0.7 and 2.1 GB.
    EXPECT_LT(memory.ExtraMb(), 300.0 + testsupport::kAllocatorSlackMb);
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[0].Text, QStringLiteral("A0-PLAN"));
    EXPECT_EQ(codes[1].Text, QStringLiteral("RIESIG"));
}

} // namespace
