/*
 * Turns termination signals into a callback on the Qt event loop. The handler only writes a byte
 * to a pipe, as little else is permitted inside a signal handler; a notifier on the read end
 * empties the pipe and makes the call.
 */
#include "platform/winui/Termination.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
void (*g_onTerminate)() = nullptr;
QPointer<QSocketNotifier> g_notifier;

extern "C" void OnSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    int saved = errno;
    char byte = 1;
    if (g_pipe[1] >= 0)
        (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

namespace winui {

void InstallTerminationHandler(void (*onTerminate)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    g_onTerminate = onTerminate;
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    if (!g_notifier) {
        // Owned by the application: gone with it, before the statics.
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
        QObject::connect(g_notifier.data(), &QSocketNotifier::activated, g_notifier.data(), [] {
            char bytes[64];
            // The pipe is non-blocking, so the loop ends once it is empty. Signals that pile up
            // before the loop runs share one call.
            while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
            }
            if (g_onTerminate)
                g_onTerminate();
        });
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
        sigaddset(&mask, s);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
}

} // namespace winui
