#pragma once
// The platform's application object (framework-internal). It marks the delivery of every event,
// so that a window destroyed while an event is being handled is deleted once the handling is over.

#include <QApplication>

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Deletes what was left for deletion once the handlers have returned.
    static void DeletePendingWidgets();
};
