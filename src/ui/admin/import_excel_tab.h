#pragma once
// "Cập nhật danh mục từ Excel": saves the template (a workbook, or its CSV
// form) of a kind of import and imports a chosen XLSX, XLSM or CSV file of that kind, then lists what
// was taken and which rows failed. The import itself is import_excel's.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QPushButton;
class QTextEdit;

namespace ui {

// One kind of import: what the user reads and the key of the template and
// of the import.
struct ImportKind {
    QString label;
    QString key;
};

// The four kinds, in the order of the kind box.
const std::vector<ImportKind>& IMPORT_KINDS();

class ImportExcelTab : public QWidget {
public:
    explicit ImportExcelTab(db::Connection& conn, QWidget* parent = nullptr);

    // The kind whose key the kind box holds.
    std::optional<ImportKind> current_kind() const;
    // "Tải file mẫu": saves the template of the current kind, a workbook
    // whose code columns are text (or its CSV form).
    void download_template();
    // "Chọn file & Import": imports a chosen file of the current kind.
    void do_import();

    db::Connection& conn;
    QComboBox* kind_combo;
    QPushButton* template_button;
    QPushButton* import_button;
    QTextEdit* result_text;
};

}  // namespace ui
