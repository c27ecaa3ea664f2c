// libFuzzer entry: any bytes as the payload of an image annotation (Base64 of a zlib-compressed
// raw bitmap) and as a raw bitmap itself. Neither may crash or allocate beyond what the bytes can
// hold; a bitmap read must dump and read back to the same dump, a payload decoded must encode and
// decode to the same bytes.
#include "AnnotPayload.h"

#include <IERawBitmap.h>

#include <cstdlib>

namespace {

void picture(const QByteArray& raw) {
    const QImage image = Imaging::LoadRAW(raw);
    if (image.isNull())
        return;
    // Compared as dumps: QImage's own comparison differs for indices beyond the colour table.
    const QByteArray dump = Imaging::SaveRAW(image);
    if (Imaging::SaveRAW(Imaging::LoadRAW(dump)) != dump)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    picture(bytes);
    const std::optional<QByteArray> raw = AnnotPayload::Decode(bytes);
    if (!raw)
        return 0;
    if (raw->size() > AnnotPayload::MaxInflated)
        std::abort();
    picture(*raw);
    if (AnnotPayload::Decode(AnnotPayload::Encode(*raw)) != raw)
        std::abort();
    return 0;
}
