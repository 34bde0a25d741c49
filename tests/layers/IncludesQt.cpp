// Compiles only where Qt's headers can be seen.
#include <QWidget>

int QtWidgetSize()
{
    return static_cast<int>(sizeof(QWidget));
}
