#pragma once
// Pieces the catalogue screens share: their read-only list, the code cell
// carrying the record's id, the search row, and the addition of a warehouse
// typed into a form (the warehouse catalogue and the quick-add dialog).

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace ui {

// A list with these headers: no editing, the name column (1) in the
// interactive resize mode, widths left to the automatic fitting.
QTableWidget* catalog_table(const QStringList& headers);
// The code cell of a row: the record's id rides on it under Qt::UserRole + 1.
QTableWidgetItem* code_item(const QString& code, qint64 id);
// The id on the code cell of `row`; no value when the row has no code cell.
std::optional<qint64> row_id(const QTableWidget* table, int row);

// Adds the row "Tìm kiếm:" with a search box to `layout` and returns the box.
QLineEdit* add_search_row(QBoxLayout* layout);

// A push button whose click runs `action` through the slot guard over `owner`.
QPushButton* guarded_button(QWidget* owner, const QString& text, std::function<void()> action);

// The account chosen in a warehouse account combo: no value for "(Không gắn
// TK cụ thể)".
std::optional<QString> chosen_account(const QComboBox* account_input);
// Registers the warehouse typed into a form: a missing code or name is
// refused with "Thiếu dữ liệu" / "Vui lòng nhập Mã kho và Tên kho.", the
// engine's refusal shown under "Không thể thêm". `code` and `name` are
// trimmed. True once the warehouse is committed.
bool register_typed_warehouse(QWidget* parent, db::Connection& conn, const QString& code, const QString& name,
                              const QComboBox* account_input);

}  // namespace ui
