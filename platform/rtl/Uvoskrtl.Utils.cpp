#include "Uvoskrtl.Utils.h"

#include <QByteArray>
#include <QtGlobal>

namespace Uvoskrtl::Utils {

bool IsDevelopSystem() {
    const QByteArray value = qgetenv("KORVEX_DEVELOP_SYSTEM").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false";
}

} // namespace Uvoskrtl::Utils
