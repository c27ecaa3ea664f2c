#include "UFileViewerPDF.Tiles.h"

#include <HelperProgram.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

TPdfTileRenderer::TPdfTileRenderer(QObject* parent)
    : QObject(parent), m_abandonTimer(new QTimer(this)) {
    qRegisterMetaType<TPdfTileKey>();
    m_abandonTimer->setSingleShot(true);
    connect(m_abandonTimer, &QTimer::timeout, this, &TPdfTileRenderer::reconsider);
}

TPdfTileRenderer::~TPdfTileRenderer() {
    endHelper(true);
    // Those ended before are gone by now or within moments.
    for (QProcess* helper : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        helper->waitForFinished(2000);
        delete helper;
    }
}

QString TPdfTileRenderer::HelperProgram() {
    return Rtl::HelperProgram("KORVEX_PDF_RENDERER", QStringLiteral("korvex-pdfrender"));
}

qint64 TPdfTileRenderer::HelperPid() const {
    return m_helper && m_helper->state() != QProcess::NotRunning ? m_helper->processId() : 0;
}

void TPdfTileRenderer::SetDocument(const QByteArray& bytes) {
    m_bytes = bytes;
    ++m_generation;
    m_ends = 0;
    m_queue.clear();
    m_thumbnails.clear();
    m_renderingWanted = false;
    reconsider();
}

void TPdfTileRenderer::Want(const QList<TPdfTileKey>& tiles) {
    m_queue.clear();
    m_renderingWanted = false;
    if (!m_bytes.isEmpty())
        for (const TPdfTileKey& key : tiles) {
            if (m_rendering && m_rendering->key && *m_rendering->key == key &&
                m_rendering->generation == m_generation)
                m_renderingWanted = true;
            else
                m_queue.push_back(key);
        }
    reconsider();
}

int TPdfTileRenderer::Pending() const {
    return int(m_queue.size()) + (m_rendering && m_rendering->key && m_renderingWanted ? 1 : 0);
}

void TPdfTileRenderer::WantThumbnail(int page, QSize size) {
    if (m_bytes.isEmpty())
        return;
    m_thumbnails.emplace_back(page, size);
    reconsider();
}

void TPdfTileRenderer::reconsider() {
    m_abandonTimer->stop();
    if (m_rendering) {
        // A thumbnail gives way to the page's tiles.
        const bool wanted = m_rendering->generation == m_generation && !m_bytes.isEmpty() &&
                            (m_rendering->key ? m_renderingWanted : m_queue.empty());
        if (wanted)
            return;
        const qint64 left = AbandonAfterMs - m_renderingSince.elapsed();
        if (left > 0) {
            m_abandonTimer->start(int(left));
            return;
        }
        abandon();
    }
    pump();
}

void TPdfTileRenderer::abandon() {
    ++m_abandoned;
    // The overview still waits for its thumbnail.
    if (!m_rendering->key && m_rendering->generation == m_generation && !m_bytes.isEmpty())
        m_thumbnails.emplace_front(m_rendering->page, m_rendering->size);
    m_rendering.reset();
    endHelper(false);
}

void TPdfTileRenderer::pump() {
    if (m_rendering)
        return;
    if (m_failedGeneration == m_generation && !m_bytes.isEmpty()) {
        // Nothing more of this document: the overview gets empty frames, the view nothing.
        while (!m_thumbnails.empty()) {
            const auto [page, size] = m_thumbnails.front();
            m_thumbnails.pop_front();
            QMetaObject::invokeMethod(
                this,
                [this, page = page, size = size, generation = m_generation] {
                    if (generation == m_generation)
                        emit thumbnailReady(generation, page, PdfTiles::Thumbnail(nullptr, page, size));
                },
                Qt::QueuedConnection);
        }
        m_queue.clear();
        return;
    }
    if (m_bytes.isEmpty()) {
        // The document the helper holds is let go; the helper waits for the next one.
        if (m_helper && m_helperGeneration != m_generation) {
            m_helper->write(PdfRenderFrames::DocumentRequest(++m_ids, 0));
            m_helperGeneration = m_generation;
        }
        return;
    }
    // Started and given the document at once, so that both are done when the first tile is
    // asked for. One that cannot be started has failed the document (and pumped) by now.
    if (!m_helper && !startHelper())
        return;
    if (m_helperGeneration != m_generation) {
        m_helper->write(PdfRenderFrames::DocumentRequest(++m_ids, quint64(m_bytes.size())));
        m_helper->write(m_bytes);
        m_helperGeneration = m_generation;
    }
    Work work;
    work.generation = m_generation;
    if (!m_queue.empty()) {
        work.key = m_queue.front();
        m_queue.pop_front();
        m_renderingWanted = true;
    } else if (!m_thumbnails.empty()) {
        std::tie(work.page, work.size) = m_thumbnails.front();
        m_thumbnails.pop_front();
    } else {
        return;
    }
    work.id = ++m_ids;
    m_helper->write(work.key ? PdfRenderFrames::TileRequest(work.id, *work.key)
                             : PdfRenderFrames::ThumbnailRequest(work.id, work.page, work.size));
    m_rendering = work;
    m_renderingSince.start();
}

bool TPdfTileRenderer::startHelper() {
    auto* helper = new QProcess(this);
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(helper, &QProcess::readyReadStandardOutput, this, [this, helper] {
        if (helper == m_helper)
            readAnswers();
    });
    connect(helper, &QProcess::finished, this, [this, helper] {
        if (helper == m_helper)
            lostHelper({});
    });
    connect(helper, &QProcess::errorOccurred, this, [this, helper](QProcess::ProcessError error) {
        if (helper == m_helper && error == QProcess::FailedToStart)
            lostHelper(QStringLiteral("Die PDF-Seiten können nicht gezeichnet werden: %1 lässt "
                                      "sich nicht starten.")
                           .arg(HelperProgram()));
    });
    // Never outlives the program, even one that ends without closing the helper's input.
    helper->setChildProcessModifier([program = getpid()] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != program)
            _exit(1);
    });
    m_helper = helper;
    m_helperGeneration = 0;
    helper->start(HelperProgram(), {});
    // A program that is not there may be said at once.
    return m_helper == helper;
}

void TPdfTileRenderer::endHelper(bool wait) {
    m_abandonTimer->stop();
    m_picture = QImage();
    m_pictureRead = 0;
    QProcess* helper = m_helper;
    m_helper = nullptr;
    m_helperGeneration = 0;
    if (!helper)
        return;
    helper->disconnect(this);
    const bool running = helper->state() != QProcess::NotRunning;
    if (running)
        helper->kill();
    if (wait) {
        // Killed, it is gone within moments, whatever it was doing.
        helper->waitForFinished(2000);
        delete helper;
    } else if (running) {
        connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
    } else {
        helper->deleteLater();
    }
}

void TPdfTileRenderer::lostHelper(const QString& failure) {
    endHelper(false);
    const std::optional<Work> work = std::move(m_rendering);
    m_rendering.reset();
    const bool current = work && work->generation == m_generation && !m_bytes.isEmpty();
    if (!failure.isEmpty())
        fail(failure);
    // A document that ends the helper twice is rendered no more; the tile it was at is not
    // asked for again, a thumbnail is (and comes empty once the document has failed).
    else if (current && ++m_ends >= 2)
        fail(QStringLiteral("Die PDF-Seiten können nicht gezeichnet werden: %1 ist beim Zeichnen "
                            "abgebrochen.")
                 .arg(HelperProgram()));
    if (current && !work->key)
        m_thumbnails.emplace_front(work->page, work->size);
    pump();
}

void TPdfTileRenderer::readAnswers() {
    using namespace PdfRenderFrames;
    while (m_helper && m_rendering) {
        if (m_picture.isNull()) {
            char head[AnswerHeader];
            if (m_helper->bytesAvailable() < AnswerHeader || m_helper->read(head, AnswerHeader) != AnswerHeader)
                return;
            const quint64 id = U64(head);
            const QSize size(int(U32(head + 8)), int(U32(head + 12)));
            const QSize expected =
                m_rendering->key ? TileImageSize(*m_rendering->key) : m_rendering->size;
            // What the helper says is checked before anything is made of it.
            if (id != m_rendering->id || (size != expected && !size.isNull())) {
                qWarning("korvex-pdfrender: unexpected answer (%llu, %dx%d)",
                         static_cast<unsigned long long>(id), size.width(), size.height());
                return lostHelper({});
            }
            if (size.isNull()) {
                const Work work = *m_rendering;
                m_rendering.reset();
                pump();
                deliver(work, QImage());
                continue;
            }
            m_picture = QImage(size, QImage::Format_RGB32);
            m_pictureRead = 0;
            if (m_picture.isNull())
                return lostHelper({});
        }
        const qint64 total = m_picture.sizeInBytes();
        const qint64 n =
            m_helper->read(reinterpret_cast<char*>(m_picture.bits()) + m_pictureRead, total - m_pictureRead);
        if (n <= 0)
            return;
        m_pictureRead += n;
        if (m_pictureRead < total)
            return;
        const QImage image = std::move(m_picture);
        m_picture = QImage();
        m_pictureRead = 0;
        const Work work = *m_rendering;
        m_rendering.reset();
        pump();
        deliver(work, image);
    }
}

void TPdfTileRenderer::deliver(const Work& work, const QImage& image) {
    if (work.generation != m_generation)
        return;
    if (work.key)
        emit tileReady(work.generation, *work.key, image);
    else
        emit thumbnailReady(work.generation, work.page, image);
}

void TPdfTileRenderer::fail(const QString& why) {
    if (m_failedGeneration == m_generation)
        return;
    m_failedGeneration = m_generation;
    qWarning("%s", qUtf8Printable(why));
    emit failed(why);
}
