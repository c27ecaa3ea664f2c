#pragma once
// A wire-level proxy between libpq and the test server (over a Unix socket of its own) that loses
// a connection at a chosen moment: it forwards a statement, lets the server run it, keeps back
// the server's answer and closes both sides. A "statement" is one round trip: a simple query, an
// extended-protocol Sync or a function call (large objects).

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class FaultProxy final {
public:
    FaultProxy();
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // Connection string through the proxy to the current test database.
    QString ConnInfo() const;
    // Cuts after the server ran the n-th statement from now on (1-based, over all connections);
    // 0 cuts nothing. Counting starts again.
    void CutAfter(int n);
    // Statements forwarded since the last CutAfter.
    int Statements() const { return m_statements.load(); }
    bool HasCut() const { return m_cut.load(); }
    // Drops every connection now, between statements (an outage the client finds later).
    void CloseAll();
    // New connections are closed at once while set (a server that cannot be reached).
    void SetRefusing(bool refusing) { m_refusing = refusing; }

private:
    struct Link;
    void loop();
    void accept();
    bool fromClient(Link& link);
    bool fromServer(Link& link);

    QString m_dir;
    int m_port = 0;
    QString m_serverPath;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Link>> m_links;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refusing{false};
    std::atomic<bool> m_closeAll{false};
    std::atomic<int> m_cutAt{0};
    std::atomic<int> m_statements{0};
    std::atomic<bool> m_cut{false};
};

} // namespace testsupport
