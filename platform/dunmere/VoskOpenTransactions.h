#pragma once
// How many transactions of the database layer are open in this process: a connection's own
// transaction counts from its BEGIN until it is committed, rolled back or lost. Nothing may wait
// for the user while one is open (its rows stay locked for everybody else, and the server ends
// a session idle in a transaction); the tests' dialog stand-ins ask here.

namespace Dunmere {

int OpenTransactions();

// A connection's "its own transaction is open" flag, which keeps the count as it is set and
// cleared.
class TOpenTransactionFlag final {
public:
    TOpenTransactionFlag() = default;
    ~TOpenTransactionFlag() { set(false); }
    TOpenTransactionFlag(const TOpenTransactionFlag&) = delete;
    TOpenTransactionFlag& operator=(const TOpenTransactionFlag&) = delete;

    TOpenTransactionFlag& operator=(bool open) {
        set(open);
        return *this;
    }
    operator bool() const { return m_open; }

private:
    void set(bool open);
    bool m_open = false;
};

} // namespace Dunmere
