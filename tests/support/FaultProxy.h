#pragma once
// A wire-level proxy between libpq and the test server (over a Unix socket of its own) that loses
// a connection at a chosen moment: it forwards a statement, lets the server run it, keeps back
// the server's answer and closes both sides. A "statement" is one round trip: a simple query, an
// extended-protocol Sync or a function call (large objects). Two further ways to lose it: the
// server stays out of reach after the cut until the test says otherwise, and the server's side
// stays open and silent (a pulled cable: the server process does not learn that its client went).

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// How the server is lost at a sweep's cut: back at once; away (new connections refused) until the
// action has returned; or gone without a word, its side of the connection kept open and its locks
// held (a pulled cable).
enum class TAway { Back, Refused, HalfOpen };

// A sweep case's name: the action's, then how the server was lost.
std::string SweepCaseName(const char* action, TAway away);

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
    // Cuts as the n-th statement is sent, before the server has it (the cable pulled as it went
    // out): with SetHalfOpen the server's process waits on in the state before it.
    void CutBefore(int n);
    // Statements forwarded since the last CutAfter.
    int Statements() const { return m_statements.load(); }
    bool HasCut() const { return m_cut.load(); }
    // Drops every connection now, between statements (an outage the client finds later).
    void CloseAll();
    // New connections are closed at once while set (a server that cannot be reached).
    void SetRefusing(bool refusing) { m_refusing = refusing; }
    // While set, a cut also starts refusing new connections, until this is cleared (which ends
    // the refusal too): the server is away for as long as the test's action runs.
    void SetRefuseUntilCleared(bool on);
    // While set, a cut (and CloseAll) closes only the client's side; the server's side is kept
    // open, unread and unwritten, until ReleaseHalfOpen or the proxy's end.
    void SetHalfOpen(bool on) { m_halfOpen = on; }
    void ReleaseHalfOpen();
    // New connections are taken and never answered while set (a host gone from the network).
    void SetStalling(bool on) { m_stalling = on; }
    // The next connection is told this server process number at its start instead of its own,
    // as when the number it remembers has been given to another process since.
    void SetBackendPid(int pid) { m_fakePid = pid; }
    // New connections go to the server on this socket from now on (a server restored elsewhere);
    // empty: the test server again.
    void SetServer(const QString& socketPath);
    // Server sides kept open by half-open cuts.
    int HalfOpen() const { return m_keptCount.load(); }
    // The next cut loses the server in that way; ClearAway brings it back whole.
    void SetAway(TAway away) {
        SetRefuseUntilCleared(away == TAway::Refused);
        SetHalfOpen(away == TAway::HalfOpen);
    }
    void ClearAway() {
        SetRefuseUntilCleared(false);
        SetHalfOpen(false);
        ReleaseHalfOpen();
    }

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
    std::atomic<bool> m_refuseAfterCut{false};
    std::atomic<bool> m_halfOpen{false};
    std::atomic<bool> m_stalling{false};
    std::atomic<bool> m_release{false};
    std::atomic<int> m_keptCount{0};
    std::atomic<int> m_fakePid{0};
    QString m_defaultServer;
    std::vector<int> m_kept; // server sides of half-open cuts (the loop's thread only)
    std::atomic<bool> m_closeAll{false};
    std::atomic<int> m_cutAt{0};
    std::atomic<bool> m_cutBefore{false};
    std::atomic<int> m_statements{0};
    std::atomic<bool> m_cut{false};
};

} // namespace testsupport
