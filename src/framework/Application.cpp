/*
 * Wraps every event delivery in a DispatchScope and runs deferred deletions on request.
 */
#include "framework/Application.h"

#include "framework/WndBridge.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Lasts until the handler returns; nested deliveries nest their scopes.
    WndBridge::DispatchScope scope;
    return QApplication::notify(receiver, event);
}

void Application::DeletePendingWidgets()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
