#include "UFileViewerPDF.Tiles.h"

#include <HelperProgram.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

TPdfTileRenderer::TPdfTileRenderer(QObject* parent)
    : QObject(parent), m_abandonTimer(new QTimer(this)), m_limitTimer(new QTimer(this)) {
    qRegisterMetaType<TPdfTileKey>();
    m_abandonTimer->setSingleShot(true);
    connect(m_abandonTimer, &QTimer::timeout, this, &TPdfTileRenderer::reconsider);
    m_limitTimer->setSingleShot(true);
    connect(m_limitTimer, &QTimer::timeout, this, &TPdfTileRenderer::overTime);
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
    m_givenUp.clear();
    m_queue.clear();
    m_thumbnails.clear();
    m_renderingWanted = false;
    // The answer to a render of the document before, when the helper has given it meanwhile, is
    // taken now (and dropped), so that the new document's first tile need not wait for the
    // event loop to take it.
    if (m_rendering && m_helper && m_helper->state() == QProcess::Running) {
        waitForHelper([](QProcess* helper) { helper->waitForReadyRead(0); });
        if (m_helper && m_helper->bytesAvailable() > 0)
            readAnswers();
    }
    reconsider();
}

bool TPdfTileRenderer::Drawable(int page) const {
    return !m_bytes.isEmpty() && m_failedGeneration != m_generation && !m_givenUp.contains(page);
}

void TPdfTileRenderer::Want(const QList<TPdfTileKey>& tiles) {
    m_queue.clear();
    m_renderingWanted = false;
    for (const TPdfTileKey& key : tiles) {
        if (!Drawable(key.page))
            continue;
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
    if (m_givenUp.contains(page))
        return deliverFrame(page, size);
    m_thumbnails.push_back({page, size, 0});
    reconsider();
}

void TPdfTileRenderer::reconsider() {
    m_abandonTimer->stop();
    if (m_rendering) {
        // A thumbnail gives way to the page's tiles.
        const bool wanted = m_rendering->generation == m_generation && !m_bytes.isEmpty() &&
                            (m_rendering->key ? m_renderingWanted : m_queue.empty());
        const qint64 left = AbandonAfterMs - m_renderingSince.elapsed();
        if (!wanted && left > 0)
            m_abandonTimer->start(int(left));
        else if (!wanted)
            abandon();
    }
    // A new document goes to the helper at once, behind a render still under way.
    pump();
}

void TPdfTileRenderer::abandon() {
    ++m_abandoned;
    const Work work = *m_rendering;
    const bool documentRead = m_documentRead;
    const qint64 spent = work.spentMs + (documentRead ? m_renderingSince.elapsed() : 0);
    m_rendering.reset();
    endHelper(false);
    // The overview still waits for its thumbnail; one that has taken as long as the limit, in
    // renders ended each time something else was wanted, is given up.
    if (!work.key && work.generation == m_generation && !m_bytes.isEmpty()) {
        if (spent >= m_timeLimitMs) {
            deliverFrame(work.page, work.size);
            giveUp(work.page);
        } else {
            m_thumbnails.push_front({work.page, work.size, spent});
        }
    }
}

void TPdfTileRenderer::deliverFrame(int page, QSize size) {
    QMetaObject::invokeMethod(
        this,
        [this, page, size, generation = m_generation] {
            if (generation == m_generation)
                emit thumbnailReady(generation, page, PdfTiles::Thumbnail(nullptr, page, size));
        },
        Qt::QueuedConnection);
}

void TPdfTileRenderer::pump() {
    if (m_failedGeneration == m_generation && !m_bytes.isEmpty()) {
        if (m_rendering)
            return;
        // Nothing more of this document: the overview gets empty frames, the view nothing.
        for (const Thumbnail& t : m_thumbnails)
            deliverFrame(t.page, t.size);
        m_thumbnails.clear();
        m_queue.clear();
        return;
    }
    if (m_bytes.isEmpty()) {
        // The document the helper holds is let go; the helper waits for the next one.
        if (m_helper && m_helperGeneration != m_generation) {
            m_expected.push_back({++m_ids, true});
            send(PdfRenderFrames::DocumentRequest(m_ids, 0));
            m_helperGeneration = m_generation;
            m_documentRead = false;
        }
        return;
    }
    // Started and given the document at once, so that both are done when the first tile is
    // asked for. One that cannot be started has failed the document (and pumped) by now.
    if (!m_helper && !startHelper())
        return;
    if (m_helperGeneration != m_generation) {
        m_expected.push_back({++m_ids, true});
        m_helper->write(PdfRenderFrames::DocumentRequest(m_ids, quint64(m_bytes.size())));
        send(m_bytes);
        m_helperGeneration = m_generation;
        m_documentRead = false;
    }
    if (m_rendering)
        return;
    // The thumbnails of pages given up meanwhile come as empty frames.
    while (!m_thumbnails.empty() && m_givenUp.contains(m_thumbnails.front().page)) {
        deliverFrame(m_thumbnails.front().page, m_thumbnails.front().size);
        m_thumbnails.pop_front();
    }
    Work work;
    work.generation = m_generation;
    if (!m_queue.empty()) {
        work.key = m_queue.front();
        work.page = work.key->page;
        m_queue.pop_front();
        m_renderingWanted = true;
    } else if (!m_thumbnails.empty()) {
        const Thumbnail t = m_thumbnails.front();
        m_thumbnails.pop_front();
        work.page = t.page;
        work.size = t.size;
        work.spentMs = t.spentMs;
    } else {
        return;
    }
    work.id = ++m_ids;
    m_expected.push_back({work.id, false});
    send(work.key ? PdfRenderFrames::TileRequest(work.id, *work.key)
                  : PdfRenderFrames::ThumbnailRequest(work.id, work.page, work.size));
    m_rendering = work;
    m_renderingSince.start();
    startLimit();
}

void TPdfTileRenderer::send(const QByteArray& frame) {
    m_helper->write(frame);
    // Into the pipe now, as far as it takes it, not when the event loop next turns: the helper
    // reads the document while this process goes on, and starts on a request at once.
    if (m_helper->state() == QProcess::Running)
        waitForHelper([](QProcess* helper) {
            while (helper->bytesToWrite() > 0 && helper->waitForBytesWritten(0)) {
            }
        });
}

void TPdfTileRenderer::waitForHelper(const std::function<void(QProcess*)>& wait) {
    QPointer<QProcess> helper = m_helper;
    {
        // What the helper says meanwhile, and its end, are taken up after, from the event loop:
        // this may run in the middle of any step here.
        const QSignalBlocker quiet(helper.data());
        wait(helper);
    }
    if (helper->state() != QProcess::NotRunning && helper->bytesAvailable() == 0)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, helper] {
            if (!helper || helper != m_helper)
                return;
            if (helper->state() == QProcess::NotRunning)
                lostHelper({});
            else
                readAnswers();
        },
        Qt::QueuedConnection);
}

void TPdfTileRenderer::startLimit() {
    // Started again once the helper has read the document: a new helper's start and its reading
    // of the document are no render of the page (one that hangs reading it breaks on the
    // document).
    const qint64 spent = m_rendering ? m_rendering->spentMs : 0;
    m_limitTimer->start(int(std::max<qint64>(1, m_timeLimitMs - spent)));
}

namespace {

// The memory a helper puts its pictures in, mapped here for reading; it goes with the helper's
// process object.
class TSharedPictures final : public QObject {
public:
    explicit TSharedPictures(QProcess* helper) : QObject(helper) {
        m_fd = memfd_create("korvex-pdfrender", MFD_CLOEXEC);
        if (m_fd < 0)
            return;
        void* at = ftruncate(m_fd, PdfRenderFrames::SharedPictureBytes) == 0
                       ? mmap(nullptr, size_t(PdfRenderFrames::SharedPictureBytes), PROT_READ,
                              MAP_SHARED, m_fd, 0)
                       : MAP_FAILED;
        if (at == MAP_FAILED) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_pixels = static_cast<const uchar*>(at);
    }
    ~TSharedPictures() override {
        if (m_pixels)
            munmap(const_cast<uchar*>(m_pixels), size_t(PdfRenderFrames::SharedPictureBytes));
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Fd() const { return m_pixels ? m_fd : -1; }
    const uchar* Pixels() const { return m_pixels; }

private:
    int m_fd = -1;
    const uchar* m_pixels = nullptr;
};

// A helper process of program, not yet started: its pictures come in memory shared with it, its
// input and output pipes hold a megabyte, so that a document goes in in few turns (and the program
// need not wait for the helper to read); it never outlives the program, even one that ends
// without closing the helper's input.
QProcess* newHelper(QObject* parent) {
    auto* helper = new QProcess(parent);
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const int shared = (new TSharedPictures(helper))->Fd();
    helper->setChildProcessModifier([program = getpid(), shared] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != program)
            _exit(1);
        fcntl(0, F_SETPIPE_SZ, 1 << 20);
        fcntl(1, F_SETPIPE_SZ, 1 << 20);
        if (shared == PdfRenderFrames::SharedPictureFd)
            fcntl(shared, F_SETFD, 0);
        else if (shared >= 0)
            dup2(shared, PdfRenderFrames::SharedPictureFd);
    });
    return helper;
}

// One helper started ahead and kept for the next renderer that needs one, so that opening a
// document never waits for a helper to start, nor does a render ended because it is no longer
// wanted. It is ended with the application.
class TSpareHelper final : public QObject {
public:
    static TSpareHelper* Instance() {
        static QPointer<TSpareHelper> instance;
        if (!instance && QCoreApplication::instance())
            instance = new TSpareHelper(QCoreApplication::instance());
        return instance;
    }
    ~TSpareHelper() override { drop(); }

    // The spare when it runs the program in this environment (else it is ended): the caller's
    // child from now on.
    QProcess* Take(const QString& program, QObject* parent) {
        QProcess* helper = m_helper;
        m_helper = nullptr;
        if (helper && (helper->state() == QProcess::NotRunning || m_program != program ||
                       m_environment != QProcess::systemEnvironment())) {
            m_helper = helper;
            drop();
            helper = nullptr;
        }
        if (helper)
            helper->setParent(parent);
        Replenish();
        return helper;
    }
    // Another spare, once the event loop turns.
    void Replenish() {
        if (m_helper || m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (m_helper)
                return;
            m_program = TPdfTileRenderer::HelperProgram();
            m_environment = QProcess::systemEnvironment();
            m_helper = newHelper(this);
            m_helper->start(m_program, {});
        });
    }

private:
    using QObject::QObject;
    void drop() {
        if (!m_helper)
            return;
        m_helper->kill();
        m_helper->waitForFinished(2000);
        delete m_helper;
        m_helper = nullptr;
    }

    QPointer<QProcess> m_helper;
    QString m_program;
    QStringList m_environment;
    bool m_pending = false;
};

} // namespace

bool TPdfTileRenderer::startHelper() {
    const QString program = HelperProgram();
    TSpareHelper* spares = TSpareHelper::Instance();
    QProcess* helper = spares ? spares->Take(program, this) : nullptr;
    const bool started = helper != nullptr;
    if (!helper)
        helper = newHelper(this);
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
    m_helper = helper;
    m_helperGeneration = 0;
    m_documentRead = false;
    const TSharedPictures* shared = helper->findChild<TSharedPictures*>();
    m_sharedPixels = shared ? shared->Pixels() : nullptr;
    if (!started)
        helper->start(program, {});
    // A program that is not there may be said at once.
    return m_helper == helper;
}

void TPdfTileRenderer::endHelper(bool wait) {
    m_abandonTimer->stop();
    m_limitTimer->stop();
    m_picture = QImage();
    m_pictureRead = 0;
    m_expected.clear();
    m_documentRead = false;
    m_sharedPixels = nullptr;
    m_picturesShared = false;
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
    if (!failure.isEmpty()) {
        endHelper(false);
        const std::optional<Work> work = std::move(m_rendering);
        m_rendering.reset();
        fail(failure);
        if (work && !work->key && work->generation == m_generation && !m_bytes.isEmpty())
            m_thumbnails.push_front({work->page, work->size, work->spentMs});
        pump();
        return;
    }
    broke();
}

void TPdfTileRenderer::overTime() {
    if (m_rendering)
        broke();
}

void TPdfTileRenderer::broke() {
    const bool documentRead = m_documentRead;
    endHelper(false);
    const std::optional<Work> work = std::move(m_rendering);
    m_rendering.reset();
    const bool current = work && work->generation == m_generation && !m_bytes.isEmpty();
    if (current && documentRead) {
        // What it was rendering broke it: that page alone.
        if (!work->key)
            deliverFrame(work->page, work->size);
        giveUp(work->page);
    } else {
        // Before it read the document, or while it waited: twice, and the document is rendered
        // no more (a break while it rendered the document before counts for that one). The
        // tile it was at is not asked for again, a thumbnail is (and comes empty once the
        // document has failed).
        if (!m_bytes.isEmpty() && (!work || work->generation == m_generation) && ++m_ends >= 2)
            fail(QStringLiteral("Die PDF-Seiten können nicht gezeichnet werden: %1 ist beim "
                                "Zeichnen abgebrochen.")
                     .arg(HelperProgram()));
        if (current && !work->key)
            m_thumbnails.push_front({work->page, work->size, work->spentMs});
    }
    pump();
}

void TPdfTileRenderer::giveUp(int page) {
    if (m_givenUp.contains(page))
        return;
    m_givenUp.insert(std::lower_bound(m_givenUp.begin(), m_givenUp.end(), page), page);
    std::erase_if(m_queue, [page](const TPdfTileKey& key) { return key.page == page; });
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
        if (it->page == page) {
            deliverFrame(it->page, it->size);
            it = m_thumbnails.erase(it);
        } else {
            ++it;
        }
    QStringList numbers;
    for (int p : m_givenUp)
        numbers << QString::number(p + 1);
    QString why;
    if (numbers.size() == 1) {
        why = QStringLiteral("Seite %1 kann nicht gezeichnet werden.").arg(numbers[0]);
    } else {
        const QString last = numbers.takeLast();
        why = QStringLiteral("Seiten %1 und %2 können nicht gezeichnet werden.")
                  .arg(numbers.join(QStringLiteral(", ")), last);
    }
    qWarning("%s", qUtf8Printable(why));
    emit failed(why);
}

void TPdfTileRenderer::readAnswers() {
    using namespace PdfRenderFrames;
    constexpr qint64 kSlurpMs = 20;
    QElapsedTimer slurping;
    while (m_helper && !m_expected.empty()) {
        const Expected expected = m_expected.front();
        if (m_picture.isNull()) {
            char head[AnswerHeader];
            if (m_helper->bytesAvailable() < AnswerHeader ||
                m_helper->read(head, AnswerHeader) != AnswerHeader)
                return;
            const quint64 id = U64(head);
            const QSize size(int(U32(head + 8)), int(U32(head + 12)));
            // What the helper says is checked before anything is made of it.
            const QSize picture = expected.document || !m_rendering ? QSize()
                                  : m_rendering->key ? TileImageSize(*m_rendering->key)
                                                     : m_rendering->size;
            const bool fits =
                expected.document
                    ? size.height() == 0 || (size.height() == 1 && m_sharedPixels)
                    : m_rendering && id == m_rendering->id && (size == picture || size.isNull());
            if (id != expected.id || !fits) {
                qWarning("korvex-pdfrender: unexpected answer (%llu, %dx%d)",
                         static_cast<unsigned long long>(id), size.width(), size.height());
                return lostHelper({});
            }
            if (expected.document) {
                // The document read: no pixels follow.
                m_picturesShared = size.height() == 1;
                m_expected.pop_front();
                if (!hasDocumentRequest() && m_helperGeneration == m_generation) {
                    m_documentRead = true;
                    // What it renders from now on is of this document: timed from here.
                    if (m_rendering) {
                        m_renderingSince.start();
                        startLimit();
                    }
                }
                continue;
            }
            if (size.isNull()) {
                m_expected.pop_front();
                const Work work = *m_rendering;
                m_rendering.reset();
                m_limitTimer->stop();
                pump();
                deliver(work, QImage());
                continue;
            }
            m_picture = QImage(size, QImage::Format_RGB32);
            m_pictureRead = 0;
            if (m_picture.isNull())
                return lostHelper({});
            if (m_picturesShared) {
                // In the shared memory: rows of 4-byte pixels one after the other.
                if (m_picture.sizeInBytes() > PdfRenderFrames::SharedPictureBytes)
                    return lostHelper({});
                std::memcpy(m_picture.bits(), m_sharedPixels, size_t(m_picture.sizeInBytes()));
                m_pictureRead = m_picture.sizeInBytes();
            }
        }
        const qint64 total = m_picture.sizeInBytes();
        const qint64 n =
            m_pictureRead < total
                ? m_helper->read(reinterpret_cast<char*>(m_picture.bits()) + m_pictureRead,
                                 total - m_pictureRead)
                : 0;
        if (n < 0)
            return;
        m_pictureRead += n;
        if (m_pictureRead < total) {
            // The helper writes a picture in one go, a pipeful at a time: the rest is taken as it
            // comes rather than a part each turn of the event loop, for a few milliseconds.
            if (!slurping.isValid())
                slurping.start();
            const qint64 left = kSlurpMs - slurping.elapsed();
            if (left <= 0)
                return;
            bool more = false;
            waitForHelper([&](QProcess* helper) { more = helper->waitForReadyRead(int(left)); });
            if (!more || m_helper->state() == QProcess::NotRunning)
                return;
            continue;
        }
        m_expected.pop_front();
        const QImage image = std::move(m_picture);
        m_picture = QImage();
        m_pictureRead = 0;
        const Work work = *m_rendering;
        m_rendering.reset();
        m_limitTimer->stop();
        pump();
        deliver(work, image);
    }
}

bool TPdfTileRenderer::hasDocumentRequest() const {
    return std::any_of(m_expected.begin(), m_expected.end(),
                       [](const Expected& e) { return e.document; });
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
