#pragma once
// What a report screen test reads back from a report's table.

#include "table_texts.h"
#include "ui/reports/report_frame.h"

#include <QStringList>

namespace testing_support {

// The texts of a report's row as shown, and its column headers.
inline QStringList row_texts(const ui::ReportFrame& report, int row) { return row_texts(report.model, row); }
inline QStringList headers(const ui::ReportFrame& report) { return headers(report.model); }

// Every row of a report, its cells joined by '|'.
inline QStringList all_rows(const ui::ReportFrame& report) {
    QStringList out;
    for (int r = 0; r < report.model->rowCount(); ++r) out << row_texts(report, r).join(QLatin1Char('|'));
    return out;
}

}  // namespace testing_support
