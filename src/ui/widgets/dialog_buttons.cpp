#include "ui/widgets/dialog_buttons.h"

#include "ui/widgets/app_event_filter.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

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

void install_dialog_buttons_patch() { install_app_event_filter<DialogButtonsPatch>(); }

}  // namespace ui
