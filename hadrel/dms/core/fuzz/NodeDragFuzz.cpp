// Feeds arbitrary bytes to the node payload that document windows exchange by drag and drop, to
// the subject of a mail dropped from a mail program, and arbitrary names to the stored-name rule:
// none may crash, a payload read back must encode to itself, and a stored name (a dropped mail's
// is made of its subject) never leaves its folder.
#include "UFileImportMode.h"

#include <cstdlib>

using namespace UImpDoku;

namespace {

QString storedName(const QString& text) {
    const QString name = StoredFileName(text);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        std::abort();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto drag = DecodeNodeDrag(bytes)) {
        const auto again = DecodeNodeDrag(EncodeNodeDrag(*drag));
        if (!again || again->nodeId != drag->nodeId || again->windowSerial != drag->windowSerial ||
            again->kind != drag->kind || again->table != drag->table || again->recId != drag->recId)
            std::abort();
    }
    storedName(MailSubject(bytes) + QStringLiteral(".eml"));
    const QString text = QString::fromUtf8(bytes);
    (void)NaturalCompare(text, storedName(text));
    return 0;
}
