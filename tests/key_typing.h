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

}  // namespace testing_support
