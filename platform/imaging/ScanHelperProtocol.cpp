#include "ScanHelperProtocol.h"

#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <limits>

#include <poll.h>
#include <sys/socket.h>

namespace Imaging {

QDataStream& operator<<(QDataStream& s, const TAcquireOption& o) {
    s << o.Name << o.Title << o.Description << qint32(o.Type) << o.Unit << o.Choices << o.Values
      << o.HasRange << o.Min << o.Max << o.Quant;
    ScanHelper::Write(s, o.Value);
    return s << o.Active << o.Settable;
}

QDataStream& operator>>(QDataStream& s, TAcquireOption& o) {
    qint32 type = 0;
    s >> o.Name >> o.Title >> o.Description >> type >> o.Unit;
    ScanHelper::Read(s, o.Choices);
    ScanHelper::Read(s, o.Values);
    s >> o.HasRange >> o.Min >> o.Max >> o.Quant;
    ScanHelper::Read(s, o.Value);
    s >> o.Active >> o.Settable;
    if (type < TAcquireOption::Bool || type > TAcquireOption::Group)
        s.setStatus(QDataStream::ReadCorruptData);
    o.Type = TAcquireOption::Kind(type);
    return s;
}

} // namespace Imaging

namespace Imaging::ScanHelper {

namespace {

enum TValueKind : quint8 { NoValue, BoolValue, IntValue, DoubleValue, TextValue };

// The number of entries of a list, when the bytes left hold that many of at least minBytes each;
// else the stream is corrupt and 0 comes back.
quint32 readCount(QDataStream& s, qint64 minBytes) {
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok)
        return 0;
    if (!s.device() || qint64(n) * minBytes > s.device()->bytesAvailable()) {
        s.setStatus(QDataStream::ReadCorruptData);
        return 0;
    }
    return n;
}

template <class T> void readList(QDataStream& s, QList<T>& list, qint64 minBytes) {
    list.clear();
    const quint32 n = readCount(s, minBytes);
    for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        T entry;
        s >> entry;
        list.append(std::move(entry));
    }
}

} // namespace

void Write(QDataStream& s, const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        s << quint8(NoValue);
        break;
    case QMetaType::Bool:
        s << quint8(BoolValue) << value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        s << quint8(IntValue) << qint32(value.toInt());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        s << quint8(DoubleValue) << value.toDouble();
        break;
    default:
        s << quint8(TextValue) << value.toString();
        break;
    }
}

void Read(QDataStream& s, QVariant& value) {
    quint8 kind = NoValue;
    s >> kind;
    switch (kind) {
    case NoValue:
        value = QVariant();
        break;
    case BoolValue: {
        bool b = false;
        s >> b;
        value = b;
        break;
    }
    case IntValue: {
        qint32 i = 0;
        s >> i;
        value = int(i);
        break;
    }
    case DoubleValue: {
        double d = 0;
        s >> d;
        value = d;
        break;
    }
    case TextValue: {
        QString t;
        s >> t;
        value = t;
        break;
    }
    default:
        s.setStatus(QDataStream::ReadCorruptData);
        break;
    }
}

// A text takes at least its 4-byte length, a number its 8 bytes, an option more than 40.
void Read(QDataStream& s, QStringList& list) {
    readList(s, list, 4);
}
void Read(QDataStream& s, QList<double>& list) {
    readList(s, list, 8);
}
void Read(QDataStream& s, QList<TAcquireOption>& list) {
    readList(s, list, 40);
}

QDataStream& operator<<(QDataStream& s, const TFrameParameters& p) {
    return s << p.Format << p.LastFrame << p.BytesPerLine << p.PixelsPerLine << p.Lines << p.Depth;
}

QDataStream& operator>>(QDataStream& s, TFrameParameters& p) {
    return s >> p.Format >> p.LastFrame >> p.BytesPerLine >> p.PixelsPerLine >> p.Lines >> p.Depth;
}

qint64 MaxFrameLines(const TFrameParameters& p) {
    if (p.Format < FrameGray || p.Format > FrameBlue || p.PixelsPerLine <= 0 ||
        p.BytesPerLine <= 0 || (p.Depth != 1 && p.Depth != 8 && p.Depth != 16))
        return 0;
    const int samples = p.Format == FrameRgb ? 3 : 1;
    if (qint64(p.PixelsPerLine) * p.Depth * samples > qint64(p.BytesPerLine) * 8)
        return 0;
    // The decoded page has a bit a pixel at depth 1, else a byte a sample (three for the planes
    // of a colour page too), its lines padded to 32 bits.
    const qint64 bits = p.Depth == 1 ? 1 : p.Format == FrameGray ? 8 : 24;
    // A QImage line counts its bits in an int.
    if (p.PixelsPerLine * bits + 31 > std::numeric_limits<int>::max())
        return 0;
    const qint64 imageLine = (p.PixelsPerLine * bits + 31) / 32 * 4;
    return qMin(qMin(kMaxScanPixels / p.PixelsPerLine, kMaxScanBytes / imageLine),
                kMaxScanBytes / p.BytesPerLine);
}

bool ValidFrame(const TFrameParameters& p) {
    const qint64 most = MaxFrameLines(p);
    return most > 0 && p.Lines >= -1 && p.Lines <= most;
}

qint64 FrameDataLimit(const TFrameParameters& p) {
    if (!ValidFrame(p))
        return 0;
    return qint64(p.BytesPerLine) * (p.Lines >= 0 ? p.Lines : MaxFrameLines(p));
}

QByteArray Frame(TMessage message, const QByteArray& body) {
    QByteArray frame(4, '\0');
    qToLittleEndian(quint32(body.size() + 1), frame.data());
    frame.append(char(message));
    frame.append(body);
    return frame;
}

bool TFrameReader::Next(TMessage& message, QByteArray& body) {
    if (m_broken)
        return false;
    const qsizetype available = m_buffer.size() - m_start;
    if (available < 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData() + m_start);
    if (length == 0 || length > kMaxFrame) {
        m_broken = true;
        return false;
    }
    if (available - 4 < qsizetype(length))
        return false;
    message = TMessage(quint8(m_buffer[m_start + 4]));
    body = m_buffer.mid(m_start + 5, qsizetype(length) - 1);
    m_start += 4 + qsizetype(length);
    // What was taken goes once it is the larger part, so that a long page costs no quadratic
    // moving of what follows.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    return true;
}

namespace {
using Clock = std::chrono::steady_clock;

// What is left of timeoutMs since start, for poll; -1 stays without end.
int remaining(Clock::time_point start, int timeoutMs) {
    if (timeoutMs < 0)
        return -1;
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return int(qMax<qint64>(0, timeoutMs - spent));
}
} // namespace

TWait ReadFrame(int fd, TFrameReader& reader, TMessage& message, QByteArray& body, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    char chunk[256 * 1024];
    for (;;) {
        if (reader.Next(message, body))
            return TWait::Frame;
        if (reader.Broken())
            return TWait::Broken;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, remaining(start, timeoutMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return TWait::Closed;
        if (ready == 0)
            return TWait::Timeout;
        const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return TWait::Closed;
        reader.Append(chunk, n);
    }
}

bool SendFrame(int fd, const QByteArray& frame, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = send(fd, frame.constData() + sent, size_t(frame.size() - sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, remaining(start, timeoutMs));
        if (ready == 0 || (ready < 0 && errno != EINTR) || (p.revents & (POLLERR | POLLHUP)))
            return false;
    }
    return true;
}

} // namespace Imaging::ScanHelper
