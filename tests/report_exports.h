#pragma once
// Exporting a report as the user does: "Xuất Excel" then "Xuất PDF", each
// save dialog answered with the given path.

#include "ui/reports/report_frame.h"
#include "ui/widgets/prompts.h"

#include <QPushButton>
#include <QTest>

namespace testing_support {

// Clears what `prompts` recorded, then exports `report` to `xlsx` and `pdf`.
// `prompts.asked` then holds the two save dialogs (their proposed names in
// `text`) and what followed each.
inline void export_both(ui::ReportFrame& report, ui::ScriptedPrompts& prompts, const QString& xlsx,
                        const QString& pdf) {
    prompts.clear();
    prompts.answer(xlsx);
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    prompts.answer(pdf);
    QTest::mouseClick(report.pdf_button, Qt::LeftButton);
}

// The names the two exports of `report` propose ("Xuất PDF" first), each
// save dialog cancelled.
inline QStringList proposed_names(ui::ReportFrame& report, ui::ScriptedPrompts& prompts) {
    prompts.clear();
    prompts.answer(QString());
    QTest::mouseClick(report.pdf_button, Qt::LeftButton);
    prompts.answer(QString());
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    QStringList out;
    for (const auto& asked : prompts.asked) out << asked.text;
    return out;
}

}  // namespace testing_support
