// A scan helper that speaks the program's frame protocol without SANE and plays the device that
// KORVEX_STANDIN_PLAY names:
//   "hang-devices", "hang-open", "hang-options", "hang-setoption"
//                 hangs when the program asks for that (a network scanner switched off);
//   "rgb-line"    a colour page of one line of 89,478,500 pixels;
//   "three-pass"  three colour planes of 10^9 pixels a line;
//   "endless"     a grey page of unknown length that never ends;
//   "colour-planes" a page of 3 x 2 pixels in three 16-bit colour planes (R 0x20, G 0x80, B 0xf0)
//                 of unknown length.
// Its one device "standin:0" has a resolution that starts outside its range, as SANE's test
// device's does, and a feeder source with a duplex choice.
// The first sheet of a batch is a small grey page, the play comes with the second, and the third
// finds the feeder empty. When KORVEX_STANDIN_SENT names a file, it holds the number of page bytes
// sent so far.

#include <ScanHelperProtocol.h>

#include <QFile>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

using namespace Imaging;
using namespace Imaging::ScanHelper;

namespace {

constexpr int kSocket = 3;
constexpr qint32 kNoDocs = 7; // SANE_STATUS_NO_DOCS

void send(TMessage message, const QByteArray& body = {}) {
    if (!SendFrame(kSocket, Frame(message, body), -1))
        _exit(0);
}

class TSent {
public:
    TSent() : m_file(qEnvironmentVariable("KORVEX_STANDIN_SENT")) {
        if (!m_file.fileName().isEmpty())
            m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    void Add(qint64 bytes) {
        m_total += bytes;
        if (m_file.isOpen() && m_total - m_told >= (1 << 20)) {
            m_told = m_total;
            m_file.seek(0);
            m_file.write(QByteArray::number(m_total).leftJustified(20, ' '));
        }
    }

private:
    QFile m_file;
    qint64 m_total = 0;
    qint64 m_told = 0;
};

TSent& sent() {
    static TSent s;
    return s;
}

void frame(const TFrameParameters& p, qint64 bytes, char fill = '\0') {
    send(TMessage::FrameBegin, Pack(p));
    const QByteArray chunk(65536, fill);
    for (qint64 done = 0; bytes < 0 || done < bytes;) {
        const qint64 n = bytes < 0 ? chunk.size() : qMin<qint64>(chunk.size(), bytes - done);
        send(TMessage::Data, chunk.left(n));
        sent().Add(n);
        done += n;
    }
    send(TMessage::FrameEnd);
}

void sheet(int number, const QString& play) {
    TFrameParameters p;
    if (number == 1) {
        p.Format = FrameGray;
        p.PixelsPerLine = p.BytesPerLine = 64;
        p.Lines = 48;
        frame(p, 64 * 48);
    } else if (number > 2) {
        send(TMessage::Status, Pack(kNoDocs));
    } else if (play == QLatin1String("rgb-line")) {
        p.Format = FrameRgb;
        p.PixelsPerLine = 89478500;
        p.BytesPerLine = 3 * p.PixelsPerLine;
        p.Lines = 1;
        frame(p, p.BytesPerLine);
    } else if (play == QLatin1String("three-pass")) {
        for (const qint32 format : {FrameRed, FrameGreen, FrameBlue}) {
            p.Format = format;
            p.LastFrame = format == FrameBlue;
            p.PixelsPerLine = p.BytesPerLine = 1000000000;
            p.Lines = 1;
            frame(p, 16);
        }
    } else if (play == QLatin1String("colour-planes")) {
        const char fill[] = {'\x20', '\x80', '\xf0'};
        for (const qint32 format : {FrameRed, FrameGreen, FrameBlue}) {
            p.Format = format;
            p.LastFrame = format == FrameBlue;
            p.PixelsPerLine = 3;
            p.BytesPerLine = 6;
            p.Lines = -1;
            p.Depth = 16;
            frame(p, 12, fill[format - FrameRed]);
        }
    } else if (play == QLatin1String("endless")) {
        p.Format = FrameGray;
        p.PixelsPerLine = p.BytesPerLine = 4096;
        p.Lines = -1;
        frame(p, -1);
    } else {
        send(TMessage::Status, Pack(kNoDocs));
    }
}

// The device's options as they are set now.
QList<TAcquireOption> options(double resolution, const QString& source) {
    TAcquireOption r;
    r.Name = QStringLiteral("resolution");
    r.Type = TAcquireOption::Int;
    r.HasRange = true;
    r.Min = 75;
    r.Max = 600;
    r.Value = resolution;
    TAcquireOption s;
    s.Name = QStringLiteral("source");
    s.Type = TAcquireOption::String;
    s.Choices = {QStringLiteral("Flatbed"), QStringLiteral("ADF"), QStringLiteral("ADF Duplex")};
    s.Value = source;
    return {r, s};
}

void hangAt(const char* name, const QString& play) {
    while (play == QLatin1String("hang-") + QLatin1String(name))
        pause();
}

} // namespace

int main(int argc, char**) {
    if (argc != 2)
        return 2;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const QString play = qEnvironmentVariable("KORVEX_STANDIN_PLAY");
    send(TMessage::Hello, Pack(kProtocolVersion, true));
    TFrameReader reader;
    int sheets = 0;
    double resolution = 0;
    QString source = QStringLiteral("ADF");
    for (;;) {
        TMessage message{};
        QByteArray body;
        if (ReadFrame(kSocket, reader, message, body, -1) != TWait::Frame)
            _exit(0);
        switch (message) {
        case TMessage::Devices:
            hangAt("devices", play);
            send(TMessage::DeviceList, Pack(QStringList{QStringLiteral("standin:0")}));
            break;
        case TMessage::Open:
            hangAt("open", play);
            send(TMessage::Answer, Pack(true));
            break;
        case TMessage::Options:
            hangAt("options", play);
            send(TMessage::OptionList, Pack(options(resolution, source)));
            break;
        case TMessage::SetOption: {
            hangAt("setoption", play);
            QString name;
            QVariant value;
            Unpack(body, name, value);
            if (name == QLatin1String("resolution"))
                resolution = value.toDouble();
            else if (name == QLatin1String("source"))
                source = value.toString();
            send(TMessage::Answer, Pack(true));
            break;
        }
        case TMessage::Start:
            sheet(++sheets, play);
            break;
        default:
            break;
        }
    }
}
