#include "TScannerWait.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Imaging {

TScannerWaitWindow::TScannerWaitWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    const QString text = QStringLiteral("Warte auf den Scanner …");
    setWindowTitle(QStringLiteral("Scannen"));
    setAccessibleName(text);
    // The other windows keep painting but take no input while the program waits.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setAccessibleName(text);
    label->setToolTip(QStringLiteral("Der Scanner antwortet noch nicht"));
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setAccessibleName(text);
    busy->setToolTip(QStringLiteral("Der Scanner antwortet noch nicht"));
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setAccessibleName(QStringLiteral("Abbrechen"));
    m_cancel->setToolTip(QStringLiteral("Nicht länger auf den Scanner warten"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        m_cancel->setEnabled(false);
    });
    layout->addWidget(label);
    layout->addWidget(busy);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    resize(320, 110);
}

void TScannerWaitWindow::closeEvent(QCloseEvent* event) {
    m_cancelled = true;
    event->ignore();
}

TScannerWait::TScannerWait(TIEAcquire& acquisition, QWidget* parent)
    : m_acquisition(acquisition), m_parent(parent) {
    m_clock.start();
    m_over.setSingleShot(true);
    m_over.setInterval(kShowAfterMs);
    QObject::connect(&m_over, &QTimer::timeout, [this] {
        if (m_window && !m_window->Cancelled())
            delete m_window.data();
    });
    m_acquisition.SetWait([this] { return tick(); });
}

TScannerWait::~TScannerWait() {
    m_acquisition.SetWait({});
    delete m_window.data();
}

bool TScannerWait::tick() {
    // Ticks come every tenth of a second while a call waits; a longer gap begins another wait.
    const qint64 now = m_clock.elapsed();
    if (now - m_lastTick > 3 * kShowAfterMs / 2)
        m_waitingSince = now;
    m_lastTick = now;
    if (!m_window && now - m_waitingSince >= kShowAfterMs) {
        m_window = new TScannerWaitWindow(m_parent ? m_parent->window() : nullptr);
        m_window->show();
        m_window->raise();
    }
    m_over.start();
    QCoreApplication::processEvents();
    return !(m_window && m_window->Cancelled());
}

} // namespace Imaging
