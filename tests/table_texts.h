#pragma once
// What a screen test reads back from tables and from the scripted prompts.

#include "ui/reports/report_model.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>

namespace testing_support {

// The texts of a table row, "<none>" for a cell without an item.
inline QStringList row_texts(const QTableWidget* t, int r) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << (t->item(r, c) ? t->item(r, c)->text() : QString("<none>"));
    return out;
}

// The column headers of a table.
inline QStringList headers(const QTableWidget* t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
    return out;
}

// The texts of a report's row as shown, and its column headers.
inline QStringList row_texts(const ui::ReportModel* m, int r) {
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c) out << m->text(r, c);
    return out;
}
inline QStringList headers(const ui::ReportModel* m) {
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c) out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The push button of `root` that shows `text`, or none.
inline QPushButton* button_with_text(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The last prompt shown was of this kind, title and text.
inline void expect_prompt(const ui::ScriptedPrompts& prompts, const QString& kind, const QString& title,
                          const QString& text) {
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, kind);
    EXPECT_EQ(prompts.last()->title, title);
    EXPECT_EQ(prompts.last()->text, text);
}

}  // namespace testing_support
