#include "framework/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <array>
#include <cerrno>
#include <csignal>

#include "core/Log.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"

namespace {

constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};
// How often a wait for the handlers to return looks again.
constexpr int kRetryMs = 10;

// The self-pipe: the signal handler may do no more than write a byte to it.
int g_pipe[2] = {-1, -1};
bool g_mainLoopRunning = false;

extern "C" void NoteSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals()
{
    m_pRetry = new QTimer(this);
    m_pRetry->setSingleShot(true);
    m_pRetry->setInterval(kRetryMs);
    QObject::connect(m_pRetry, &QTimer::timeout, this, &TerminationSignals::EndWhenSafe);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        AfxLogWarning(LogArea::Framework,
                      "no pipe for the termination signals: they end the program abruptly");
        return;
    }
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    QObject::connect(m_pNotifier, &QSocketNotifier::activated, this, &TerminationSignals::Received);
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls under way (a driver's wait for the card) go on; the signal is acted on after.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (m_pNotifier == nullptr) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::SetMainLoopRunning(bool running)
{
    g_mainLoopRunning = running;
}

void TerminationSignals::Received()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    AfxLog(LogArea::Framework, "a termination signal: the program ends as Exit ends it");
    EndWhenSafe();
}

void TerminationSignals::EndWhenSafe()
{
    // A box or dialog that waits for the user is answered as its Escape would, so that the
    // handler under it returns.
    if (auto* pModal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        pModal->reject();
        m_pRetry->start();
        return;
    }
    if (!g_mainLoopRunning || QThread::currentThread()->loopLevel() > 1) {
        m_pRetry->start();
        return;
    }
    if (CWnd* pMainWnd = AfxGetMainWnd(); pMainWnd != nullptr && pMainWnd->IsWindow()) {
        pMainWnd->DestroyWindow();
    } else {
        QCoreApplication::quit();
    }
}
