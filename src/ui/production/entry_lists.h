#pragma once
// The two read-only lists of what the production allocation vouchers
// recorded: the outputs of the receipts with several outputs
// (OutputEntriesTab) and the cost entries charged to orders
// (OrderCostEntriesTab). One list serves both: a "Tải lại" button over a
// table whose rows the configured reader gives, in the order it gives them.

#include "core/db.h"
#include "ui/production/production_widgets.h"

#include <QStringList>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace ui::production_tab {

struct EntryListConfig {
    QStringList headers;
    int interactive_column;  // the text column the user may widen
    // Reads the rows, then refills `table` with them.
    void (*fill)(db::Connection& conn, QTableWidget* table);
};

class EntryList : public QWidget, public SectionPage {
    Q_OBJECT
public:
    EntryList(db::Connection& conn, EntryListConfig config);

    // Refills the table.
    void reload();
    void refresh_page() override { reload(); }

    db::Connection& conn;
    const EntryListConfig config;
    QPushButton* reload_button = nullptr;
    QTableWidget* table = nullptr;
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
