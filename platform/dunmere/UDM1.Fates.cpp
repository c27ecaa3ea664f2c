#include "UDM1.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

using TPendingFate = TVoskDatabase::TPendingFate;

constexpr qint64 kMaxKeptFile = 1 << 20;
const QByteArray kServerHead = "# Verbindung: ";

// A kept fate is a line: transaction number, server history and the user's words, tab-separated.
QByteArray line(const TPendingFate& f) {
    QString what = f.what;
    for (const QChar c : {u'\t', u'\n', u'\r'})
        what.replace(c, u' ');
    return f.xid + '\t' + f.history + '\t' + what.toUtf8() + '\n';
}

bool isNumber(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The file is the user's: lines that do not read as kept fates of this connection are passed
// over, and one too large to be ours is not read.
QList<TPendingFate> readKept(const QString& path, const QString& server) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxKeptFile)
        return {};
    QList<TPendingFate> kept;
    bool ours = false;
    while (!f.atEnd()) {
        const QByteArray l = f.readLine(kMaxKeptFile).trimmed();
        if (l.startsWith(kServerHead)) {
            ours = QString::fromUtf8(l.mid(kServerHead.size())) == server;
            continue;
        }
        if (!ours || l.isEmpty() || l.startsWith('#'))
            continue;
        const QList<QByteArray> parts = l.split('\t');
        if (parts.size() < 2 || !isNumber(parts[0]))
            continue;
        kept.append({parts[0], parts[1], server,
                     parts.size() > 2 ? QString::fromUtf8(parts[2]) : QString()});
    }
    return kept;
}

bool contains(const QList<TPendingFate>& fates, const QByteArray& xid) {
    for (const TPendingFate& f : fates)
        if (f.xid == xid)
            return true;
    return false;
}

} // namespace

QString TDM1::KeptFatesFile() const {
    const QByteArray key =
        QCryptographicHash::hash(m_db.ConnectionDescription().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/ungeklaerte-speicherungen-") + QString::fromLatin1(key) +
           QStringLiteral(".txt");
}

void TDM1::writeKeptFates(const QList<TPendingFate>& unknown) {
    const QString path = KeptFatesFile();
    const QString server = m_db.ConnectionDescription();
    // What another session of this database and role kept, and this one did not take up, stays.
    QList<TPendingFate> all;
    for (const TPendingFate& f : readKept(path, server))
        if (!m_adoptedFates.contains(f.xid) && !contains(unknown, f.xid))
            all.append(f);
    all.append(unknown);
    if (all.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        LogEvent(QStringLiteral("TDM1.KeepUnresolvedFates: %1 nicht beschreibbar").arg(path));
        return;
    }
    out.write("# KORVEX ERP: Speicherungen, deren Ausgang nach einem Verbindungsabbruch noch nicht "
              "bekannt ist.\n");
    out.write(kServerHead + server.toUtf8() + '\n');
    for (const TPendingFate& f : all)
        out.write(line(f));
    if (!out.commit())
        LogEvent(QStringLiteral("TDM1.KeepUnresolvedFates: %1 nicht geschrieben").arg(path));
}

QList<TPendingFate> TDM1::KeepUnresolvedFates() {
    if (!m_db.Configured() || (m_db.UnresolvedXids().isEmpty() && m_adoptedFates.isEmpty()))
        return {};
    if (!m_db.UnresolvedXids().isEmpty()) {
        m_db.ReviveIdle();
        // A transaction still running there ends soon (its server process has been told to):
        // asked again a few times, the event loop turning in between.
        QElapsedTimer waited;
        waited.start();
        while (m_db.FatesRunning() && !m_db.UnresolvedXids().isEmpty() && waited.elapsed() < 2000) {
            QEventLoop pause;
            QTimer::singleShot(100, &pause, &QEventLoop::quit);
            pause.exec();
            m_db.ReviveIdle();
        }
    }
    const QList<TPendingFate> unknown = m_db.PendingFates();
    writeKeptFates(unknown);
    return unknown;
}

void TDM1::ResumeKeptFates(
    std::function<void(const TPendingFate&, TVoskDatabase::TFateAnswer)> told) {
    if (!m_db.Configured())
        return;
    const QList<TPendingFate> kept = readKept(KeptFatesFile(), m_db.ConnectionDescription());
    for (const TPendingFate& f : kept) {
        if (m_adoptedFates.contains(f.xid))
            continue;
        m_adoptedFates.insert(f.xid);
        m_db.AdoptPendingFate(f);
        m_db.WhenSettled(f.xid,
                         [dm = QPointer<TDM1>(this), f, told](TVoskDatabase::TFateAnswer answer) {
                             if (dm)
                                 dm->writeKeptFates(dm->m_db.PendingFates());
                             if (told)
                                 told(f, answer);
                         });
    }
    if (!kept.isEmpty())
        m_db.ReviveIdle();
}
