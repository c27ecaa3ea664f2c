#pragma once
// What the PDF view and its render helper (korvex-pdfrender) share: a tile's key and geometry,
// how a tile and a thumbnail are rendered, and the frames they exchange.
//
// The program writes requests to the helper's standard input, one after the other; the helper
// answers each render request with one picture, in order. Every number is little-endian.
//   request:  kind (1 byte: 'D' document, 'T' tile, 'N' thumbnail), 7 bytes 0, id (8 bytes),
//             then for 'D' the length (8 bytes) and the PDF file's bytes; for 'T' page, rotation,
//             scaled width and height, column and row (4 bytes each); for 'N' page, width and
//             height (4 bytes each).
//   answer:   the request's id (8 bytes), width and height (4 bytes each; 0 and 0: nothing could
//             be rendered) on the helper's standard output; the picture's width x height pixels
//             of 4 bytes (0xffRRGGBB) row by row follow there, or lie at the start of the shared
//             memory when the helper uses it.
// 'D' is answered once the document is read, with its page count as width (0: none could be
// read) and as height 1 when the pictures lie in the shared memory, else 0, without pixels; the
// requests after it render from that document. So the program tells a helper that breaks on
// the document from one that breaks on a page.
//
// The shared memory is the file open as descriptor SharedPictureFd in the helper, of
// SharedPictureBytes; only one render is asked for at a time, so one picture lies there at once.

#include <QByteArray>
#include <QHashFunctions>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>

class QPdfDocument;

// One tile: of a page turned clockwise by rotation degrees and rendered at scaled (the turned
// page's size in device pixels), the tile at column and row index.
struct TPdfTileKey {
    int page = 0;
    int rotation = 0;
    QSize scaled;
    QPoint index;

    friend bool operator==(const TPdfTileKey& a, const TPdfTileKey& b) {
        return a.page == b.page && a.rotation == b.rotation && a.scaled == b.scaled &&
               a.index == b.index;
    }
};

inline size_t qHash(const TPdfTileKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.page, k.rotation, k.scaled.width(), k.scaled.height(), k.index.x(),
                      k.index.y());
}

namespace PdfTiles {

// Tiles are this many device pixels square: large enough that the page's content, read again
// for every tile, is read a few times per screen, small enough that a screen holds few.
inline constexpr int TileSize = 1024;
// The largest thumbnail the helper renders, each way.
inline constexpr int MaxThumbnail = 2048;

// The tile's rectangle in the turned page at its scale, cut at the page's edge.
QRect TileRect(const TPdfTileKey& key);
// The tiles of the turned page at scaled that meet area (device pixels of the turned page).
QList<TPdfTileKey> TilesIn(int page, int rotation, QSize scaled, QRect area);
// The tile rendered from document on white; null when the page cannot be rendered.
QImage Render(QPdfDocument& document, const TPdfTileKey& key);
// A thumbnail of page at size on white, framed in grey; white and framed without a document.
QImage Thumbnail(QPdfDocument* document, int page, QSize size);

} // namespace PdfTiles

// The pages' sizes in points, each read when first asked for: reading them all would cost a
// document of many pages more than loading it. A page larger than a plotter's roll is taken at
// 10^6 points, its shape kept, so that the view's pixels at the largest zoom stay within an int.
class TPdfPageSizes final {
public:
    TPdfPageSizes() = default;
    // The document must outlive the sizes' use.
    explicit TPdfPageSizes(QPdfDocument* document);
    int Count() const { return int(m_sizes.size()); }
    // Empty for a page the document does not have.
    QSizeF operator[](int page) const;

private:
    QPdfDocument* m_document = nullptr;
    mutable QList<QSizeF> m_sizes; // invalid where not read yet
};

namespace PdfRenderFrames {

inline constexpr int RequestHeader = 16; // kind, padding, id
inline constexpr int AnswerHeader = 16;  // id, width, height
// The largest picture: a thumbnail of MaxThumbnail pixels each way (a tile is smaller).
inline constexpr qsizetype SharedPictureBytes =
    qsizetype(PdfTiles::MaxThumbnail) * PdfTiles::MaxThumbnail * 4;
inline constexpr int SharedPictureFd = 3;
// The helper refuses a larger document (the store holds none larger).
inline constexpr quint64 MaxDocument = quint64(4) << 30;

// The document request's frame up to its bytes, which follow it.
QByteArray DocumentRequest(quint64 id, quint64 length);
QByteArray TileRequest(quint64 id, const TPdfTileKey& key);
QByteArray ThumbnailRequest(quint64 id, int page, QSize size);

// The size a tile's or thumbnail's picture has when it is rendered.
QSize TileImageSize(const TPdfTileKey& key);
// Whether the helper renders such a request at all (else it answers 0 x 0 at once).
bool Renderable(const TPdfTileKey& key);
bool Renderable(int page, QSize size);

void PutU32(char* at, quint32 v);
void PutU64(char* at, quint64 v);
quint32 U32(const char* at);
quint64 U64(const char* at);

} // namespace PdfRenderFrames
