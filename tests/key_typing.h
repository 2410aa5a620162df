#pragma once
// Typing into a field as a person does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace testing_support {

// Types the text key by key; Vietnamese letters arrive as the text of a key
// event, as an input method delivers them.
inline void type(QLineEdit* field, const QString& text) {
    field->clear();
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Types the text key by key into `widget` as it stands (the focus, the
// selection and the text kept): ASCII as the keys of a keyboard, Vietnamese
// letters as the text of a key event.
inline void keys(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClicks(widget, QString(ch));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Where a key typed now goes: the list a box opened (a completer's, which
// takes Enter and Tab) while it shows, else the widget holding the cursor.
inline QWidget* key_target() {
    return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
}

// One notch of the mouse wheel (away from the user: down the page) with the
// pointer resting on `widget`, the widget under the pointer.
inline void wheel_notch(QWidget* widget, int notches = -1) {
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent turn(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &turn);
}

// `text` copied (as from a spreadsheet's cells) and pasted with Ctrl+V into
// `widget`, which holds the cursor.
inline void paste(QWidget* widget, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

// The point of `edit` a click puts the cursor at `position` from (the middle
// of the row).
inline QPoint point_of(QLineEdit* edit, int position) {
    const int y = edit->height() / 2;
    for (int x = 0; x < edit->width(); ++x)
        if (edit->cursorPositionAt(QPoint(x, y)) == position) return QPoint(x, y);
    return QPoint(edit->width() - 1, y);
}

// A click of the left button into `edit` at the cursor position `position`,
// as the mouse gives the focus.
inline void click_at(QLineEdit* edit, int position) {
    QTest::mouseClick(edit, Qt::LeftButton, {}, point_of(edit, position));
}

// A double-click of the left button at `at` in `widget`, as the window
// system delivers it: a click, then a press, the double-click and the
// release.
inline void double_click(QWidget* widget, const QPoint& at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// A triple-click: a double-click and a third click at once.
inline void triple_click(QWidget* widget, const QPoint& at) {
    double_click(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// A point of `edit` inside its character at `index` (the middle of the row).
inline QPoint point_in_character(QLineEdit* edit, int index) {
    const int y = edit->height() / 2;
    int left = -1, right = -1;
    for (int x = 0; x < edit->width(); ++x) {
        const int at = edit->cursorPositionAt(QPoint(x, y));
        if (at == index && left < 0) left = x;
        if (at == index + 1 && right < 0) right = x;
    }
    // The cursor goes after the character from its middle on: the middle is
    // where index + 1 begins; a little before it lies inside the character.
    if (right > 0) return QPoint(std::max(left, right - 2), y);
    return QPoint(edit->width() - 2, y);
}

// A window of a field, `box` and a further field, shown and active, the
// cursor in the first field; styled with `sheet` when one is given.
template <class Box>
struct BoxBetweenFields {
    QWidget window;
    QLineEdit* before = new QLineEdit;
    Box* box;
    QLineEdit* after = new QLineEdit;

    explicit BoxBetweenFields(Box* made, const QString& sheet = QString()) : box(made) {
        if (!sheet.isEmpty()) window.setStyleSheet(sheet);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }
    // The line edit typing goes to.
    QLineEdit* edit() const {
        if (auto* own = qobject_cast<QLineEdit*>(box)) return own;
        return box->template findChild<QLineEdit*>();
    }
};

}  // namespace testing_support
