// Asynchronous socket selection for the window layer: a socket notifier per
// watched socket posts the socket message once data waits, then rests until
// the next receive on the socket arms it again.
#include "platform/winui/SocketWatch.h"

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Sockets.h"

#include <QSocketNotifier>

#include <map>

namespace {

// The entry owns its notifier, which has no Qt parent; whoever drops the entry must also delete
// the notifier.
struct Watched {
    QSocketNotifier* notifier = nullptr;
    HWND hwnd = nullptr;
    UINT message = 0;
};

class SocketWatch : public ISocketWatchHook {
public:
    bool Watch(SOCKET s, HWND hwnd, UINT message) override
    {
        // Watching a socket again replaces the earlier watch. Without this the assignment into the
        // map would lose the old notifier while it was still active.
        Unwatch(s);
        Watched w;
        w.hwnd = hwnd;
        w.message = message;
        w.notifier = new QSocketNotifier((qintptr)s, QSocketNotifier::Read);
        QSocketNotifier* notifier = w.notifier;
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, s] {
            auto it = m_sockets.find(s);
            if (it == m_sockets.end())
                return;
            // The notifier would fire again on each turn of the event loop while data is unread,
            // flooding the queue. Disabled here, it yields one message until Rearm.
            it->second.notifier->setEnabled(false);
            ::PostMessage(it->second.hwnd, it->second.message, (WPARAM)s, WSAMAKESELECTREPLY(FD_READ, 0));
        });
        m_sockets[s] = w;
        return true;
    }
    void Rearm(SOCKET s) override
    {
        auto it = m_sockets.find(s);
        if (it != m_sockets.end())
            it->second.notifier->setEnabled(true);
    }
    void Unwatch(SOCKET s) override
    {
        auto it = m_sockets.find(s);
        if (it == m_sockets.end())
            return;
        it->second.notifier->setEnabled(false);
        // Deletion waits for the event loop, so a notifier is not destroyed during its own signal;
        // disabling it first stops further activations.
        it->second.notifier->deleteLater();
        m_sockets.erase(it);
    }
    void Clear()
    {
        for (auto& [s, w] : m_sockets)
            delete w.notifier;
        m_sockets.clear();
    }

private:
    std::map<SOCKET, Watched> m_sockets;
};

SocketWatch g_socketWatch;

} // namespace

namespace winui {

void InstallSocketWatch()
{
    SetSocketWatchHook(&g_socketWatch);
}

void RemoveSocketWatch()
{
    // The hook goes first, so no new watch can arrive while the notifiers are deleted.
    SetSocketWatchHook(nullptr);
    g_socketWatch.Clear();
}

} // namespace winui
