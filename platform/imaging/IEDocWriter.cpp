#include "IEDocWriter.h"

#include "IEScale.h"
#include "PageCodec.h"

#include <QFile>
#include <QIODevice>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Imaging {

struct TIEDocWriter::Impl {
    QFile file;
    cairo_surface_t* surface = nullptr;
    bool writeFailed = false;
    bool closed = false;
    bool infoWritten = false;

    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<Impl*>(closure);
        if (self->writeFailed ||
            self->file.write(reinterpret_cast<const char*>(data), length) != qint64(length)) {
            self->writeFailed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }
};

namespace {
// A title on one line: a line break would end the PostScript comment that carries it.
QByteArray OneLine(const QString& text) {
    QString s = text;
    for (QChar& c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return s.toUtf8();
}

void ReleaseBytes(void* data) { delete static_cast<QByteArray*>(data); }

// Rows of a page handed to the writers: about this many bytes at a time in 32-bit colour.
constexpr qsizetype kBandBytes = qsizetype(8) << 20;

int bandRows(int width, int multiple = 1) {
    const int rows = int(std::max<qsizetype>(1, kBandBytes / (qsizetype(std::max(width, 1)) * 4)));
    return std::max(multiple, rows / multiple * multiple);
}

// A band of a lossless page, made only when cairo reads it: the page is never held as cairo's
// picture whole.
struct Strip {
    const QImage* page;
    int top;
    int rows;
};

cairo_surface_t* AcquireStrip(cairo_pattern_t*, void* data, cairo_surface_t*,
                              const cairo_rectangle_int_t*) {
    const Strip* strip = static_cast<const Strip*>(data);
    const QImage rgb = FlattenOnWhite(RowsView(*strip->page, strip->top, strip->rows))
                           .convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return nullptr; // cairo ends the page with an error
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, rgb.width(), rgb.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(dst + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 4);
    cairo_surface_mark_dirty(surface);
    return surface;
}

void ReleaseStrip(cairo_pattern_t*, void*, cairo_surface_t* surface) {
    cairo_surface_destroy(surface);
}

QImage MonoToGrey(const QImage& mono);
QImage BWOrdered(const QImage& image, bool onWhite);
} // namespace

TIEDocWriter::TIEDocWriter(const QString& fileName, TIEDocType type)
    : m_type(type), m_impl(std::make_unique<Impl>()) {
    m_impl->file.setFileName(fileName);
    if (!m_impl->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EVoskException(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                 .arg(fileName, m_impl->file.errorString()));
    m_impl->surface =
        type == TIEDocType::PDF
            ? cairo_pdf_surface_create_for_stream(&Impl::write, m_impl.get(), m_paper.width(),
                                                  m_paper.height())
            : cairo_ps_surface_create_for_stream(&Impl::write, m_impl.get(), m_paper.width(),
                                                 m_paper.height());
}

TIEDocWriter::~TIEDocWriter() {
    if (!m_impl->closed)
        Close();
}

void TIEDocWriter::SetCompression(int compression) {
    const bool pdf = m_type == TIEDocType::PDF;
    m_jpeg = pdf ? compression == ioPDF_JPEG : compression == ioPS_JPEG;
    m_fax = pdf ? compression == ioPDF_G4FAX || compression == ioPDF_G3FAX2D
                : compression == ioPS_G4FAX || compression == ioPS_G3FAX2D;
}

bool TIEDocWriter::Aborted() const {
    return m_impl->writeFailed || !m_impl->surface ||
           cairo_surface_status(m_impl->surface) != CAIRO_STATUS_SUCCESS;
}

QString TIEDocWriter::ErrorText() const {
    if (m_impl->writeFailed)
        return m_impl->file.errorString();
    if (m_impl->surface && cairo_surface_status(m_impl->surface) != CAIRO_STATUS_SUCCESS)
        return QString::fromUtf8(cairo_status_to_string(cairo_surface_status(m_impl->surface)));
    return {};
}

bool TIEDocWriter::AddPage(const QImage& page, const QByteArray& jpeg) {
    if (m_impl->closed || Aborted() || page.isNull())
        return false;
    cairo_surface_t* target = m_impl->surface;
    if (!m_impl->infoWritten) {
        m_impl->infoWritten = true;
        if (m_type == TIEDocType::PDF) {
            if (!m_creator.isEmpty())
                cairo_pdf_surface_set_metadata(target, CAIRO_PDF_METADATA_CREATOR,
                                               OneLine(m_creator).constData());
            if (!m_title.isEmpty())
                cairo_pdf_surface_set_metadata(target, CAIRO_PDF_METADATA_TITLE,
                                               OneLine(m_title).constData());
        } else if (!m_title.isEmpty()) {
            cairo_ps_surface_dsc_comment(target, ("%%Title: " + OneLine(m_title)).constData());
        }
    }
    if (m_type == TIEDocType::PDF)
        cairo_pdf_surface_set_size(target, m_paper.width(), m_paper.height());
    else
        cairo_ps_surface_set_size(target, m_paper.width(), m_paper.height());

    // The page is printed on white, a band of rows at a time: no output path keeps alpha.
    const int w = page.width(), h = page.height();
    const double scale = std::min(m_paper.width() / w, m_paper.height() / h);
    cairo_t* cr = cairo_create(target);
    cairo_translate(cr, (m_paper.width() - w * scale) / 2, (m_paper.height() - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    std::vector<Strip> strips;
    cairo_surface_t* picture = nullptr;
    if (m_fax || m_jpeg) {
        // Embedded data is all cairo writes of the picture; it reads the picture's pixels only
        // to copy them when the picture goes, so the picture is one pixel drawn at the page's
        // size.
        picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        const auto embed = [picture](const char* mimeType, QByteArray data) {
            auto* bytes = new QByteArray(std::move(data));
            cairo_surface_set_mime_data(picture, mimeType,
                                        reinterpret_cast<const unsigned char*>(bytes->constData()),
                                        (unsigned long)bytes->size(), &ReleaseBytes, bytes);
        };
        if (m_fax) {
            embed(CAIRO_MIME_TYPE_CCITT_FAX, EncodeG4(BWOrdered(page, true)));
            // K < 0 is Group 4; the filter's default (BlackIs1 false) decodes black runs to 0,
            // black in the image's grey colour space.
            embed(CAIRO_MIME_TYPE_CCITT_FAX_PARAMS,
                  QStringLiteral("Columns=%1 Rows=%2 K=-1").arg(w).arg(h).toLatin1());
        } else {
            embed(CAIRO_MIME_TYPE_JPEG, jpeg.isEmpty() ? EncodeJpeg(page) : jpeg);
        }
        cairo_scale(cr, w, h);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
    } else {
        // Lossless pixels in bands that cairo makes when it writes them, each one row into the
        // next so that no reader shows a seam between them.
        const int rows = bandRows(w);
        for (int top = 0; top < h; top += rows)
            strips.push_back({&page, top, std::min(rows + 1, h - top)});
        for (Strip& strip : strips) {
            cairo_pattern_t* band =
                cairo_pattern_create_raster_source(&strip, CAIRO_CONTENT_COLOR, w, strip.rows);
            cairo_raster_source_pattern_set_acquire(band, &AcquireStrip, &ReleaseStrip);
            cairo_matrix_t at;
            cairo_matrix_init_translate(&at, 0, -strip.top);
            cairo_pattern_set_matrix(band, &at);
            cairo_pattern_set_filter(band, CAIRO_FILTER_GOOD);
            cairo_set_source(cr, band);
            cairo_paint(cr);
            cairo_pattern_destroy(band);
        }
    }
    // cairo 1.16's PDF surface keeps a copy of each band's pattern and never frees it: 192 bytes
    // a band (scripts/sanitize.supp).
    cairo_show_page(cr);
    cairo_destroy(cr);
    if (picture)
        cairo_surface_destroy(picture);
    if (Aborted())
        return false;
    ++m_pages;
    return true;
}

bool TIEDocWriter::Close() {
    if (m_impl->closed)
        return !Aborted();
    m_impl->closed = true;
    bool ok = true;
    if (m_impl->surface) {
        cairo_surface_finish(m_impl->surface);
        ok = !Aborted();
        cairo_surface_destroy(m_impl->surface);
        m_impl->surface = nullptr;
    }
    if (!m_impl->file.flush())
        ok = false;
    m_impl->file.close();
    if (!ok)
        m_impl->writeFailed = true;
    return ok;
}

namespace {
// A black-and-white page as grey bytes, eight pixels a table step: Qt converts 1-bit pages through
// 32-bit colour, several times slower on an A4 page.
QImage MonoToGrey(const QImage& mono) {
    const QList<QRgb> colours = mono.colorTable();
    const uchar c0 = colours.size() > 0 ? uchar(qGray(colours[0])) : 255;
    const uchar c1 = colours.size() > 1 ? uchar(qGray(colours[1])) : 0;
    const bool lsb = mono.format() == QImage::Format_MonoLSB;
    uchar table[256][8];
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            table[b][i] = ((b >> (lsb ? i : 7 - i)) & 1) ? c1 : c0;
    QImage grey(mono.size(), QImage::Format_Grayscale8);
    const int w = mono.width(), whole = w / 8;
    for (int y = 0; y < mono.height(); ++y) {
        const uchar* src = mono.constScanLine(y);
        uchar* dst = grey.scanLine(y);
        for (int x = 0; x < whole; ++x)
            std::memcpy(dst + 8 * x, table[src[x]], 8);
        for (int x = whole * 8; x < w; ++x)
            dst[x] = table[src[x / 8]][x % 8];
    }
    return grey;
}
} // namespace

namespace {

// libjpeg and libpng leave a failed call by longjmp: each call that may fail goes through a
// function of its own that holds no C++ object, and the error text is kept for the caller.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    c->err->format_message(c, e->text);
    longjmp(e->jump, 1);
}

// JPEG data into a QByteArray that grows as libjpeg fills it.
struct JpegSink {
    jpeg_destination_mgr mgr;
    QByteArray* out;
};

void sinkInit(j_compress_ptr c) {
    auto* sink = reinterpret_cast<JpegSink*>(c->dest);
    sink->out->resize(qsizetype(64) << 10);
    sink->mgr.next_output_byte = reinterpret_cast<JOCTET*>(sink->out->data());
    sink->mgr.free_in_buffer = size_t(sink->out->size());
}

boolean sinkGrow(j_compress_ptr c) {
    auto* sink = reinterpret_cast<JpegSink*>(c->dest);
    const qsizetype used = sink->out->size();
    sink->out->resize(used * 2);
    sink->mgr.next_output_byte = reinterpret_cast<JOCTET*>(sink->out->data() + used);
    sink->mgr.free_in_buffer = size_t(sink->out->size() - used);
    return TRUE;
}

void sinkTerm(j_compress_ptr c) {
    auto* sink = reinterpret_cast<JpegSink*>(c->dest);
    sink->out->resize(sink->out->size() - qsizetype(sink->mgr.free_in_buffer));
}

bool jpegStart(jpeg_compress_struct* c, JpegError* e, int width, int height, bool grey,
               int quality, int dpiX, int dpiY) {
    if (setjmp(e->jump))
        return false;
    c->image_width = JDIMENSION(width);
    c->image_height = JDIMENSION(height);
    c->input_components = grey ? 1 : 3;
    c->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    if (dpiX > 0 && dpiY > 0) {
        c->density_unit = 1;
        c->X_density = UINT16(dpiX);
        c->Y_density = UINT16(dpiY);
    }
    jpeg_start_compress(c, TRUE);
    return true;
}

bool jpegRows(jpeg_compress_struct* c, JpegError* e, JSAMPARRAY rows, int count) {
    if (setjmp(e->jump))
        return false;
    jpeg_write_scanlines(c, rows, JDIMENSION(count));
    return true;
}

bool jpegFinish(jpeg_compress_struct* c, JpegError* e) {
    if (setjmp(e->jump))
        return false;
    jpeg_finish_compress(c);
    return true;
}

} // namespace

QByteArray EncodeJpeg(const QImage& image, int quality) {
    if (image.isNull())
        throw EVoskException(QStringLiteral("Das Bild kann nicht als JPEG geschrieben werden"));
    const QImage::Format format = image.format();
    const bool mono = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    const bool grey = mono || format == QImage::Format_Grayscale8 ||
                      format == QImage::Format_Grayscale16 ||
                      (format == QImage::Format_Indexed8 && image.isGrayscale());
    QByteArray out;
    JpegError error{};
    JpegSink sink{};
    sink.out = &out;
    sink.mgr.init_destination = &sinkInit;
    sink.mgr.empty_output_buffer = &sinkGrow;
    sink.mgr.term_destination = &sinkTerm;
    jpeg_compress_struct c{};
    c.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &jpegFailed;
    jpeg_create_compress(&c);
    c.dest = &sink.mgr;
    const auto dpi = [](int dpm) { return dpm > 0 ? std::max(1, int(std::lround(dpm * 0.0254))) : 0; };
    bool ok = jpegStart(&c, &error, image.width(), image.height(), grey, quality,
                        dpi(image.dotsPerMeterX()), dpi(image.dotsPerMeterY()));
    // The picture a band of rows at a time, in the samples JPEG takes: never copied whole.
    const int rows = bandRows(image.width());
    std::vector<JSAMPROW> lines;
    for (int top = 0; ok && top < image.height(); top += rows) {
        const int n = std::min(rows, image.height() - top);
        const QImage band = RowsView(image, top, n);
        const QImage samples = !grey ? FlattenOnWhite(band).convertToFormat(QImage::Format_RGB888)
                               : mono ? MonoToGrey(band)
                                      : band.convertToFormat(QImage::Format_Grayscale8);
        lines.resize(size_t(n));
        for (int y = 0; y < n; ++y)
            lines[size_t(y)] = const_cast<JSAMPROW>(samples.constScanLine(y));
        ok = !samples.isNull() && jpegRows(&c, &error, lines.data(), n);
    }
    ok = ok && jpegFinish(&c, &error);
    jpeg_destroy_compress(&c);
    if (!ok)
        throw EVoskException(QStringLiteral("Das Bild kann nicht als JPEG geschrieben werden: %1")
                                 .arg(QString::fromLocal8Bit(error.text)));
    return out;
}

namespace {

// Ordered dithering in bands of whole 16-row steps of its pattern: the bits of Qt's conversion
// of the whole picture, without its 32-bit copy of all of it. onWhite: transparent parts white.
QImage BWOrdered(const QImage& image, bool onWhite) {
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
        return image;
    QImage bw;
    const int rows = bandRows(image.width(), 16);
    for (int top = 0; top < image.height(); top += rows) {
        const int n = std::min(rows, image.height() - top);
        QImage band = RowsView(image, top, n);
        if (onWhite)
            band = FlattenOnWhite(band);
        const QImage bits =
            band.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::OrderedDither);
        if (bw.isNull()) {
            bw = QImage(image.size(), QImage::Format_Mono);
            if (bw.isNull())
                return {};
            bw.setColorTable(bits.colorTable());
            bw.setDotsPerMeterX(image.dotsPerMeterX());
            bw.setDotsPerMeterY(image.dotsPerMeterY());
        }
        for (int y = 0; y < n; ++y)
            std::memcpy(bw.scanLine(top + y), bits.constScanLine(y), size_t(bits.bytesPerLine()));
    }
    return bw;
}

} // namespace

QImage ConvertToBWOrdered(const QImage& image) { return BWOrdered(image, false); }

double ReductionFactor(QSize page, QSize reference) {
    if (page.width() <= 0 || page.height() <= 0)
        return 1.0;
    return std::min({1.0, reference.width() * 18.0 / page.width(),
                     reference.height() * 18.0 / page.height()});
}

QImage ReducedPage(const QImage& page, double factor) {
    const QSize size(std::max(1, int(std::lround(page.width() * factor))),
                     std::max(1, int(std::lround(page.height() * factor))));
    // Averaged a band of rows at a time on white; the averages go before the scaled page is
    // converted.
    QImage scaled;
    {
        TBandScaler scaler(page.size(), size, true);
        const int rows = bandRows(page.width());
        for (int top = 0; top < page.height(); top += rows)
            scaler.AddRows(FlattenOnWhite(RowsView(page, top, std::min(rows, page.height() - top)))
                               .convertToFormat(QImage::Format_RGB32),
                           top);
        scaled = scaler.Result();
    }
    if (scaled.size() != size)
        scaled = scaled.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.convertToFormat(QImage::Format_RGB888);
}

namespace {

struct PngState {
    jmp_buf jump;
    QIODevice* out;
    bool writeFailed;
    char text[200];
};

void pngFailed(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->text, sizeof state->text, "%s", message);
    longjmp(state->jump, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (state->out->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        state->writeFailed = true;
        png_error(png, "write failed");
    }
}

void pngFlush(png_structp) {}

bool pngStart(png_structp png, png_infop info, PngState* state, QSize size, int dpmX, int dpmY) {
    if (setjmp(state->jump))
        return false;
    png_set_write_fn(png, nullptr, &pngWrite, &pngFlush);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (dpmX > 0 && dpmY > 0)
        png_set_pHYs(png, info, png_uint_32(dpmX), png_uint_32(dpmY), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    return true;
}

bool pngRows(png_structp png, PngState* state, png_bytepp rows, int count) {
    if (setjmp(state->jump))
        return false;
    for (int i = 0; i < count; ++i)
        png_write_row(png, rows[i]);
    return true;
}

bool pngFinish(png_structp png, png_infop info, PngState* state) {
    if (setjmp(state->jump))
        return false;
    png_write_end(png, info);
    return true;
}

} // namespace

bool WritePng(QIODevice& out, QSize size, const TRowSource& rows, int dpmX, int dpmY,
              QString* error) {
    PngState state{};
    state.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, &pngFailed, &pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && !size.isEmpty() && pngStart(png, info, &state, size, dpmX, dpmY);
    const int band = bandRows(size.width());
    std::vector<png_bytep> lines;
    for (int top = 0; ok && top < size.height(); top += band) {
        const int n = std::min(band, size.height() - top);
        const QImage samples =
            FlattenOnWhite(rows(top, n)).convertToFormat(QImage::Format_RGB888);
        ok = samples.width() == size.width() && samples.height() >= n;
        lines.resize(size_t(n));
        for (int y = 0; ok && y < n; ++y)
            lines[size_t(y)] = const_cast<png_bytep>(samples.constScanLine(y));
        ok = ok && pngRows(png, &state, lines.data(), n);
    }
    ok = ok && pngFinish(png, info, &state);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok && error)
        *error = state.writeFailed ? out.errorString() : QString::fromLocal8Bit(state.text);
    return ok;
}

} // namespace Imaging
