#include "HelperProgram.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace Rtl {

QString HelperProgram(const char* environmentVariable, const QString& name) {
    const QString set = qEnvironmentVariable(environmentVariable);
    if (!set.isEmpty())
        return set;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const QString dir =
        n > 0 ? QFileInfo(QFile::decodeName(QByteArray(exe, int(n)))).absolutePath() : QString();
    return dir + u'/' + name;
}

} // namespace Rtl
