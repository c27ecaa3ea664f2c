#include "FaultProxy.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

std::string SweepCaseName(const char* action, TAway away) {
    static const char* aways[] = {"ServerBack", "ServerAway", "HalfOpen"};
    return std::string(action) + aways[int(away)];
}

namespace {

quint32 be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

bool sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// What arrived on fd, appended to the bytes not yet forwarded; false when the side closed.
bool receive(int fd, QByteArray& into) {
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0)
        return false;
    into.append(buf, n);
    return true;
}

// The size of the first whole message in b, 0 while it is not all there. Every message has a
// type byte before its length, but the client's first (startup, or a request for encryption).
qsizetype wholeMessage(const QByteArray& b, bool typed) {
    const qsizetype head = typed ? 5 : 4;
    if (b.size() < head)
        return 0;
    const qsizetype size = (typed ? 1 : 0) + be32(b.constData() + head - 4);
    return b.size() < size ? 0 : size;
}

int connectUnix(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::strncpy(addr.sun_path, p.constData(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct FaultProxy::Link {
    int client = -1;
    int server = -1;
    QByteArray fromClient; // bytes not yet forwarded as whole messages
    QByteArray fromServer;
    bool started = false; // the startup packet went through
    int ends = 0;         // statements forwarded on this link
    int ready = -1;       // ReadyForQuery seen (the first one ends the startup)
    int cutAt = 0;        // the statement of this link after which it is cut (0: none)
    int fakePid = 0;      // told to the client in place of the server process number
    bool dead = false;
    bool serverGone = false; // the server closed its side
};

FaultProxy::FaultProxy() {
    static std::atomic<int> serial{0};
    // Short: a socket's path holds at most 107 bytes, which a deep temporary folder may exceed.
    m_dir = QStringLiteral("/tmp/korvex-proxy-%1-%2").arg(getpid()).arg(serial++);
    QDir().mkpath(m_dir);
    m_port = 6543;
    const QString host = qEnvironmentVariable("PGHOST");
    const QString port = qEnvironmentVariable("PGPORT", QStringLiteral("5432"));
    m_serverPath = host + QStringLiteral("/.s.PGSQL.") + port;
    m_defaultServer = m_serverPath;
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_dir + QStringLiteral("/.s.PGSQL.%1").arg(m_port));
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    ::unlink(path.constData());
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_listen, 16) != 0)
        throw std::runtime_error("fault proxy: cannot listen");
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("fault proxy: no pipe");
    m_thread = std::thread([this] { loop(); });
}

FaultProxy::~FaultProxy() {
    m_stop = true;
    const char c = 0;
    (void)::write(m_wake[1], &c, 1);
    m_thread.join();
    for (auto& l : m_links) {
        ::close(l->client);
        if (l->server >= 0)
            ::close(l->server);
    }
    for (const int fd : m_kept)
        ::close(fd);
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    QDir(m_dir).removeRecursively();
}

QString FaultProxy::ConnInfo() const {
    return QStringLiteral("host=%1 port=%2 dbname=%3")
        .arg(m_dir)
        .arg(m_port)
        .arg(qEnvironmentVariable("PGDATABASE"));
}

void FaultProxy::CutAfter(int n) {
    std::lock_guard lock(m_mutex);
    m_statements = 0;
    m_cut = false;
    m_cutAt = n;
    m_cutBefore = false;
}

void FaultProxy::CutBefore(int n) {
    std::lock_guard lock(m_mutex);
    m_statements = 0;
    m_cut = false;
    m_cutAt = n;
    m_cutBefore = true;
}

void FaultProxy::SetServer(const QString& socketPath) {
    std::lock_guard lock(m_mutex);
    m_serverPath = socketPath.isEmpty() ? m_defaultServer : socketPath;
}

void FaultProxy::SetRefuseUntilCleared(bool on) {
    m_refuseAfterCut = on;
    if (!on)
        m_refusing = false;
}

void FaultProxy::ReleaseHalfOpen() {
    m_release = true;
    const char c = 0;
    (void)::write(m_wake[1], &c, 1);
    while (m_release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FaultProxy::CloseAll() {
    m_closeAll = true;
    const char c = 0;
    (void)::write(m_wake[1], &c, 1);
    // Done when the loop has dropped them.
    while (m_closeAll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FaultProxy::accept() {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (m_refusing) {
        ::close(fd);
        return;
    }
    if (m_stalling) {
        m_kept.push_back(fd);
        m_keptCount = int(m_kept.size());
        return;
    }
    QString path;
    {
        std::lock_guard lock(m_mutex);
        path = m_serverPath;
    }
    const int server = connectUnix(path);
    if (server < 0) {
        ::close(fd);
        return;
    }
    auto link = std::make_unique<Link>();
    link->client = fd;
    link->server = server;
    link->fakePid = m_fakePid.exchange(0);
    m_links.push_back(std::move(link));
}

bool FaultProxy::fromClient(Link& link) {
    if (!receive(link.client, link.fromClient))
        return false;
    QByteArray& b = link.fromClient;
    while (const qsizetype size = wholeMessage(b, link.started)) {
        const char type = link.started ? b.at(0) : 0;
        if (!link.started) {
            // An SSL or encryption request gets its one-byte refusal; the real startup follows.
            const quint32 code = be32(b.constData() + 4);
            if (size == 8 && (code == 80877103 || code == 80877104)) {
                b.remove(0, size);
                if (!sendAll(link.client, "N", 1))
                    return false;
                continue;
            }
            link.started = true;
        } else if (type == 'Q' || type == 'S' || type == 'F') {
            ++link.ends;
            std::lock_guard lock(m_mutex);
            const int count = ++m_statements;
            if (!m_cut && m_cutAt > 0 && count == m_cutAt) {
                m_cut = true;
                link.cutAt = link.ends;
                if (m_refuseAfterCut)
                    m_refusing = true;
                if (m_cutBefore)
                    return false;
            }
        }
        if (!sendAll(link.server, b.constData(), size))
            return false;
        b.remove(0, size);
    }
    return true;
}

bool FaultProxy::fromServer(Link& link) {
    if (!receive(link.server, link.fromServer)) {
        link.serverGone = true;
        return false;
    }
    QByteArray& b = link.fromServer;
    while (const qsizetype size = wholeMessage(b, true)) {
        const char type = b.at(0);
        // The answer to the cut statement is kept back; once the server is done, both sides go.
        if (link.cutAt > 0 && link.ready >= link.cutAt - 1) {
            if (type == 'Z')
                return false;
            b.remove(0, size);
            continue;
        }
        if (type == 'Z')
            ++link.ready;
        // BackendKeyData: the process number, then the key.
        if (type == 'K' && size >= 13 && link.fakePid) {
            const quint32 pid = quint32(link.fakePid);
            for (int i = 0; i < 4; ++i)
                b[5 + i] = char(pid >> (24 - 8 * i));
            link.fakePid = 0;
        }
        if (!sendAll(link.client, b.constData(), size))
            return false;
        b.remove(0, size);
    }
    return true;
}

void FaultProxy::loop() {
    while (!m_stop) {
        if (m_closeAll) {
            for (auto& l : m_links)
                l->dead = true;
        }
        if (m_release) {
            for (const int fd : m_kept)
                ::close(fd);
            m_kept.clear();
            m_keptCount = 0;
            m_release = false;
        }
        for (auto it = m_links.begin(); it != m_links.end();) {
            if ((*it)->dead) {
                // A link the server ended itself has nothing to keep. Counted before the client
                // can see its side close.
                if (m_halfOpen && !(*it)->serverGone) {
                    m_kept.push_back((*it)->server);
                    m_keptCount = int(m_kept.size());
                } else {
                    ::close((*it)->server);
                }
                ::shutdown((*it)->client, SHUT_RDWR);
                ::close((*it)->client);
                it = m_links.erase(it);
            } else {
                ++it;
            }
        }
        m_closeAll = false;
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (auto& l : m_links) {
            fds.push_back({l->client, POLLIN, 0});
            fds.push_back({l->server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR)
            return;
        if (fds[1].revents) {
            char c[64];
            (void)::read(m_wake[0], c, sizeof(c));
        }
        const size_t links = m_links.size();
        for (size_t i = 0; i < links; ++i) {
            Link& l = *m_links[i];
            if (fds[2 + 2 * i].revents && !fromClient(l))
                l.dead = true;
            if (!l.dead && fds[3 + 2 * i].revents && !fromServer(l))
                l.dead = true;
        }
        if (fds[0].revents)
            accept();
    }
}

} // namespace testsupport
