#pragma once
// The PDF view's page in tiles: only the part of the page in view is rendered, at the zoom, in
// square tiles, by a process of its own (korvex-pdfrender) from its own copy of the file. So a
// zoom to 800 % of a large page costs the tiles the screen shows, never the whole page at that
// size; the window goes on while they are drawn; and the library's lock, which it takes for
// every call into it, is never held in the program by a render, so that finding, selecting and
// printing never wait for one. Widget-free.

#include "pdfrender/PdfRender.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>

#include <deque>
#include <functional>
#include <optional>

class QProcess;
class QTimer;

// Renders the tiles asked for, one after the other, in the helper process, and the thumbnails
// asked for when no tile is wanted; the answers come as signals. A render no longer wanted (of a
// tile no longer in view, of a document replaced) is abandoned once it has taken a while: its
// process is ended and another one started for what is wanted now. A thumbnail ended so is
// asked for again.
//
// Nothing of this waits on the way to a document's first page: a helper is started ahead (one
// for the whole program, taken by the renderer that needs one next and replaced at once), a new
// document goes to the helper as soon as it is set, behind a render still under way, and every
// request goes into the pipe when it is made; the pictures come in memory shared with the
// helper.
//
// A page on which the helper breaks (it ends while rendering the page) or hangs (a render of it
// takes longer than the time limit; a thumbnail's renders abandoned and asked for again count
// together) is given up: the helper is ended, the page is drawn no more (its tiles never come,
// its thumbnails come as empty frames), failed names it, and the other pages are rendered by
// another helper. A helper that cannot be started, or ends twice before it has read the
// document, renders nothing more of it: the pages stay white and failed says why.
class TPdfTileRenderer final : public QObject {
    Q_OBJECT
public:
    // A render no longer wanted goes on for this long before its process is ended: most renders
    // are done sooner, and a new process costs its start and a reading of the document.
    static constexpr int AbandonAfterMs = 250;
    // A render taking longer gives its page up; the heaviest pages met take a few seconds a tile.
    static constexpr int TimeLimitMs = 30000;

    explicit TPdfTileRenderer(QObject* parent = nullptr);
    ~TPdfTileRenderer() override;

    // The PDF file to render from; empty for none. The tiles and thumbnails asked for before are
    // dropped, and so are the pages given up.
    void SetDocument(const QByteArray& bytes);
    // Whether bytes are (a copy of) the document set.
    bool Holds(const QByteArray& bytes) const {
        return !bytes.isEmpty() && m_bytes.isSharedWith(bytes);
    }
    // Counts the documents set: a tile carries the one it was rendered from.
    quint64 Generation() const { return m_generation; }
    // The tiles wanted now, the most wanted first, in place of those wanted before; a tile being
    // rendered is finished when it is still wanted.
    void Want(const QList<TPdfTileKey>& tiles);
    // Wanted and not yet delivered, the one being rendered included.
    int Pending() const;
    // A thumbnail of page at size on white, framed in grey, rendered once no tile is wanted.
    void WantThumbnail(int page, QSize size);
    // Whether page of the document can still be drawn: not given up, the document not failed.
    bool Drawable(int page) const;
    // The pages given up, in order.
    QList<int> GivenUp() const { return m_givenUp; }
    // For tests: a shorter time limit.
    void SetTimeLimit(int ms) { m_timeLimitMs = ms; }

    // The helper program: KORVEX_PDF_RENDERER when set, else korvex-pdfrender beside the running
    // program.
    static QString HelperProgram();
    // The helper's process id while one runs, else 0 (the benchmarks read its memory).
    qint64 HelperPid() const;
    // Renders abandoned by ending their process.
    int Abandoned() const { return m_abandoned; }

signals:
    void tileReady(quint64 generation, const TPdfTileKey& key, const QImage& image);
    void thumbnailReady(quint64 generation, int page, const QImage& image);
    // What cannot be drawn and why, for the status line: the document, or the pages given up.
    void failed(const QString& message);

private:
    struct Work {
        quint64 id = 0;
        quint64 generation = 0;
        std::optional<TPdfTileKey> key; // else a thumbnail of page at size
        int page = 0;
        QSize size;
        qint64 spentMs = 0; // by renders of this thumbnail abandoned before
    };
    struct Thumbnail {
        int page = 0;
        QSize size;
        qint64 spentMs = 0;
    };
    void pump();
    bool startHelper();
    // wait: until it is gone (when the renderer goes), else it is reaped when it is.
    void endHelper(bool wait);
    void readAnswers();
    // A document request not yet answered.
    bool hasDocumentRequest() const;
    // The helper ended by itself, answered what was not asked, or could not be started
    // (failure says so).
    void lostHelper(const QString& failure);
    // The render under way went past the time limit.
    void overTime();
    // The helper broke or hung on what it was doing: the page it was rendering is given up once
    // the helper had read the document, else the document counts a break.
    void broke();
    void giveUp(int page);
    // The render under way is no longer wanted: ended now or when it has taken long enough.
    void reconsider();
    void abandon();
    void deliver(const Work& work, const QImage& image);
    // An empty frame for a thumbnail that will not be rendered, from the event loop.
    void deliverFrame(int page, QSize size);
    // Writes to the helper; what its pipe takes goes at once.
    void send(const QByteArray& frame);
    // Runs wait on the helper without its signals; what it said meanwhile, or that it ended, is
    // taken up from the event loop.
    void waitForHelper(const std::function<void(QProcess*)>& wait);
    void startLimit();
    // Nothing more is rendered of the document.
    void fail(const QString& why);

    QProcess* m_helper = nullptr;
    quint64 m_helperGeneration = 0; // the document the helper holds
    bool m_documentRead = false;    // the helper has answered that document's request
    // The requests sent to the helper and not yet answered, in order.
    struct Expected {
        quint64 id = 0;
        bool document = false;
    };
    std::deque<Expected> m_expected;
    QTimer* m_abandonTimer;
    QTimer* m_limitTimer;
    int m_timeLimitMs = TimeLimitMs;
    QByteArray m_bytes;
    quint64 m_generation = 0;
    quint64 m_failedGeneration = 0; // nothing more is rendered of it
    int m_ends = 0;                 // of the helper before it read this document
    QList<int> m_givenUp;           // pages of this document
    int m_abandoned = 0;
    quint64 m_ids = 0;
    std::deque<TPdfTileKey> m_queue;
    std::deque<Thumbnail> m_thumbnails;
    std::optional<Work> m_rendering;
    bool m_renderingWanted = false;
    QElapsedTimer m_renderingSince;
    // The picture of the answer being read, and how much of it has come.
    QImage m_picture;
    qint64 m_pictureRead = 0;
    // The helper's shared memory, and whether it puts its pictures there.
    const uchar* m_sharedPixels = nullptr;
    bool m_picturesShared = false;
};

Q_DECLARE_METATYPE(TPdfTileKey)
