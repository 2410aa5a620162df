#include "ui/widgets/dialog_buttons.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace ui {

bool DialogButtonsPatch::eventFilter(QObject* watched, QEvent* event) {
    // Polish comes once per widget, before it is first shown: the flags are
    // set while the window does not exist yet, so nothing flickers.
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            const Qt::WindowFlags wanted = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
            if (dialog->isWindow() && (dialog->windowFlags() & wanted) != wanted)
                dialog->setWindowFlags(dialog->windowFlags() | wanted);
        }
    }
    return QObject::eventFilter(watched, event);
}

void install_dialog_buttons_patch() {
    static QPointer<DialogButtonsPatch> installed;
    if (installed || !qApp) return;
    installed = new DialogButtonsPatch(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace ui
