#pragma once
// Helper programs of the system (scanning, PDF rendering) are built beside its own binaries.

#include <QString>

namespace Rtl {

// The helper named by the environment variable, else the program called name in the folder of
// the running binary.
QString HelperProgram(const char* environmentVariable, const QString& name);

} // namespace Rtl
