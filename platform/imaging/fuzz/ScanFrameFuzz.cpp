// libFuzzer target: what a scan helper sends, read as the program reads it. The bytes are cut
// into frames in uneven pieces; each frame's body is unpacked as its message says, a frame's
// parameters are checked against the page limits, and the data of a frame that passes (as far as
// its limit, at most 64 KB here) is made into a page.
#include "IEAcquire.h"
#include "ScanHelperProtocol.h"

#include <cstddef>
#include <cstdint>

using namespace Imaging;
using namespace Imaging::ScanHelper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFrameReader reader;
    TFrameParameters parameters;
    bool begun = false;
    QByteArray page;
    qint64 limit = 0;
    size_t at = 0;
    for (size_t piece = 1; at < size; piece = piece * 3 % 1021 + 1) {
        const size_t n = qMin(piece, size - at);
        reader.Append(reinterpret_cast<const char*>(data) + at, qsizetype(n));
        at += n;
        TMessage message{};
        QByteArray body;
        while (reader.Next(message, body)) {
            switch (message) {
            case TMessage::Hello: {
                quint32 version = 0;
                bool ok = false;
                (void)Unpack(body, version, ok);
                break;
            }
            case TMessage::DeviceList: {
                QStringList names;
                (void)Unpack(body, names);
                break;
            }
            case TMessage::Answer: {
                bool yes = false;
                (void)Unpack(body, yes);
                break;
            }
            case TMessage::OptionList: {
                QList<TAcquireOption> options;
                (void)Unpack(body, options);
                break;
            }
            case TMessage::SetOption: {
                QString name;
                QVariant value;
                (void)Unpack(body, name, value);
                break;
            }
            case TMessage::FrameBegin:
                begun = Unpack(body, parameters) && ValidFrame(parameters);
                limit = begun ? qMin<qint64>(FrameDataLimit(parameters), 1 << 16) : 0;
                page.clear();
                break;
            case TMessage::Data:
                if (begun && page.size() + body.size() <= limit)
                    page.append(body);
                break;
            case TMessage::FrameEnd:
                if (begun && (parameters.Lines < 0 ||
                              qint64(parameters.BytesPerLine) * parameters.Lines <= limit))
                    (void)ImageFromScanLines(page, parameters.BytesPerLine,
                                             parameters.PixelsPerLine, parameters.Lines,
                                             parameters.Format == FrameRgb, parameters.Depth);
                begun = false;
                break;
            default:
                break;
            }
        }
        if (reader.Broken())
            break;
    }
    return 0;
}
