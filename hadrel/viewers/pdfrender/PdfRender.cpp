#include "PdfRender.h"

#include <QPainter>
#include <QPdfDocument>
#include <QTransform>

#include <algorithm>
#include <cstring>

namespace PdfTiles {

QRect TileRect(const TPdfTileKey& key) {
    const QRect tile(key.index.x() * TileSize, key.index.y() * TileSize, TileSize, TileSize);
    return tile.intersected(QRect(QPoint(), key.scaled));
}

QList<TPdfTileKey> TilesIn(int page, int rotation, QSize scaled, QRect area) {
    const QRect inPage = area.intersected(QRect(QPoint(), scaled));
    QList<TPdfTileKey> tiles;
    if (inPage.isEmpty())
        return tiles;
    for (int row = inPage.top() / TileSize; row <= inPage.bottom() / TileSize; ++row)
        for (int column = inPage.left() / TileSize; column <= inPage.right() / TileSize; ++column)
            tiles.append({page, rotation, scaled, QPoint(column, row)});
    return tiles;
}

QImage Render(QPdfDocument& document, const TPdfTileKey& key) {
    const QRect turned = TileRect(key);
    if (turned.isEmpty())
        return {};
    // Qt PDF turns no clipped rendering: the tile is cut from the page as it lies and turned here.
    const QSize page = key.rotation % 180 ? key.scaled.transposed() : key.scaled;
    QRect tile;
    switch (key.rotation) {
    case 90:
        tile = QRect(turned.y(), page.height() - turned.x() - turned.width(), turned.height(),
                     turned.width());
        break;
    case 180:
        tile = QRect(page.width() - turned.x() - turned.width(),
                     page.height() - turned.y() - turned.height(), turned.width(), turned.height());
        break;
    case 270:
        tile = QRect(page.width() - turned.y() - turned.height(), turned.x(), turned.height(),
                     turned.width());
        break;
    default:
        tile = turned;
        break;
    }
    QPdfDocumentRenderOptions options;
    options.setScaledSize(page);
    // Qt PDF scales the page by the clip's right() - left(), one pixel short of its width: a clip
    // one pixel wider and higher than the image gives the scale asked for.
    options.setScaledClipRect(QRect(tile.topLeft(), tile.size() + QSize(1, 1)));
    const QImage drawn = document.render(key.page, tile.size(), options);
    if (drawn.isNull())
        return {};
    QImage onWhite(tile.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        QPainter p(&onWhite);
        p.drawImage(0, 0, drawn);
    }
    if (key.rotation != 0)
        onWhite = onWhite.transformed(QTransform().rotate(key.rotation));
    return onWhite;
}

QImage Thumbnail(QPdfDocument* document, int page, QSize size) {
    QImage thumb(size, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    QPainter p(&thumb);
    if (document)
        p.drawImage(0, 0, document->render(page, size));
    p.setPen(Qt::gray);
    p.drawRect(thumb.rect().adjusted(0, 0, -1, -1));
    return thumb;
}

} // namespace PdfTiles

TPdfPageSizes::TPdfPageSizes(QPdfDocument* document)
    : m_document(document), m_sizes(document ? std::max(0, document->pageCount()) : 0) {}

QSizeF TPdfPageSizes::operator[](int page) const {
    constexpr double kMaxPagePoints = 1e6;
    if (page < 0 || page >= m_sizes.size())
        return {};
    QSizeF& size = m_sizes[page];
    if (!size.isValid()) {
        size = m_document ? m_document->pagePointSize(page) : QSizeF();
        if (size.width() > kMaxPagePoints || size.height() > kMaxPagePoints)
            size.scale(kMaxPagePoints, kMaxPagePoints, Qt::KeepAspectRatio);
        // A page the library cannot measure is not asked again.
        if (!size.isValid())
            size = QSizeF(0, 0);
    }
    return size;
}

namespace PdfRenderFrames {

void PutU32(char* at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xff);
}

void PutU64(char* at, quint64 v) {
    for (int i = 0; i < 8; ++i)
        at[i] = char((v >> (8 * i)) & 0xff);
}

quint32 U32(const char* at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(at[i]);
    return v;
}

quint64 U64(const char* at) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(at[i]);
    return v;
}

namespace {

QByteArray header(char kind, quint64 id, int extra) {
    QByteArray frame(RequestHeader + extra, '\0');
    frame[0] = kind;
    PutU64(frame.data() + 8, id);
    return frame;
}

void putInts(QByteArray& frame, std::initializer_list<int> values) {
    int at = RequestHeader;
    for (int v : values) {
        PutU32(frame.data() + at, quint32(v));
        at += 4;
    }
}

} // namespace

QByteArray DocumentRequest(quint64 id, quint64 length) {
    QByteArray frame = header('D', id, 8);
    PutU64(frame.data() + RequestHeader, length);
    return frame;
}

QByteArray TileRequest(quint64 id, const TPdfTileKey& key) {
    QByteArray frame = header('T', id, 24);
    putInts(frame, {key.page, key.rotation, key.scaled.width(), key.scaled.height(), key.index.x(),
                    key.index.y()});
    return frame;
}

QByteArray ThumbnailRequest(quint64 id, int page, QSize size) {
    QByteArray frame = header('N', id, 12);
    putInts(frame, {page, size.width(), size.height()});
    return frame;
}

QSize TileImageSize(const TPdfTileKey& key) {
    return PdfTiles::TileRect(key).size();
}

bool Renderable(const TPdfTileKey& key) {
    // The view takes a page at most 10^6 points wide (TPdfPageSizes), 10.7 million pixels at
    // 800 %; far beyond that the tile arithmetic would leave an int.
    constexpr int maxScaled = 1 << 28;
    return key.page >= 0 && key.rotation % 90 == 0 && key.rotation >= 0 && key.rotation < 360 &&
           key.scaled.width() > 0 && key.scaled.height() > 0 && key.scaled.width() <= maxScaled &&
           key.scaled.height() <= maxScaled && key.index.x() >= 0 && key.index.y() >= 0 &&
           key.index.x() <= key.scaled.width() / PdfTiles::TileSize &&
           key.index.y() <= key.scaled.height() / PdfTiles::TileSize &&
           !PdfTiles::TileRect(key).isEmpty();
}

bool Renderable(int page, QSize size) {
    return page >= 0 && size.width() > 0 && size.height() > 0 &&
           size.width() <= PdfTiles::MaxThumbnail && size.height() <= PdfTiles::MaxThumbnail;
}

} // namespace PdfRenderFrames
