#pragma once
// "Truyền/nhận dữ liệu chi nhánh": the export of the vouchers of a date range
// to a branch exchange file, and the import of such a file from another
// branch. The file and its checks are branch_transfer's.

#include "core/db.h"

#include <QWidget>

class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace ui {

class ExportBranchTab : public QWidget {
public:
    explicit ExportBranchTab(db::Connection& conn, QWidget* parent = nullptr);

    // "Xuất file dữ liệu...": asks where, writes the file, reports the count;
    // a failed write is shown and leaves the last result.
    void export_data();

    db::Connection& conn;
    QDateEdit* from_date;
    QDateEdit* to_date;
    QPushButton* export_button;
    QLabel* result_label;
};

class ImportBranchTab : public QWidget {
public:
    explicit ImportBranchTab(db::Connection& conn, QWidget* parent = nullptr);

    // "Chọn file & Nhập dữ liệu...": imports a chosen file and lists the
    // counts and the vouchers refused; a refused file leaves the last report.
    void import_data();

    db::Connection& conn;
    QPushButton* import_button;
    QTextEdit* result_text;
};

class BranchTransferTab : public QWidget {
public:
    explicit BranchTransferTab(db::Connection& conn, QWidget* parent = nullptr);

    QTabWidget* tabs;
    ExportBranchTab* export_tab;
    ImportBranchTab* import_tab;
};

}  // namespace ui
