#pragma once
// The two read-only lists of what the production allocation vouchers
// recorded: the outputs of the receipts with several outputs
// (OutputEntriesTab) and the cost entries charged to orders
// (OrderCostEntriesTab). One list serves both: a "Tải lại" button over a
// table whose rows the configured reader gives, in the order it gives them.
// The rows sit in the report frame's compact model (a year of cost entries
// is tens of thousands of rows), so the cells are formatted only when drawn,
// and they are read off the GUI thread by a report loader: the table keeps
// the last list until the new one comes.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/reports/report_loader.h"
#include "ui/reports/report_model.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QTableView;

namespace ui::production_tab {

struct EntryListConfig {
    std::vector<ReportColumn> columns;
    int interactive_column;  // the text column the user may widen
    // Reads the rows to show.
    ReportRows (*read)(db::Connection& conn);
};

class EntryList : public QWidget, public SectionPage {
    Q_OBJECT
public:
    EntryList(db::Connection& conn, EntryListConfig config);

    // Starts reading the rows again and returns; a failing read leaves the
    // table as it was.
    void reload();
    // Waits for the read under way, its rows shown (tests).
    void finish_load();
    void refresh_page() override { reload(); }

    db::Connection& conn;
    const EntryListConfig config;
    QPushButton* reload_button = nullptr;
    ReportModel* model = nullptr;  // tests read the cells with model->text(row, column)
    QTableView* table = nullptr;

private:
    ReportLoader* loader = nullptr;
};

// "Chứng từ phân bổ": one row per output of a receipt with several outputs,
// with the weight that shared the cost and the unit cost received.
class OutputEntriesTab : public EntryList {
    Q_OBJECT
public:
    static const EntryListConfig CONFIG;
    explicit OutputEntriesTab(db::Connection& conn) : EntryList(conn, CONFIG) {}
};

// "Chứng từ phân bổ CPSX": one row per cost entry of every element.
class OrderCostEntriesTab : public EntryList {
    Q_OBJECT
public:
    static const EntryListConfig CONFIG;
    explicit OrderCostEntriesTab(db::Connection& conn) : EntryList(conn, CONFIG) {}
};

}  // namespace ui::production_tab
