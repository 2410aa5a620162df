#pragma once
// Gives every dialog of the program minimise and maximise buttons: long
// lists and reports open in dialogs, and the user may want them out of the
// way or full-screen. Installed once at start-up, right after the
// application object exists; it watches every widget as it is first
// prepared for showing and adds the two button hints to each QDialog.

#include <QObject>

class QEvent;

namespace ui {

class DialogButtonsPatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the patch on the application; later calls do nothing.
void install_dialog_buttons_patch();

}  // namespace ui
