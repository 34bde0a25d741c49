#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as its Exit command does (framework-internal): the
// signal only notes itself; the user-interface thread then ends the modal boxes and dialogs that
// wait for the user, lets the handlers under them return, and destroys the main window from the
// main message loop, so that everything the program holds is released in its usual order.

#include <QObject>

class QSocketNotifier;
class QTimer;

class TerminationSignals : public QObject {
public:
    // Takes the three signals for as long as it lives; the main message loop is CWinApp::Run's.
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the main message loop is running, so that the main window may go.
    static void SetMainLoopRunning(bool running);

private:
    void Received();
    void EndWhenSafe();

    QSocketNotifier* m_pNotifier = nullptr;  // children of this object
    QTimer* m_pRetry = nullptr;
};
