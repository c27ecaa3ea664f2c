// libFuzzer entry: any bytes as one page's annotation XML. Reading must not crash or leak, and
// whatever it read must write and read again to the same document. Merged as what another viewer
// stored, with and without a turn, it must not crash either, and a merge with no change of the
// other's gives this viewer's page.
#include "AnnotLayer.h"
#include "AnnotMerge.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Imaging::TIEVectModel canvas;
    TAnnotLayer layer(canvas);
    layer.Env.UserName = [] { return QStringLiteral("fuzz"); };
    layer.Env.Now = [] { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); };
    layer.Env.ShowException = [](const QString&) {};
    layer.Env.RaiseError = [](const QString&) {};
    layer.LoadAnnotations(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), 0);
    QByteArray full, x;
    layer.SaveAnnotations(full, x);
    Imaging::TIEVectModel again;
    TAnnotLayer second(again);
    second.Env = layer.Env;
    second.LoadAnnotations(full, 0);
    QByteArray full2, x2;
    second.SaveAnnotations(full2, x2);
    if (full2 != full || x2 != x)
        std::abort();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QTransform turn = QImage::trueMatrix(QTransform().rotate(90), 640, 480);
    (void)MergeAnnotations(x, {}, input);
    (void)MergeAnnotations(input, x, x2 + " ", turn);
    (void)MergeAnnotations({}, input, x, turn);
    const TAnnotMerge same = MergeAnnotations(x, full, x);
    if (same.Conflict || same.Data != full)
        std::abort();
    return 0;
}
