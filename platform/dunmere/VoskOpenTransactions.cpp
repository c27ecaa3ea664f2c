#include "VoskOpenTransactions.h"

#include <atomic>

namespace Dunmere {

namespace {
std::atomic<int> g_open{0};
} // namespace

int OpenTransactions() {
    return g_open.load();
}

void TOpenTransactionFlag::set(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    g_open += open ? 1 : -1;
}

} // namespace Dunmere
