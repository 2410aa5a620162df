#pragma once
// The VAT declaration section: the output and input VAT invoice listings of a
// period one above the other, their VAT totals, the VAT payable or carried
// forward, and their CSV and reference XML files. Reads only.

#include "core/db.h"
#include "tax/vat_report.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

#include <vector>

class QDateEdit;
class QLabel;
class QTableWidget;

namespace ui {

// Writes the listing rows into `table`, one table row per listing row.
void fill_table(QTableWidget* table, const std::vector<vat_report::VatListingRow>& rows);

class VatTab : public QWidget, public TakesFiscalYear {
public:
    explicit VatTab(db::Connection& conn, QWidget* parent = nullptr);

    QTableWidget* make_table();
    void reload();
    void set_fiscal_year(int year) override;
    // "output" for the sales listing, anything else for the purchases.
    void export_csv(const QString& kind);
    void export_xml(const QString& kind);

    std::vector<vat_report::VatListingRow> output_rows;
    std::vector<vat_report::VatListingRow> input_rows;
    QDateEdit* from_date;
    QDateEdit* to_date;
    QTableWidget* output_table;
    QTableWidget* input_table;
    QLabel* output_total_label;
    QLabel* input_total_label;
    QLabel* summary_label;

private:
    db::Connection& conn;
};

}  // namespace ui
