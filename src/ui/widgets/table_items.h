#pragma once
// Table cells for amounts, quantities and dates, so that every table shows
// numbers and dates the same way:
//   money_item  right-aligned, "," between thousands, no decimals by default;
//   qty_item    centred, two decimals by default;
//   date_item   shown dd/MM/yyyy, the value passed kept under Qt::UserRole.
// Texts come from numtext and date_utils. A table sorted on such a column
// orders by the value (9 before 10,000; dates by day, month and year), not
// by the shown text. A cell the user edits is ordered by its new text.
// Each maker returns a new item that the caller hands to setItem.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace ui {

QTableWidgetItem* money_item(double value, int decimals = 0);
QTableWidgetItem* qty_item(double value, int decimals = 2);

QTableWidgetItem* date_item(const std::optional<QString>& value);
inline QTableWidgetItem* date_item(const QString& value) { return date_item(std::optional<QString>(value)); }
inline QTableWidgetItem* date_item(const char* value) { return date_item(QString::fromUtf8(value)); }

// A read-only list table with `headers`: column `interactive_column` in the
// interactive resize mode, no stretch of the last column, rows 28 high; the
// row chosen is kept when it is filled again (keep_chosen_row).
QTableWidget* make_list_table(const QStringList& headers, int interactive_column);

// The columns of a table of journal lines.
inline const QStringList JOURNAL_LINE_HEADERS = {QStringLiteral("TK Nợ"), QStringLiteral("TK Có"),
                                                 QStringLiteral("Số tiền"), QStringLiteral("Khoản mục CP"),
                                                 QStringLiteral("Ghi chú")};
// Fills a table of JOURNAL_LINE_HEADERS with journal line rows
// (debit_account, credit_account, amount, cost_item, note), one per row; an
// absent cost item or note shows as empty text.
void fill_journal_lines(QTableWidget* table, const std::vector<db::Row>& lines);

}  // namespace ui
