#pragma once
// The two read-only lists of what the production allocation vouchers
// recorded: the outputs of the receipts with several outputs
// (OutputEntriesTab) and the cost entries charged to orders
// (OrderCostEntriesTab), each the shared entry list (ui/stock/entry_list.h)
// configured with its columns and reader, and a page of the section that a
// change of page reloads.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/stock/entry_list.h"

namespace ui::production_tab {

// "Chứng từ phân bổ": one row per output of a receipt with several outputs,
// with the weight that shared the cost and the unit cost received.
class OutputEntriesTab : public EntryList, public SectionPage {
    Q_OBJECT
public:
    static const EntryListConfig CONFIG;
    explicit OutputEntriesTab(db::Connection& conn) : EntryList(conn, CONFIG) {}
    void refresh_page() override { reload(); }
};

// "Chứng từ phân bổ CPSX": one row per cost entry of every element.
class OrderCostEntriesTab : public EntryList, public SectionPage {
    Q_OBJECT
public:
    static const EntryListConfig CONFIG;
    explicit OrderCostEntriesTab(db::Connection& conn) : EntryList(conn, CONFIG) {}
    void refresh_page() override { reload(); }
};

}  // namespace ui::production_tab
