#pragma once
// While it lives, the calls of an acquisition that wait for the device keep the program's windows
// alive: while a wait lasts, a small window says "Warte auf den Scanner …", and its "Abbrechen"
// stops the wait (the call fails, an acquisition answers Cancelled).

#include <IEAcquire.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Imaging {

class TScannerWaitWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TScannerWaitWindow(QWidget* parent);
    bool Cancelled() const { return m_cancelled; }
    QPushButton* Cancel() const { return m_cancel; }

protected:
    // Closing the window stops the wait as "Abbrechen" does.
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_cancel;
    bool m_cancelled = false;
};

class TScannerWait final {
public:
    // The window shows after this long a wait.
    static constexpr int kShowAfterMs = 300;
    TScannerWait(TIEAcquire& acquisition, QWidget* parent);
    ~TScannerWait();
    TScannerWait(const TScannerWait&) = delete;
    TScannerWait& operator=(const TScannerWait&) = delete;

    bool Cancelled() const { return m_acquisition.WaitGivenUp(); }

private:
    bool tick();
    TIEAcquire& m_acquisition;
    QPointer<QWidget> m_parent;
    QPointer<TScannerWaitWindow> m_window;
    QElapsedTimer m_clock;
    // Takes the window away once the ticks have stopped: the wait is over.
    QTimer m_over;
    qint64 m_lastTick = -1000000;
    qint64 m_waitingSince = 0;
};

} // namespace Imaging
