#include "PagePeaks.h"

#include "../ProcMemory.h"
#include "../Timing.h"

#include <PageCodec.h>
#include <UFileViewerTIFF.h>
#include <Ukorvexclasses.Dokument.h>
#include <Vcl.Services.h>
#include <VoskExceptions.h>
#include <view/TImageEnVect.h>

#include <AnnotLayer.h>
#include <IEScale.h>
#include <Korvexcommonvcl.h>
#include <TImagesExportForm.h>
#include <UFileViewerTIFF.Print.h>
#include <VoskPrinters.h>
#include <UFileViewerTIFF.Pages.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <libpq-fe.h>
#include <libpq/libpq-fs.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const QSize kViewerSize(1200, 900);
constexpr int kRounds = 3;

quint64 fnv(quint64 h, const uchar* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
constexpr quint64 kFnvStart = 1469598103934665603ull;

// ---- the pages, written by libtiff ----------------------------------------------------------

QByteArray writeWithLibtiff(const std::function<void(TIFF*)>& write) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.tif"));
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    write(tif);
    TIFFClose(tif);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An 8-bit colour page of width x height in strips of rows.
void setColourPage(TIFF* tif, uint32_t width, uint32_t height, int compression, int photometric,
                   uint32_t rows) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
}

// 16000 x 16000 RGB, blank, in ZSTD strips of 512 rows.
QByteArray zstdBomb() {
    return writeWithLibtiff([](TIFF* tif) {
        const uint32_t side = 16000, rows = 512;
        setColourPage(tif, side, side, COMPRESSION_ZSTD, PHOTOMETRIC_RGB, rows);
        TIFFSetField(tif, TIFFTAG_ZSTD_LEVEL, 19);
        const std::vector<uint8_t> strip(size_t(side) * 3 * rows, 0);
        for (uint32_t s = 0; s * rows < side; ++s)
            TIFFWriteEncodedStrip(tif, s, const_cast<uint8_t*>(strip.data()),
                                  tmsize_t(std::min(rows, side - s * rows)) * side * 3);
    });
}

// A colour scan of an A0 drawing at 300 dpi, 10000 x 14000: paper, lines of text and a picture,
// JPEG in YCbCr as scanners store colour.
QByteArray largeScan() {
    return writeWithLibtiff([](TIFF* tif) {
        const uint32_t width = 10000, height = 14000;
        setColourPage(tif, width, height, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 16);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 80);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::vector<uint8_t> row(size_t(width) * 3);
        for (uint32_t y = 0; y < height; ++y) {
            const bool text = y % 60 < 12;
            for (uint32_t x = 0; x < width; ++x) {
                const bool picture = x > 5000 && y > 1500 && y < 6500;
                for (uint32_t c = 0; c < 3; ++c)
                    row[x * 3 + c] = picture ? uint8_t((x / 9 + y / 7 + c * 80) & 0xff)
                                             : text && (x / 23) % 4 ? uint8_t(30) : uint8_t(245);
            }
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
    });
}

// width x height RGB pages in ZSTD strips of 512 rows, each blank but for a band of its own
// colour and place, so that each page's thumbnail is its own.
QByteArray largeColourPages(int pages, uint32_t width, uint32_t height) {
    return writeWithLibtiff([pages, width, height](TIFF* tif) {
        const uint32_t rows = 512;
        for (int page = 0; page < pages; ++page) {
            setColourPage(tif, width, height, COMPRESSION_ZSTD, PHOTOMETRIC_RGB, rows);
            TIFFSetField(tif, TIFFTAG_ZSTD_LEVEL, 3);
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            const uint32_t bandTop = height / 12 * uint32_t(page + 1), bandRows = height / 14;
            std::vector<uint8_t> strip(size_t(width) * 3 * rows);
            for (uint32_t s = 0; s * rows < height; ++s) {
                const uint32_t first = s * rows, count = std::min(rows, height - first);
                for (uint32_t r = 0; r < count; ++r) {
                    const bool band = first + r >= bandTop && first + r < bandTop + bandRows;
                    uint8_t* row = strip.data() + size_t(r) * width * 3;
                    for (uint32_t x = 0; x < width; ++x) {
                        const bool ink = band && x > width / 10 * uint32_t(page % 5) &&
                                         x < width / 2 + width / 10 * uint32_t(page % 5);
                        row[x * 3] = ink ? uint8_t(40 * page) : 255;
                        row[x * 3 + 1] = ink ? uint8_t(255 - 20 * page) : 255;
                        row[x * 3 + 2] = ink ? 60 : 255;
                    }
                }
                TIFFWriteEncodedStrip(tif, s, strip.data(), tmsize_t(count) * width * 3);
            }
            TIFFWriteDirectory(tif);
        }
    });
}

// side x side RGBA in ZSTD tiles of 256, transparent but for a few opaque and half-opaque
// squares.
QByteArray largeTiledAlphaPage(uint32_t side) {
    return writeWithLibtiff([side](TIFF* tif) {
        const uint32_t tile = 256;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ZSTD);
        TIFFSetField(tif, TIFFTAG_ZSTD_LEVEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        std::vector<uint8_t> buffer(size_t(tile) * tile * 4);
        for (uint32_t y = 0; y < side; y += tile)
            for (uint32_t x = 0; x < side; x += tile) {
                const uint32_t kind = (x / tile * 7 + y / tile * 3) % 11;
                for (size_t i = 0; i < buffer.size(); i += 4) {
                    buffer[i] = uint8_t(kind * 20);
                    buffer[i + 1] = uint8_t(200 - kind * 10);
                    buffer[i + 2] = 90;
                    buffer[i + 3] = kind == 0 ? 255 : kind == 1 ? 128 : 0;
                }
                TIFFWriteTile(tif, buffer.data(), x, y, 0, 0);
            }
    });
}

// ---- the floor: libpq and libtiff alone -------------------------------------------------------

struct Memory {
    const std::vector<char>* bytes;
    toff_t pos = 0;
};
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<Memory*>(static_cast<void*>(h));
    const toff_t size = m->bytes->size();
    const tmsize_t got = m->pos >= size ? 0 : tmsize_t(std::min<toff_t>(toff_t(n), size - m->pos));
    std::memcpy(buf, m->bytes->data() + m->pos, size_t(got));
    m->pos += toff_t(got);
    return got;
}
tmsize_t memWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<Memory*>(static_cast<void*>(h));
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->bytes->size() + off;
    return m->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<Memory*>(static_cast<void*>(h))->bytes->size(); }
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

int floorChild(int pdId) {
    PGconn* conn = PQconnectdb("");
    const QByteArray id = QByteArray::number(pdId);
    const char* values[] = {id.constData()};
    PGresult* file = PQexecParams(conn,
                                  "SELECT f.oid, f.size FROM dms_file f JOIN picndoku ON "
                                  "pd_dmsremotefile = f.name WHERE pd_id = $1",
                                  1, nullptr, values, nullptr, nullptr, 0);
    const Oid oid = Oid(std::strtoul(PQgetvalue(file, 0, 0), nullptr, 10));
    const size_t size = size_t(std::strtoull(PQgetvalue(file, 0, 1), nullptr, 10));
    PQclear(file);
    const long before = BenchMemory::StatusKb("VmRSS:");
    BenchMemory::ResetPeak();
    std::vector<char> bytes(size);
    PQclear(PQexec(conn, "BEGIN"));
    const int fd = lo_open(conn, oid, INV_READ);
    for (size_t at = 0; at < size;) {
        const int got = lo_read(conn, fd, bytes.data() + at, std::min<size_t>(size - at, 8 << 20));
        if (got <= 0)
            return 1;
        at += size_t(got);
    }
    lo_close(conn, fd);
    PQclear(PQexec(conn, "COMMIT"));
    Memory m{&bytes};
    TIFF* tif = TIFFClientOpen("lo", "r", static_cast<thandle_t>(static_cast<void*>(&m)), memRead,
                               memWrite, memSeek, memClose, memSize, noMap, noUnmap);
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, photometric = 0, compression = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const qint64 decoded = qint64(w) * h * spp;
    int shown = 0;
    quint64 hash = kFnvStart;
    if (decoded <= Imaging::kMaxDecodedBytes) {
        if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::vector<uint8_t> page(static_cast<size_t>(decoded));
        const tmsize_t strip = TIFFStripSize(tif);
        for (uint32_t s = 0, at = 0; s < TIFFNumberOfStrips(tif); ++s) {
            const tmsize_t got = TIFFReadEncodedStrip(tif, s, page.data() + at,
                                                      std::min<tmsize_t>(strip, tmsize_t(page.size() - at)));
            if (got < 0)
                return 1;
            at += uint32_t(got);
        }
        hash = fnv(hash, page.data(), qsizetype(page.size()));
        shown = 1;
    }
    TIFFClose(tif);
    PQfinish(conn);
    std::printf("%d %u %u %lld %ld %ld %016llx\n", shown, w, h, decoded, before,
                BenchMemory::StatusKb("VmHWM:"), hash);
    return 0;
}

// ---- the children, from the parent ------------------------------------------------------------

struct Peak {
    bool shown = false;
    QSize size;
    qint64 bytes = 0;
    long beforeKb = 0;
    long peakKb = 0;
    QString checksum;
    double ratio() const { return bytes > 0 ? double(peakKb - beforeKb) * 1024.0 / double(bytes) : 0; }
};

Peak runChild(int pdId, bool floor) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {floor ? QStringLiteral("--peak-floor") : QStringLiteral("--peak"), QString::number(pdId)});
    child.waitForFinished(300000);
    const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).split(u'\n');
    for (auto line = out.crbegin(); line != out.crend(); ++line) {
        const QStringList f = line->split(u' ', Qt::SkipEmptyParts);
        if (f.size() == 7)
            return {f[0] == u"1", QSize(f[1].toInt(), f[2].toInt()), f[3].toLongLong(), f[4].toLong(),
                    f[5].toLong(), f[6]};
    }
    std::fprintf(stderr, "the page child for document %d printed nothing (exit %d)\n", pdId, child.exitCode());
    return {};
}

} // namespace

int StoreBenchFile(const QByteArray& bytes, const QString& caption) {
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    TDokument doc;
    TDokumentInsertData data;
    data.Active = true;
    data.Name = caption;
    data.DokType = QStringLiteral("BENCH");
    doc.SetInsertData(data);
    return doc.DMSAddFileAsBLOB(file, QStringLiteral("bench.tiff"), QStringLiteral("adressen"),
                                QStringLiteral("1"));
}

int PagePeakChild(int pdId, bool floor) {
    if (floor)
        return floorChild(pdId);
    TDokument doc;
    doc.AssignToDokId(pdId);
    TFileViewerFrameTIFF viewer(nullptr, nullptr, false, nullptr);
    viewer.resize(kViewerSize);
    viewer.show();
    QCoreApplication::processEvents();
    const long before = BenchMemory::StatusKb("VmRSS:");
    BenchMemory::ResetPeak();
    int shown = 1;
    try {
        viewer.Recreate(&doc, false);
    } catch (const EVoskException& e) {
        // What the preview would show the user.
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        shown = 0;
    }
    viewer.imCurrentPage->viewport()->repaint();
    QCoreApplication::processEvents();
    const long peak = BenchMemory::StatusKb("VmHWM:");
    const QImage& page = viewer.imCurrentPage->Model().Bitmap();
    quint64 hash = kFnvStart;
    for (int y = 0; y < page.height(); ++y)
        hash = fnv(hash, page.constScanLine(y), qsizetype(page.width()) * page.depth() / 8);
    std::printf("%d %d %d %lld %ld %ld %016llx\n", shown, page.width(), page.height(),
                (long long)page.sizeInBytes(), before, peak, hash);
    return 0;
}

bool MeasurePagePeaks() {
    const QByteArray bombFile = zstdBomb();
    const QByteArray scanFile = largeScan();
    const int bomb = StoreBenchFile(bombFile, QStringLiteral("ZSTD 16000 x 16000"));
    const int scan = StoreBenchFile(scanFile, QStringLiteral("Farbscan 10000 x 14000"));
    std::printf("pages: ZSTD 16000 x 16000 RGB in %lld bytes (document %d), JPEG 10000 x 14000 RGB in "
                "%lld bytes (document %d)\n",
                (long long)bombFile.size(), bomb, (long long)scanFile.size(), scan);
    std::vector<double> bombPeak, bombFloor, ratio, floorRatio;
    for (int round = 0; round < kRounds; ++round) {
        Peak ours, base, oursScan, baseScan;
        BenchTiming::InTurn(
            round,
            [&] {
                ours = runChild(bomb, false);
                oursScan = runChild(scan, false);
            },
            [&] {
                base = runChild(bomb, true);
                baseScan = runChild(scan, true);
            });
        if (ours.shown || base.shown || !oursScan.shown || !baseScan.shown ||
            oursScan.size != QSize(10000, 14000) || oursScan.checksum != baseScan.checksum) {
            std::fprintf(stderr, "the viewer and libtiff disagree on the pages (shown %d %d %d %d, %s / %s)\n",
                         ours.shown, base.shown, oursScan.shown, baseScan.shown,
                         qPrintable(oursScan.checksum), qPrintable(baseScan.checksum));
            return false;
        }
        bombPeak.push_back(ours.peakKb / 1024.0);
        bombFloor.push_back(base.peakKb / 1024.0);
        ratio.push_back(oursScan.ratio());
        floorRatio.push_back(baseScan.ratio());
    }
    using BenchTiming::Median;
    std::printf("%-60s %8.1f MB\n", "viewer refusing the ZSTD page, peak of the fresh process", Median(bombPeak));
    std::printf("%-60s %8.1f MB\n", "libpq + libtiff refusing it by its header, peak", Median(bombFloor));
    std::printf("%-60s %8.2f\n", "viewer showing the 10000 x 14000 scan, peak / decoded size", Median(ratio));
    std::printf("%-60s %8.2f\n", "libpq + libtiff decoding it into one buffer, peak / decoded", Median(floorRatio));
    std::printf("figure bomb_peak_mb %.1f\n", Median(bombPeak));
    std::printf("figure large_page_peak_ratio %.2f\n", Median(ratio));
    return true;
}

bool MeasureThumbStrip() {
    constexpr int pages = 10;
    constexpr uint32_t side = 14500;
    const QByteArray file = largeColourPages(pages, side, side);
    const int id = StoreBenchFile(file, QStringLiteral("10 Seiten 14500 x 14500"));
    std::printf("pages: %d ZSTD pages of %u x %u RGB in %lld bytes (document %d)\n", pages, side,
                side, (long long)file.size(), id);
    TDokument doc;
    doc.AssignToDokId(id);
    const auto opened = BenchTiming::Stamp::Now();
    TFileViewerFrameTIFF viewer(nullptr, &doc, true, nullptr);
    viewer.resize(kViewerSize);
    viewer.show();
    const double openMs = opened.Elapsed().WallMs;
    TPageList* list = viewer.imOverviewPages();
    const auto shown = [list](int i) {
        return list->data(list->index(i), Qt::DecorationRole).isValid();
    };
    // The event loop ticks every millisecond; the longest gap between two ticks is the longest
    // the window stood still. Each tick the strip moves on a little, as a user scrolls it.
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QScrollBar* bar = viewer.imOverview->verticalScrollBar();
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        if (++ticks % 20 == 0)
            bar->setValue(bar->value() + bar->singleStep());
        viewer.imOverview->viewport()->update();
        since.restart();
    });
    tick.start();
    bool filled = false;
    while (!filled && clock.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        filled = list->ThumbnailsPending() == 0 && clock.elapsed() > 100;
        for (int i = 0; i < pages && filled; ++i)
            filled = shown(i);
    }
    tick.stop();
    const double fillMs = double(clock.elapsed());
    // Each thumbnail is its page's: the last page decoded whole here, against its thumbnail.
    bool match = filled;
    for (int i = 0; i < pages && match; i += pages - 1) {
        const QImage thumb = list->data(list->index(i), Qt::DecorationRole).value<QImage>();
        TPageData* data = list->UserData(i);
        match = data && !thumb.isNull() &&
                thumb == Imaging::ScaledDown(TViewerPages::DecodePage(data->CurImage),
                                             list->ThumbnailSize(), list->SmoothThumbnails());
    }
    if (!match) {
        std::fprintf(stderr,
                     "the strip did not fill (%d pending) or a thumbnail is not its page's\n",
                     list->ThumbnailsPending());
        return false;
    }
    std::printf("%-60s %8.1f ms\n", "edit mode, 10 pages of 14500 x 14500: page 1 shown after",
                openMs);
    std::printf("%-60s %8.1f ms\n", "  the thumbnail strip filled after", fillMs);
    std::printf("%-60s %8.1f ms  (target < 100)\n", "  longest the window stood still meanwhile",
                longest);
    std::printf("figure thumb_strip_stall_ms %.1f\n", longest);
    return true;
}

namespace {

// A question of the viewer answered "Nein" and told on stderr: a child has nobody to ask.
class SayNo final : public Vcl::Dialogs {
public:
    Vcl::TModalResult Ask(const Vcl::TQuestion& question) override {
        std::fprintf(stderr, "asked: %s\n", question.text.toLocal8Bit().constData());
        return Vcl::mrNo;
    }
};

} // namespace

int TurnSavePeakChild(int pdId) {
    SayNo no;
    Vcl::Dialogs::SetInstance(&no);
    TDokument doc;
    doc.AssignToDokId(pdId);
    const long before = BenchMemory::StatusKb("VmRSS:");
    BenchMemory::ResetPeak();
    TFileViewerFrameTIFF viewer(nullptr, &doc, true, nullptr);
    viewer.resize(kViewerSize);
    viewer.show();
    QCoreApplication::processEvents();
    const qint64 decoded = viewer.imCurrentPage->Model().Bitmap().sizeInBytes();
    viewer.imOverviewPages()->SetSelectedImage(0);
    viewer.btEditRotateRightClick(nullptr);
    QCoreApplication::processEvents();
    const long turnPeak = BenchMemory::StatusKb("VmHWM:");
    const QSize turned = viewer.imCurrentPage->Model().Bitmap().size();
    BenchMemory::ResetPeak();
    const long afterTurn = BenchMemory::StatusKb("VmRSS:");
    try {
        viewer.btEditSaveClick(nullptr);
    } catch (const EVoskException& e) {
        std::fprintf(stderr, "the save failed: %s\n", e.Message().toLocal8Bit().constData());
    } catch (const EAbort&) {
        std::fprintf(stderr, "the save was broken off\n");
    }
    const long savePeak = BenchMemory::StatusKb("VmHWM:");
    std::printf("%lld %ld %ld %ld %ld %d %d\n", (long long)decoded, before, turnPeak, afterTurn,
                savePeak, turned.width(), turned.height());
    std::fflush(stdout);
    return 0;
}

namespace {

struct TurnSave {
    qint64 decoded = 0;
    double turn = 0, save = 0;
    QSize turned;
};

TurnSave runTurnSave(int pdId) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--turn-peak"), QString::number(pdId)});
    if (!child.waitForFinished(600000))
        child.kill();
    const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).split(u'\n');
    for (auto line = out.crbegin(); line != out.crend(); ++line) {
        const QStringList f = line->split(u' ', Qt::SkipEmptyParts);
        if (f.size() != 7)
            continue;
        TurnSave r;
        r.decoded = f[0].toLongLong();
        const long before = f[1].toLong();
        if (r.decoded <= 0)
            return {};
        r.turn = double(f[2].toLong() - before) * 1024.0 / double(r.decoded);
        r.save = double(f[4].toLong() - before) * 1024.0 / double(r.decoded);
        r.turned = QSize(f[5].toInt(), f[6].toInt());
        return r;
    }
    std::fprintf(stderr, "the turn child for document %d printed nothing (exit %d)\n", pdId,
                 child.exitCode());
    return {};
}

} // namespace

bool MeasureTurnSavePeaks() {
    // Two square pages, which turn in place, and one of A paper's proportions, which is written
    // turned and read again.
    const struct {
        QByteArray bytes;
        QString caption;
        QSize turned;
    } pages[] = {
        {largeColourPages(1, 14500, 14500),
         QStringLiteral("ZSTD 14500 x 14500 RGB"),
         {14500, 14500}},
        {largeTiledAlphaPage(12000),
         QStringLiteral("ZSTD-Kacheln 12000 x 12000 RGBA"),
         {12000, 12000}},
        {largeColourPages(1, 10250, 14500),
         QStringLiteral("ZSTD 10250 x 14500 RGB"),
         {14500, 10250}},
    };
    std::printf("pages: ZSTD 14500 x 14500 RGB in %lld bytes, ZSTD tiles 12000 x 12000 RGBA in "
                "%lld bytes, ZSTD 10250 x 14500 RGB in %lld bytes\n",
                (long long)pages[0].bytes.size(), (long long)pages[1].bytes.size(),
                (long long)pages[2].bytes.size());
    std::vector<double> turns[3], saves[3];
    for (int round = 0; round < 3; ++round)
        for (int p = 0; p < 3; ++p) {
            // Documents of their own: a save makes a new revision of the one it turned.
            const TurnSave r = runTurnSave(StoreBenchFile(pages[p].bytes, pages[p].caption));
            if (r.decoded <= 0 || r.turned != pages[p].turned) {
                std::fprintf(stderr, "the turn child of %s failed\n", qPrintable(pages[p].caption));
                return false;
            }
            turns[p].push_back(r.turn);
            saves[p].push_back(r.save);
        }
    using BenchTiming::Median;
    std::printf("%-60s %8.2f / %.2f / %.2f\n", "turn of page 1, peak / decoded (the three pages)",
                Median(turns[0]), Median(turns[1]), Median(turns[2]));
    std::printf("%-60s %8.2f / %.2f / %.2f\n", "save after the turn, peak / decoded",
                Median(saves[0]), Median(saves[1]), Median(saves[2]));
    std::printf("figure turn_peak_ratio %.2f\n",
                std::max({Median(turns[0]), Median(turns[1]), Median(turns[2])}));
    std::printf("figure save_peak_ratio %.2f\n",
                std::max({Median(saves[0]), Median(saves[1]), Median(saves[2])}));
    return true;
}

// ---- print and export ------------------------------------------------------------------------

namespace {

// The print system of the child: one printer, whose jobs go into a PDF file, as a print queue's
// jobs go from Qt's PDF engine to the print system.
class FilePrinters final : public Corvale::Printers {
public:
    explicit FilePrinters(QString file) : m_file(std::move(file)) { m_old = SetInstance(this); }
    ~FilePrinters() override { SetInstance(m_old); }
    bool PrintDocument(const QTextDocument*, const QString&, QWidget*) override { return false; }
    QStringList PrinterNames() override { return {QStringLiteral("Bench")}; }
    QString DefaultPrinter() override { return QStringLiteral("Bench"); }
    std::unique_ptr<QPrinter> CreatePrinter(const QString&) override {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setOutputFileName(m_file);
        return printer;
    }

private:
    QString m_file;
    Corvale::Printers* m_old;
};

class Forms final : public Korvexcommonvcl::ModalForms {
public:
    explicit Forms(std::function<int(Vcl::TForm*)> run) : m_run(std::move(run)) {
        m_old = SetInstance(this);
    }
    ~Forms() override { SetInstance(m_old); }
    int Run(Vcl::TForm* form) override { return m_run(form); }

private:
    std::function<int(Vcl::TForm*)> m_run;
    ModalForms* m_old;
};

// The save dialog: the file and the file type chosen.
class SaveAs final : public Vcl::FileDialogs {
public:
    SaveAs(QString file, int filter) : m_file(std::move(file)), m_filter(filter) {
        m_old = SetInstance(this);
    }
    ~SaveAs() override { SetInstance(m_old); }
    QString OpenFile(const Vcl::TFileRequest&) override { return {}; }
    QStringList OpenFiles(const Vcl::TFileRequest&) override { return {}; }
    QString ChooseFolder(const Vcl::TFileRequest&) override { return {}; }
    QString SaveFile(const Vcl::TFileRequest& request) override {
        if (request.chosenFilter)
            *request.chosenFilter = m_filter;
        return m_file;
    }

private:
    QString m_file;
    int m_filter;
    FileDialogs* m_old;
};

// An export the viewer offers for one page: the save dialog's file type and the options chosen.
struct ExportKind {
    const char* name;
    int filter; // 1-based, of UFileViewerTIFF::kExportFilter
    const char* compression; // the options form's entry; null: as preset
    bool blackWhite;
    bool reduce;
};
const ExportKind kExports[] = {
    {"pdf", 2, nullptr, false, false},
    {"pdf_lossless", 2, "Verlustfrei", false, false},
    {"pdf_bw", 2, "Schwarz-weiß, verlustfrei", false, false},
    {"pdf_reduced", 2, nullptr, false, true},
    {"pdf_jpeg_bw", 2, nullptr, true, false},
    {"ps", 4, nullptr, false, false},
    {"ps_lossless", 4, "Verlustfrei", false, false},
    {"ps_bw", 4, "Schwarz-weiß, verlustfrei", false, false},
    {"tiff", 6, nullptr, false, false},
    {"png", 7, nullptr, false, false},
};

const ExportKind* exportKind(const QString& name) {
    for (const ExportKind& k : kExports)
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

// The highlight put on the page before it is printed or exported, burnt into TIFF and PNG.
const QRect kHighlight(1000, 1200, 3000, 600);

} // namespace

QStringList PrintExportKinds() {
    QStringList kinds{QStringLiteral("print")};
    for (const ExportKind& k : kExports)
        kinds << QString::fromLatin1(k.name);
    return kinds;
}

int PrintExportPeakChild(int pdId, const QString& kind, const QString& file) {
    SayNo no;
    Vcl::Dialogs::SetInstance(&no);
    const ExportKind* exporting = exportKind(kind);
    if (!exporting && kind != QLatin1String("print"))
        return 2;
    TDokument doc;
    doc.AssignToDokId(pdId);
    const long before = BenchMemory::StatusKb("VmRSS:");
    TFileViewerFrameTIFF viewer(nullptr, &doc, false, nullptr);
    viewer.resize(kViewerSize);
    viewer.show();
    QCoreApplication::processEvents();
    const QImage& page = viewer.imCurrentPage->Model().Bitmap();
    const qint64 decoded = page.sizeInBytes();
    const QSize size = page.size();
    TAnnotLayer layer(viewer.imCurrentPage->Model());
    layer.AddAnnotHighlight(kHighlight, 0x0000FF);
    QCoreApplication::processEvents();
    BenchMemory::ResetPeak();
    try {
        if (!exporting) {
            FilePrinters printers(file);
            // The preview is shown and its pages drawn, then printed from, as a user does.
            Forms forms([](Vcl::TForm* form) {
                auto* preview = qobject_cast<Corvale::TPrintPreviewForm*>(form);
                if (!preview)
                    return int(Vcl::mrCancel);
                preview->show();
                QCoreApplication::processEvents();
                preview->grab();
                preview->PrintClick();
                preview->hide();
                return preview->ModalResult();
            });
            viewer.btFilePrintClick(nullptr);
        } else {
            SaveAs saveAs(file, exporting->filter);
            Forms forms([exporting](Vcl::TForm* form) {
                auto* options = qobject_cast<TImagesExportForm*>(form);
                if (!options)
                    return int(Vcl::mrCancel);
                if (exporting->compression) {
                    options->cbCompression->setCurrentIndex(
                        options->cbCompression->findText(QString::fromUtf8(exporting->compression)));
                    options->cbCompressionChange();
                }
                if (exporting->blackWhite)
                    options->cbBlackWhite->setChecked(true);
                if (exporting->reduce) {
                    if (!options->cbReduceResolution->isEnabled())
                        return int(Vcl::mrCancel);
                    options->cbReduceResolution->setChecked(true);
                }
                return int(Vcl::mrOk);
            });
            viewer.btFileExportClick(nullptr);
        }
    } catch (const EVoskException& e) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(kind), e.Message().toLocal8Bit().constData());
        return 1;
    }
    const long peak = BenchMemory::StatusKb("VmHWM:");
    std::printf("%lld %ld %ld %d %d\n", (long long)decoded, before, peak, size.width(), size.height());
    std::fflush(stdout);
    return 0;
}

namespace {

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// Whether file is what kind writes of a page of size, read by another program than the one that
// wrote it; why not on stderr.
bool checkWritten(const QString& kind, const QString& file, QSize size) {
    const ExportKind* k = exportKind(kind);
    const auto fail = [&](const QString& why) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(kind), qPrintable(why));
        return false;
    };
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        return fail(QStringLiteral("no file written"));
    int code = 0;
    if (!k || k->filter <= 2) {
        const QString info = run(QStringLiteral("pdfinfo"), {file}, &code);
        if (code != 0 || !info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
            return fail(QStringLiteral("pdfinfo: ") + info);
        // The page's picture is embedded at its resolution (reduced: smaller), whole or in
        // bands of its width that cover it.
        const QStringList images =
            run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}, &code)
                .split(u'\n', Qt::SkipEmptyParts);
        bool found = false;
        int bandRows = 0;
        for (const QString& line : images.mid(2)) {
            const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
            if (f.size() < 5 || f[2] != u"image")
                continue;
            const QSize embedded(f[3].toInt(), f[4].toInt());
            if (embedded.width() == size.width() && embedded.height() < size.height())
                bandRows += embedded.height();
            found = found || embedded == size ||
                    (k && k->reduce && embedded.width() < size.width() &&
                     std::abs(embedded.width() * size.height() - embedded.height() * size.width()) <
                         size.width());
        }
        found = found || bandRows >= size.height();
        if (code != 0 || !found)
            return fail(QStringLiteral("pdfimages: ") + images.join(u'\n'));
        return true;
    }
    if (k->filter <= 4) {
        QFile ps(file);
        ps.open(QIODevice::ReadOnly);
        const QByteArray head = ps.read(4096);
        ps.seek(std::max<qint64>(0, ps.size() - 4096));
        const QByteArray tail = ps.read(4096);
        if (!head.startsWith("%!PS") || !(head + tail).contains("%%Pages: 1") || !tail.contains("%%EOF"))
            return fail(QStringLiteral("not a one-page PostScript file"));
        return true;
    }
    if (k->filter == 6) {
        const QString info = run(QStringLiteral("tiffinfo"), {file}, &code);
        if (code != 0 || !info.contains(QStringLiteral("Image Width: %1 Image Length: %2")
                                            .arg(size.width())
                                            .arg(size.height())))
            return fail(QStringLiteral("tiffinfo: ") + info.left(2000));
        return true;
    }
    const QString pil = run(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import sys\nfrom PIL import Image\nImage.MAX_IMAGE_PIXELS = None\n"
                                            "im = Image.open(sys.argv[1])\nprint(im.format, im.size[0], im.size[1])\n"
                                            "im.verify()\n"),
                             file},
                            &code);
    if (code != 0 || pil.trimmed() != QStringLiteral("PNG %1 %2").arg(size.width()).arg(size.height()))
        return fail(QStringLiteral("Pillow: ") + pil);
    return true;
}

struct KindPeak {
    double ratio = 0;
    QSize size;
};

KindPeak runPrintExport(int pdId, const QString& kind, const QString& file) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--print-peak"), QString::number(pdId), kind, file});
    if (!child.waitForFinished(600000))
        child.kill();
    const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).split(u'\n');
    for (auto line = out.crbegin(); line != out.crend(); ++line) {
        const QStringList f = line->split(u' ', Qt::SkipEmptyParts);
        if (f.size() != 5)
            continue;
        const qint64 decoded = f[0].toLongLong();
        if (decoded <= 0)
            return {};
        return {double(f[2].toLong() - f[1].toLong()) * 1024.0 / double(decoded),
                QSize(f[3].toInt(), f[4].toInt())};
    }
    std::fprintf(stderr, "the %s child for document %d printed nothing (exit %d)\n",
                 qPrintable(kind), pdId, child.exitCode());
    return {};
}

} // namespace

bool MeasurePrintExportPeaks(const QStringList& only) {
    const struct {
        QByteArray bytes;
        QString caption;
        QSize size;
    } pages[] = {
        {largeColourPages(1, 14500, 14500), QStringLiteral("ZSTD 14500 x 14500 RGB"), {14500, 14500}},
        {largeTiledAlphaPage(12000), QStringLiteral("ZSTD-Kacheln 12000 x 12000 RGBA"), {12000, 12000}},
    };
    int ids[2];
    for (int p = 0; p < 2; ++p)
        ids[p] = StoreBenchFile(pages[p].bytes, pages[p].caption);
    QTemporaryDir dir;
    const QStringList kinds = only.isEmpty() ? PrintExportKinds() : only;
    double printWorst = 0, exportWorst = 0;
    std::printf("%-60s %8s / %s\n", "print and export of page 1, peak / decoded", "RGB", "RGBA tiles");
    for (const QString& kind : kinds) {
        std::vector<double> ratios[2];
        for (int round = 0; round < 3; ++round)
            for (int p = 0; p < 2; ++p) {
                const ExportKind* k = exportKind(kind);
                const QString ext = !k ? QStringLiteral("pdf") : UFileViewerTIFF::ExportDefaultExt(k->filter);
                const QString file = dir.filePath(QStringLiteral("out.") + ext);
                QFile::remove(file);
                const KindPeak r = runPrintExport(ids[p], kind, file);
                if (r.ratio <= 0 || r.size != pages[p].size ||
                    !checkWritten(kind, file, pages[p].size)) {
                    std::fprintf(stderr, "the %s child of %s failed\n", qPrintable(kind),
                                 qPrintable(pages[p].caption));
                    return false;
                }
                QFile::remove(file);
                ratios[p].push_back(r.ratio);
            }
        using BenchTiming::Median;
        const double worst = std::max(Median(ratios[0]), Median(ratios[1]));
        std::printf("%-60s %8.2f / %.2f\n", qPrintable(QStringLiteral("  ") + kind),
                    Median(ratios[0]), Median(ratios[1]));
        if (kind != QLatin1String("print"))
            std::printf("figure export_%s_peak_ratio %.2f\n", qPrintable(kind), worst);
        (kind == QLatin1String("print") ? printWorst : exportWorst) =
            std::max(kind == QLatin1String("print") ? printWorst : exportWorst, worst);
    }
    if (kinds.contains(QStringLiteral("print")))
        std::printf("figure print_peak_ratio %.2f\n", printWorst);
    if (kinds.size() > 1 || !kinds.contains(QStringLiteral("print")))
        std::printf("figure export_peak_ratio %.2f\n", exportWorst);
    return true;
}
