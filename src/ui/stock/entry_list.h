#pragma once
// A read-only list of what allocation vouchers recorded (the cost entries
// charged to production orders or to projects, the outputs of a joint
// receipt): a "Tải lại" button over a table whose rows the configured reader
// gives, in the order it gives them. The production section and the
// construction section configure it for their own entries.
//
// A year of entries is tens of thousands of rows: they sit in the report
// frame's compact model, so the cells are formatted only when drawn, and a
// report loader reads them off the GUI thread (ui/reports/report_loader.h);
// the table keeps the last list until the new one comes, and a failing read
// leaves it as it was. Built inside a LoadWhenShownScope, the list reads its
// rows at its first show.

#include "core/db.h"
#include "ui/reports/report_model.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QTableView;

namespace ui {

class ReportLoader;

struct EntryListConfig {
    std::vector<ReportColumn> columns;
    int interactive_column;  // the text column the user may widen
    // Reads the rows to show; it runs off the GUI thread, on a connection of
    // its own.
    ReportRows (*read)(db::Connection& conn);
};

class EntryList : public QWidget {
    Q_OBJECT
public:
    EntryList(db::Connection& conn, EntryListConfig config);

    // Starts reading the rows again and returns.
    void reload();
    // Waits for the read under way, its rows shown (tests).
    void finish_load();

    db::Connection& conn;
    const EntryListConfig config;
    QPushButton* reload_button = nullptr;
    ReportModel* model = nullptr;  // tests read the cells with model->text(row, column)
    QTableView* table = nullptr;

private:
    ReportLoader* loader = nullptr;
};

}  // namespace ui
