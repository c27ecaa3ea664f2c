#include "UFileViewerPDF.Tiles.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QTransform>

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

} // namespace PdfTiles

QList<QSizeF> PdfPageSizes(QPdfDocument& document) {
    // A page larger than a plotter's roll is taken at this size, its shape kept: the view's
    // pixels at the largest zoom stay within an int.
    constexpr double kMaxPagePoints = 1e6;
    QList<QSizeF> sizes;
    const int count = std::max(0, document.pageCount());
    sizes.reserve(count);
    for (int page = 0; page < count; ++page) {
        QSizeF size = document.pagePointSize(page);
        if (size.width() > kMaxPagePoints || size.height() > kMaxPagePoints)
            size.scale(kMaxPagePoints, kMaxPagePoints, Qt::KeepAspectRatio);
        sizes << size;
    }
    return sizes;
}

struct TPdfTileRenderer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TPdfTileKey> queue;
    std::deque<std::pair<int, QSize>> thumbnails;
    std::optional<TPdfTileKey> rendering;
    std::optional<QByteArray> newDocument; // set and not yet loaded by the thread
    std::vector<QObject*> doomed;
    // Rendered and not yet taken by the renderer on its thread.
    struct Done {
        quint64 generation;
        std::optional<TPdfTileKey> key; // else a thumbnail of page
        int page;
        QImage image;
    };
    std::deque<Done> done;
    quint64 generation = 0;
    bool stop = false;
    bool finished = false;
    // Where results go; null once the renderer is gone.
    TPdfTileRenderer* owner = nullptr;
};

namespace {

// Threads of renderers destroyed while they rendered: joined once they are done, and all of
// them when the application ends, so that none outlives the library.
struct Lingering {
    std::mutex mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<TPdfTileRenderer::Shared>>> threads;

    static Lingering& Get() {
        static Lingering* lingering = [] {
            auto* l = new Lingering;
            qAddPostRoutine([] { Get().JoinAll(); });
            return l;
        }();
        return *lingering;
    }
    void Add(std::thread thread, std::shared_ptr<TPdfTileRenderer::Shared> shared) {
        std::vector<std::thread> done;
        {
            const std::lock_guard lock(mutex);
            for (auto it = threads.begin(); it != threads.end();) {
                bool finished;
                {
                    const std::lock_guard state(it->second->mutex);
                    finished = it->second->finished;
                }
                if (finished) {
                    done.push_back(std::move(it->first));
                    it = threads.erase(it);
                } else {
                    ++it;
                }
            }
            threads.emplace_back(std::move(thread), std::move(shared));
        }
        for (std::thread& t : done)
            t.join();
    }
    void JoinAll() {
        std::vector<std::pair<std::thread, std::shared_ptr<TPdfTileRenderer::Shared>>> all;
        {
            const std::lock_guard lock(mutex);
            all.swap(threads);
        }
        for (auto& [thread, shared] : all)
            thread.join();
    }
};

QImage renderThumbnail(QPdfDocument* document, int page, QSize size) {
    QImage thumb(size, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    QPainter p(&thumb);
    if (document)
        p.drawImage(0, 0, document->render(page, size));
    p.setPen(Qt::gray);
    p.drawRect(thumb.rect().adjusted(0, 0, -1, -1));
    return thumb;
}

void run(const std::shared_ptr<TPdfTileRenderer::Shared>& s) {
    // The thread's own document and its bytes: no document object is ever used by two threads.
    QByteArray bytes;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QPdfDocument> document;
    quint64 loaded = 0;
    for (;;) {
        std::optional<TPdfTileKey> key;
        std::pair<int, QSize> thumbnail;
        {
            std::unique_lock lock(s->mutex);
            s->rendering.reset();
            s->wake.wait(lock, [&s] {
                return s->stop || s->newDocument || !s->queue.empty() || !s->thumbnails.empty() ||
                       !s->doomed.empty();
            });
            if (!s->doomed.empty()) {
                std::vector<QObject*> doomed;
                doomed.swap(s->doomed);
                lock.unlock();
                qDeleteAll(doomed);
                continue;
            }
            if (s->stop)
                break;
            if (s->newDocument) {
                bytes = std::move(*s->newDocument);
                s->newDocument.reset();
                loaded = s->generation;
                lock.unlock();
                document.reset();
                buffer.reset();
                if (!bytes.isEmpty()) {
                    buffer = std::make_unique<QBuffer>(&bytes);
                    buffer->open(QIODevice::ReadOnly);
                    document = std::make_unique<QPdfDocument>();
                    document->load(buffer.get());
                    if (document->status() != QPdfDocument::Status::Ready)
                        document.reset();
                }
                continue;
            }
            if (!s->queue.empty()) {
                key = s->queue.front();
                s->queue.pop_front();
                s->rendering = key;
            } else {
                thumbnail = s->thumbnails.front();
                s->thumbnails.pop_front();
            }
        }
        const QImage image =
            !document ? QImage()
            : key     ? PdfTiles::Render(*document, *key)
                      : renderThumbnail(document.get(), thumbnail.first, thumbnail.second);
        const std::lock_guard lock(s->mutex);
        // A renderer gone meanwhile wants nothing more; one deleted before the call arrives
        // takes the call with it.
        if (s->owner) {
            s->done.push_back({loaded, key, thumbnail.first, image});
            QMetaObject::invokeMethod(s->owner, "takeRendered", Qt::QueuedConnection);
        }
    }
    document.reset();
    buffer.reset();
    std::vector<QObject*> doomed;
    {
        const std::lock_guard lock(s->mutex);
        doomed.swap(s->doomed);
    }
    qDeleteAll(doomed);
    const std::lock_guard lock(s->mutex);
    s->finished = true;
}

} // namespace

TPdfTileRenderer::TPdfTileRenderer(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
    qRegisterMetaType<TPdfTileKey>();
    m_shared->owner = this;
    m_thread = std::thread([shared = m_shared] { run(shared); });
}

TPdfTileRenderer::~TPdfTileRenderer() {
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->owner = nullptr;
        m_shared->queue.clear();
        m_shared->thumbnails.clear();
    }
    m_shared->wake.notify_all();
    // A render under way is not waited for here.
    Lingering::Get().Add(std::move(m_thread), m_shared);
}

void TPdfTileRenderer::takeRendered() {
    std::deque<Shared::Done> done;
    {
        const std::lock_guard lock(m_shared->mutex);
        done.swap(m_shared->done);
    }
    for (const Shared::Done& d : done) {
        if (d.key)
            emit tileReady(d.generation, *d.key, d.image);
        else
            emit thumbnailReady(d.generation, d.page, d.image);
    }
}

void TPdfTileRenderer::SetDocument(const QByteArray& bytes) {
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->queue.clear();
        m_shared->thumbnails.clear();
        m_shared->rendering.reset(); // what it renders is of the document before
        m_shared->newDocument = bytes;
        ++m_shared->generation;
    }
    m_shared->wake.notify_all();
}

quint64 TPdfTileRenderer::Generation() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->generation;
}

void TPdfTileRenderer::Want(const QList<TPdfTileKey>& tiles) {
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->queue.clear();
        for (const TPdfTileKey& key : tiles)
            if (!m_shared->rendering || !(*m_shared->rendering == key))
                m_shared->queue.push_back(key);
    }
    m_shared->wake.notify_all();
}

int TPdfTileRenderer::Pending() const {
    const std::lock_guard lock(m_shared->mutex);
    return int(m_shared->queue.size()) + (m_shared->rendering ? 1 : 0);
}

void TPdfTileRenderer::WantThumbnail(int page, QSize size) {
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->thumbnails.emplace_back(page, size);
    }
    m_shared->wake.notify_all();
}

void TPdfTileRenderer::DeleteLater(const QList<QObject*>& objects) {
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->doomed.insert(m_shared->doomed.end(), objects.cbegin(), objects.cend());
    }
    m_shared->wake.notify_all();
}
