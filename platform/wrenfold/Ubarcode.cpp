#include "Ubarcode.h"

// Before ZXing, whose macro UnsupportedError would rename a class of zbar's C++ headers.
#include <zbar.h>

#include <PdfSignature.h>
#include <UDunmereIDE.h>
#include <VoskExceptions.h>

#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace Ubarcode {

using namespace zbar;

QString DokumentEventModeText(TDokumentEventMode mode) {
    const char* text = "";
    switch (mode) {
    case demNewDokument: text = "neues Dokument"; break;
    case demNewRevision: text = "neue Revision"; break;
    case demCloseSaved: text = "geschlossen, gespeichert"; break;
    case demCloseUnsaved: text = "geschlossen, nicht gespeichert"; break;
    case demPreview: text = "Scanvorschau"; break;
    default: text = "unbekannt"; break;
    }
    return QStringLiteral("%1 (%2)").arg(int(mode)).arg(QString::fromLatin1(text));
}

namespace {
struct TSymbol {
    int Type;
    const char* Name;    // of the "Barcodes" list
    const char* Symbol;  // of a found code
};
constexpr TSymbol kSymbols[] = {
    {sbEAN2, "sbEAN2", "EAN-2"},        {sbEAN5, "sbEAN5", "EAN-5"},
    {sbEAN8, "sbEAN8", "EAN-8"},        {sbUPCE, "sbUPCE", "UPC-E"},
    {sbISBN10, "sbISBN10", "ISBN-10"},  {sbUPCA, "sbUPCA", "UPC-A"},
    {sbEAN13, "sbEAN13", "EAN-13"},     {sbISBN13, "sbISBN13", "ISBN-13"},
    {sbEAN_UPC, "sbEAN_UPC", "EAN/UPC"}, {sbI25, "sbI25", "I2/5"},
    {sbDatabar, "sbDatabar", "DataBar"}, {sbDatabarExp, "sbDatabarExp", "DataBar-Exp"},
    {sbCodabar, "sbCodabar", "Codabar"}, {sbCode39, "sbCode39", "CODE-39"},
    {sbPDF417, "sbPDF417", "PDF417"},    {sbQRCode, "sbQRCode", "QR-Code"},
    {sbSQCode, "sbSQCode", "SQ-Code"},   {sbCode93, "sbCode93", "CODE-93"},
    {sbCode128, "sbCode128", "CODE-128"},
};

// zbar's symbologies switched on for the wanted types. zbar finds ISBN and UPC-A codes only while
// it decodes EAN-13, and joins an EAN/UPC code and its add-on into one composite code only while it
// decodes both; what it finds beyond the wanted types is dropped again.
std::vector<zbar_symbol_type_t> zbarTypesOf(const TBarcodeTypes& t) {
    std::vector<zbar_symbol_type_t> z;
    const auto add = [&](int type) {
        if (std::find(z.begin(), z.end(), zbar_symbol_type_t(type)) == z.end())
            z.push_back(zbar_symbol_type_t(type));
    };
    for (const TSymbol& s : kSymbols)
        if (t.test(size_t(s.Type)) && s.Type != sbPDF417 && s.Type != sbEAN_UPC)
            add(s.Type);
    if (t.test(sbISBN10) || t.test(sbISBN13) || t.test(sbUPCA))
        add(sbEAN13);
    if (t.test(sbEAN_UPC))
        for (int part : {sbEAN8, sbUPCE, sbUPCA, sbEAN13, sbEAN2, sbEAN5})
            add(part);
    return z;
}

// zbar's texts are UTF-8 where it converted them (QR codes); bytes that are none stay Latin-1.
QString zbarText(const zbar_symbol_t* s) {
    const QByteArray bytes(zbar_symbol_get_data(s), qsizetype(zbar_symbol_get_data_length(s)));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The box around zbar's location points; a composite code has none of its own but its parts do.
bool addPoints(const zbar_symbol_t* s, int& left, int& top, int& right, int& bottom) {
    bool any = false;
    for (unsigned i = 0, n = zbar_symbol_get_loc_size(s); i < n; ++i) {
        const int x = zbar_symbol_get_loc_x(s, i), y = zbar_symbol_get_loc_y(s, i);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
        any = true;
    }
    if (const zbar_symbol_set_t* parts = zbar_symbol_get_components(s))
        for (const zbar_symbol_t* p = zbar_symbol_set_first_symbol(parts); p; p = zbar_symbol_next(p))
            any = addPoints(p, left, top, right, bottom) || any;
    return any;
}

void boxOf(const zbar_symbol_t* s, TBarcodeData& code) {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    if (addPoints(s, left, top, right, bottom)) {
        code.p1 = left;
        code.p2 = top;
        code.p3 = right;
        code.p4 = bottom;
    }
}

struct TZbarScanner {
    zbar_image_scanner_t* Scanner = zbar_image_scanner_create();
    zbar_image_t* Image = zbar_image_create();
    TZbarScanner() = default;
    TZbarScanner(const TZbarScanner&) = delete;
    TZbarScanner& operator=(const TZbarScanner&) = delete;
    ~TZbarScanner() {
        if (Image)
            zbar_image_destroy(Image);
        if (Scanner)
            zbar_image_scanner_destroy(Scanner);
    }
};

// zbar keeps pixel offsets in int and 32-bit unsigned arithmetic.
constexpr qint64 kZbarPixels = std::numeric_limits<int>::max();
// Ink and paper whose mean levels lie closer than this are not told apart.
constexpr double kInkContrast = 48.0;

// The level that parts ink from paper (Otsu's), or -1 when the page holds no two levels far enough
// apart: a blank sheet, in whose paper noise zbar finds codes that are not there.
int inkThreshold(const QImage& grey) {
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    const double total = double(grey.width()) * double(grey.height());
    double sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += double(i) * double(histogram[size_t(i)]);
    double dark = 0, darkSum = 0, best = -1, gap = 0;
    int threshold = -1;
    for (int i = 0; i < 255; ++i) {
        dark += double(histogram[size_t(i)]);
        darkSum += double(i) * double(histogram[size_t(i)]);
        const double light = total - dark;
        if (dark == 0 || light == 0)
            continue;
        const double meanDark = darkSum / dark, meanLight = (sum - darkSum) / light;
        const double between = dark * light * (meanLight - meanDark) * (meanLight - meanDark);
        if (between > best) {
            best = between;
            threshold = i;
            gap = meanLight - meanDark;
        }
    }
    return gap >= kInkContrast ? threshold : -1;
}

// The page as zbar reads it (Y800: a byte a pixel, rows without padding), ink black and paper
// white: zbar's edge finder takes the pixel noise of a scanned sheet's paper for bars. Null when
// the memory is not there.
std::unique_ptr<uchar[]> y800Of(const QImage& grey, int threshold) {
    const int width = grey.width(), height = grey.height();
    std::unique_ptr<uchar[]> y800(new (std::nothrow) uchar[size_t(qint64(width) * height)]);
    if (!y800)
        return y800;
    for (int y = 0; y < height; ++y) {
        const uchar* from = grey.constScanLine(y);
        uchar* to = y800.get() + qint64(y) * width;
        for (int x = 0; x < width; ++x)
            to[x] = from[x] > threshold ? 255 : 0;
    }
    return y800;
}
} // namespace

int SymbolTypeOfName(const QString& name) {
    for (const TSymbol& s : kSymbols)
        if (name == QLatin1String(s.Name))
            return s.Type;
    return -1;
}

QString SymbolName(int symbolType) {
    for (const TSymbol& s : kSymbols)
        if (s.Type == symbolType)
            return QString::fromLatin1(s.Symbol);
    return QStringLiteral("UNKNOWN");
}

void ReadBarcode(TBarcodeList& Codes, const QImage& Graphic, const TBarcodeFilter& Filter,
                 const TBarcodeTypes& Types, bool CheckDigit, int Density) {
    const std::vector<zbar_symbol_type_t> zbarTypes = zbarTypesOf(Types);
    const bool pdf417 = Types.test(sbPDF417);
    if ((zbarTypes.empty() && !pdf417) || Graphic.isNull())
        return;
    const qint64 pixels = qint64(Graphic.width()) * qint64(Graphic.height());
    if (pixels > kZbarPixels) {
        Dunmere::LogEvent(QStringLiteral("Ubarcode.ReadBarcode: Bild zu groß für die Barcodesuche (%1 x %2)")
                              .arg(Graphic.width())
                              .arg(Graphic.height()));
        return;
    }
    const QImage grey = Graphic.format() == QImage::Format_Grayscale8
                            ? Graphic
                            : Graphic.convertToFormat(QImage::Format_Grayscale8);
    const auto noMemory = [&] {
        Dunmere::LogEvent(QStringLiteral("Ubarcode.ReadBarcode: kein Speicher für das Graubild (%1 x %2)")
                              .arg(Graphic.width())
                              .arg(Graphic.height()));
    };
    if (grey.isNull()) {
        noMemory();
        return;
    }
    const int width = grey.width(), height = grey.height();
    int count = 0;
    const auto take = [&](TBarcodeData& code) {
        ++count;
        if (!Filter || Filter(code, count))
            Codes.append(code);
    };

    const int threshold = zbarTypes.empty() ? -1 : inkThreshold(grey);
    if (threshold >= 0) {
        const std::unique_ptr<uchar[]> y800 = y800Of(grey, threshold);
        if (!y800) {
            noMemory();
            return;
        }
        TZbarScanner z;
        if (!z.Scanner || !z.Image) {
            Dunmere::LogEvent(QStringLiteral("Ubarcode.ReadBarcode: zbar kann nicht lesen"));
            return;
        }
        zbar_image_scanner_set_config(z.Scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        for (zbar_symbol_type_t t : zbarTypes) {
            zbar_image_scanner_set_config(z.Scanner, t, ZBAR_CFG_ENABLE, 1);
            zbar_image_scanner_set_config(z.Scanner, t, ZBAR_CFG_ADD_CHECK, CheckDigit ? 1 : 0);
        }
        if (Types.test(sbEAN_UPC))
            zbar_image_scanner_set_config(z.Scanner, ZBAR_COMPOSITE, ZBAR_CFG_ENABLE, 1);
        // The distance of the scanned columns; the rows are scanned one by one.
        zbar_image_scanner_set_config(z.Scanner, ZBAR_NONE, ZBAR_CFG_X_DENSITY, Density);
        zbar_image_set_format(z.Image, zbar_fourcc('Y', '8', '0', '0'));
        zbar_image_set_size(z.Image, unsigned(width), unsigned(height));
        zbar_image_set_data(z.Image, y800.get(), static_cast<unsigned long>(pixels), nullptr);
        if (zbar_scan_image(z.Scanner, z.Image) > 0)
            for (const zbar_symbol_t* s = zbar_image_first_symbol(z.Image); s; s = zbar_symbol_next(s)) {
                const int type = int(zbar_symbol_get_type(s));
                if (type <= ZBAR_PARTIAL || type >= int(Types.size()) || !Types.test(size_t(type)))
                    continue;
                TBarcodeData code;
                code.Text = zbarText(s);
                code.SymbologyName = SymbolName(type);
                boxOf(s, code);
                take(code);
            }
    }

    if (pdf417) {
        // zbar's PDF417 decoder is left out of the library.
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::PDF417);
        hints.setTryDownscale(false);
        const ZXing::ImageView view(grey.constBits(), width, height, ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
            if (!r.isValid())
                continue;
            TBarcodeData code;
            code.Text = QString::fromStdWString(r.text());
            code.SymbologyName = SymbolName(sbPDF417);
            const auto p = r.position();
            const int xs[] = {p.topLeft().x, p.topRight().x, p.bottomRight().x, p.bottomLeft().x};
            const int ys[] = {p.topLeft().y, p.topRight().y, p.bottomRight().y, p.bottomLeft().y};
            code.p1 = *std::min_element(std::begin(xs), std::end(xs));
            code.p2 = *std::min_element(std::begin(ys), std::end(ys));
            code.p3 = *std::max_element(std::begin(xs), std::end(xs));
            code.p4 = *std::max_element(std::begin(ys), std::end(ys));
            take(code);
        }
    }
}

int ReadBarcodeFormImage(TBarcodeList& Codes, QIODevice& Stream, const TBarcodeFilter& Filter,
                         const TBarcodeTypes& Types, bool CheckDigit, int Density, float,
                         bool FirstPageOnly) {
    QImageReader reader(&Stream);
    const int count = qMax(1, reader.imageCount());
    for (int page = 0; page < count; ++page) {
        if (page > 0 && !reader.jumpToNextImage())
            break;
        const QImage image = reader.read();
        if (image.isNull()) {
            if (page == 0)
                throw EVoskException(QStringLiteral("Die Datei enthält kein lesbares Bild."));
            break;
        }
        if (page == 0 || !FirstPageOnly)
            ReadBarcode(Codes, image, Filter, Types, CheckDigit, Density);
        if (FirstPageOnly && count > 1)
            break;
    }
    return count;
}

namespace {
// Pixels of one rendered page at most; an A4 page at 300 dpi has 8.7 million.
constexpr qint64 kPdfPagePixels = 40'000'000;

QSize PdfBarcodePixels(QSizeF points) {
    if (!(points.width() > 0 && points.height() > 0))
        return {};
    // 300 dpi, as a scanner reads labels, unless the page would exceed the budget.
    const double budget = std::sqrt(double(kPdfPagePixels) / (points.width() * points.height()));
    const double scale = std::min(300.0 / 72.0, budget);
    return QSize(std::max(1, int(points.width() * scale)), std::max(1, int(points.height() * scale)));
}
} // namespace

int ReadBarcodeFormPDF(TBarcodeList& Codes, QIODevice& Stream, const TBarcodeFilter& Filter,
                       const TBarcodeTypes& Types, bool CheckDigit, int Density, float,
                       bool FirstPageOnly) {
    QBuffer buffer;
    buffer.setData(Stream.readAll());
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    if (Rtl::HasPdfSignature(buffer))
        pdf.load(&buffer);
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() <= 0)
        throw EVoskException(QStringLiteral("Die Datei ist kein lesbares PDF-Dokument."));
    const int pages = pdf.pageCount();
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Grayscale);
    for (int page = 0; page < (FirstPageOnly ? 1 : pages); ++page) {
        const QSize pixels = PdfBarcodePixels(pdf.pagePointSize(page));
        if (pixels.isEmpty())
            continue;
        QImage image = pdf.render(page, pixels, options);
        if (image.isNull())
            continue;
        // The page is transparent where nothing is drawn: put it on white paper.
        QImage paper(image.size(), QImage::Format_Grayscale8);
        paper.fill(255);
        {
            QPainter painter(&paper);
            painter.drawImage(0, 0, image);
        }
        image = QImage();
        ReadBarcode(Codes, paper, Filter, Types, CheckDigit, Density);
    }
    return pages;
}

QString GetAllBarcodes(const TBarcodeList& Codes) {
    QStringList parts;
    for (const TBarcodeData& c : Codes)
        parts << c.SymbologyName + u':' + c.Text;
    return parts.join(QStringLiteral(", "));
}

bool BarcodeFilter_KorvexDokuLink(const TBarcodeData&, int) { return true; }

} // namespace Ubarcode
