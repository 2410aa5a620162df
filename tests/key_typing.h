#pragma once
// Typing into a field as a person does.

#include <QLineEdit>
#include <QString>
#include <QTest>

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

}  // namespace testing_support
