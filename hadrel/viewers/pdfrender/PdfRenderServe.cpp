#include "PdfRenderServe.h"

#include "PdfRender.h"

#include <QBuffer>
#include <QPdfDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The shared memory the program gave, where the pictures go; null without it.
uchar* sharedPictures() {
    static uchar* const shared = []() -> uchar* {
        struct stat info {};
        if (fstat(PdfRenderFrames::SharedPictureFd, &info) != 0 ||
            info.st_size < PdfRenderFrames::SharedPictureBytes)
            return nullptr;
        void* at = mmap(nullptr, size_t(PdfRenderFrames::SharedPictureBytes),
                        PROT_READ | PROT_WRITE, MAP_SHARED, PdfRenderFrames::SharedPictureFd, 0);
        return at == MAP_FAILED ? nullptr : static_cast<uchar*>(at);
    }();
    return shared;
}

bool answer(quint64 id, const QImage& rendered, QSize expected) {
    // Only a picture of the size asked for goes back; anything else as nothing rendered.
    const QImage image =
        rendered.size() == expected ? rendered.convertToFormat(QImage::Format_RGB32) : QImage();
    if (uchar* shared = sharedPictures()) {
        if (image.sizeInBytes() > PdfRenderFrames::SharedPictureBytes)
            return answerHead(id, 0, 0);
        // Rows of 4-byte pixels lie one after the other.
        std::memcpy(shared, image.constBits(), size_t(image.sizeInBytes()));
        return answerHead(id, quint32(image.width()), quint32(image.height()));
    }
    if (!answerHead(id, quint32(image.width()), quint32(image.height())))
        return false;
    // The picture goes in as few writes as the pipe takes, so that the program wakes for few
    // parts of it.
    return writeExact(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

int readInt(const char* at) {
    return int(PdfRenderFrames::U32(at));
}

// A page of a line of text in a standard font and a few strokes, written by hand.
QByteArray warmUpPage() {
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length 87 >>\nstream\nBT /F1 24 Tf 60 700 Td (Lieferschein 1/1) Tj ET\n"
        "60 650 m 535 650 l 60 600 m 535 100 l S\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype at : offsets)
        out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool requestWaiting() {
    pollfd input{0, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0;
}

// A helper started ahead of its first document renders a page of its own a few times at the size
// of a tile meanwhile: the library's first-use costs, and the memory a tile takes, are paid then
// rather than by the first page a user waits for. One with a request waiting starts on it.
void warmUp() {
    QByteArray bytes = warmUpPage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // The page a tile wide, as the view shows an A4 page at about its width.
    const TPdfTileKey tile{0, 0, QSize(PdfTiles::TileSize, PdfTiles::TileSize * 842 / 595), {}};
    for (int round = 0; round < 3 && !requestWaiting(); ++round)
        PdfTiles::Render(document, tile);
}

} // namespace

int Serve(const std::function<void(int page)>& beforeRender) {
    if (!requestWaiting())
        warmUp();
    // The document comes through the pipe in few turns of the program's event loop, not in many of
    // the default 64 kB; so does a picture when there is no shared memory.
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
            if (!answerHead(id, document ? quint32(std::max(0, document->pageCount())) : 0,
                            sharedPictures() ? 1 : 0))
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
