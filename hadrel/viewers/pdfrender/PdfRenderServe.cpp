#include "PdfRenderServe.h"

#include "PdfRender.h"

#include <QBuffer>
#include <QPdfDocument>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace PdfRenderHelper {

namespace {

bool readExact(char* to, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::read(0, to, size_t(std::min<qint64>(size, 1 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        size -= n;
    }
    return true;
}

bool writeExact(const char* from, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(1, from, size_t(std::min<qint64>(size, 1 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += n;
        size -= n;
    }
    return true;
}

bool answerHead(quint64 id, quint32 width, quint32 height) {
    char head[PdfRenderFrames::AnswerHeader];
    PdfRenderFrames::PutU64(head, id);
    PdfRenderFrames::PutU32(head + 8, width);
    PdfRenderFrames::PutU32(head + 12, height);
    return writeExact(head, sizeof head);
}

bool answer(quint64 id, const QImage& rendered, QSize expected) {
    // Only a picture of the size asked for goes back; anything else as nothing rendered.
    const QImage image =
        rendered.size() == expected ? rendered.convertToFormat(QImage::Format_RGB32) : QImage();
    if (!answerHead(id, quint32(image.width()), quint32(image.height())))
        return false;
    for (int y = 0; y < image.height(); ++y)
        if (!writeExact(reinterpret_cast<const char*>(image.constScanLine(y)),
                        qint64(image.width()) * 4))
            return false;
    return true;
}

int readInt(const char* at) {
    return int(PdfRenderFrames::U32(at));
}

} // namespace

int Serve(const std::function<void(int page)>& beforeRender) {
    // A tile of 4 MB goes through the pipe in few turns of the program's event loop, not in 64 of
    // the default 64 kB; the document comes in the same way.
    fcntl(0, F_SETPIPE_SZ, 1 << 20);
    fcntl(1, F_SETPIPE_SZ, 1 << 20);
    QByteArray bytes;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QPdfDocument> document;
    for (;;) {
        char head[PdfRenderFrames::RequestHeader];
        if (!readExact(head, sizeof head))
            return 0;
        const quint64 id = PdfRenderFrames::U64(head + 8);
        switch (head[0]) {
        case 'D': {
            char size[8];
            if (!readExact(size, 8))
                return 0;
            const quint64 length = PdfRenderFrames::U64(size);
            if (length > PdfRenderFrames::MaxDocument)
                return 2;
            document.reset();
            buffer.reset();
            bytes = QByteArray();
            bytes.resize(qsizetype(length));
            if (!readExact(bytes.data(), qint64(length)))
                return 0;
            if (!bytes.isEmpty()) {
                buffer = std::make_unique<QBuffer>(&bytes);
                buffer->open(QIODevice::ReadOnly);
                document = std::make_unique<QPdfDocument>();
                document->load(buffer.get());
                if (document->status() != QPdfDocument::Status::Ready)
                    document.reset();
            }
            if (!answerHead(id, document ? quint32(std::max(0, document->pageCount())) : 0, 0))
                return 0;
            break;
        }
        case 'T': {
            char body[24];
            if (!readExact(body, sizeof body))
                return 0;
            const TPdfTileKey key{readInt(body), readInt(body + 4),
                                  QSize(readInt(body + 8), readInt(body + 12)),
                                  QPoint(readInt(body + 16), readInt(body + 20))};
            const bool renderable =
                document && PdfRenderFrames::Renderable(key) && key.page < document->pageCount();
            if (renderable && beforeRender)
                beforeRender(key.page);
            const QImage tile = renderable ? PdfTiles::Render(*document, key) : QImage();
            if (!answer(id, tile, renderable ? PdfRenderFrames::TileImageSize(key) : QSize()))
                return 0;
            break;
        }
        case 'N': {
            char body[12];
            if (!readExact(body, sizeof body))
                return 0;
            const int page = readInt(body);
            const QSize size(readInt(body + 4), readInt(body + 8));
            if (!PdfRenderFrames::Renderable(page, size)) {
                if (!answer(id, QImage(), QSize()))
                    return 0;
                break;
            }
            QPdfDocument* pdf = document && page < document->pageCount() ? document.get() : nullptr;
            if (pdf && beforeRender)
                beforeRender(page);
            if (!answer(id, PdfTiles::Thumbnail(pdf, page, size), size))
                return 0;
            break;
        }
        default:
            return 2;
        }
    }
}

} // namespace PdfRenderHelper
