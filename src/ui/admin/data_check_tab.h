#pragma once
// "Kiểm tra dữ liệu": runs every data check and lists the findings, one row
// each, in the order of the checks, with a one-line count by severity.

#include "core/db.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace ui {

// Severity -> the text of the first column; any other severity shows as is.
const QMap<QString, QString>& SEVERITY_LABELS();

class DataCheckTab : public QWidget {
public:
    explicit DataCheckTab(db::Connection& conn, QWidget* parent = nullptr);

    // Runs the checks; a failing run leaves the last result on screen.
    void run_check();

    db::Connection& conn;
    QLabel* summary_label;
    QTableWidget* table;
};

}  // namespace ui
