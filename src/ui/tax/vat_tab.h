#pragma once
// The VAT declaration section: the output and input VAT invoice listings of a
// period one above the other, their VAT totals, the credit carried in from
// the period before, the VAT payable or carried forward
// (vat_report::vat_declaration), and their CSV and reference XML files. A
// month or quarter filed with the lock shows the declaration filed, with the
// books' reading beside it where the two differ (vat_report::read_declaration).
// Reads only.
//
// Each listing is read off the GUI thread by a report loader into the model
// of its table (ui/reports/report_loader.h), both at once; a listing that
// fails keeps the rows it showed. Built inside the main window, a load asked
// for while the section is hidden (the fiscal year changed) waits for its
// next show.

#include "core/db.h"
#include "tax/vat_report.h"
#include "ui/reports/report_loader.h"
#include "ui/reports/report_model.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

#include <utility>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;

namespace ui {

class LoadOnShow;

// Writes a listing row into `rows` as one table row, in the columns of a
// listing table: voucher date and number, invoice serial, number and date,
// partner, tax code (a text, as written), description, goods value, rate as
// written ("10%", "KCT"), VAT and the row's note.
void add_listing_row(ReportRows& rows, const vat_report::VatListingView& row);
// The columns those rows fill, the VAT column under `vat_header`.
std::vector<ReportColumn> listing_columns(const QString& vat_header);
// The description's column of a listing table with the tax code.
inline constexpr int LISTING_DESCRIPTION_COLUMN = 7;

class VatTab : public QWidget, public TakesFiscalYear {
public:
    explicit VatTab(db::Connection& conn, QWidget* parent = nullptr);

    // A listing table over a model of its own.
    QTableView* make_table();
    // Starts reading both listings for the dates in the boxes.
    void reload();
    // Runs a load waiting for the show and waits for the loads under way,
    // their rows and totals shown (tests).
    void finish_load();
    // Whether a load waits for the next show.
    bool has_pending_load() const;
    void set_fiscal_year(int year) override;
    // "output" for the sales listing, anything else for the purchases.
    void export_csv(const QString& kind);
    void export_xml(const QString& kind);

    // The period of each listing shown, as its last complete load read it
    // (empty before the first); the CSV files are of these periods.
    std::pair<QString, QString> output_period() const { return output_.shown; }
    std::pair<QString, QString> input_period() const { return input_.shown; }
    QDateEdit* from_date;
    QDateEdit* to_date;
    QTableView* output_table;
    QTableView* input_table;
    ReportModel* output_model;
    ReportModel* input_model;
    QLabel* output_total_label;
    QLabel* input_total_label;
    QLabel* carried_in_label;
    QLabel* summary_label;
    // A filed period: what the figures above are, and whether a
    // supplementary declaration is due (vat_report::filed_text).
    QLabel* filed_label;
    // Where the books now read otherwise than the declaration filed: the two
    // side by side, line by line ("Chỉ tiêu", "Tờ khai đã lưu", "Sổ sách hiện
    // nay"); hidden otherwise.
    QTableWidget* comparison_table;

private:
    // Where the period's filed declaration differs from the books, asks
    // whether to write its listing anyway (vat_report::listing_differs_text);
    // true to go on.
    bool confirm_listing_of(const QString& from, const QString& to);
    struct Side;
    void _start_load();
    // What a side's load read besides its rows.
    struct Read {
        double vat = 0;
        qint64 rows = 0;
        // Read with the input listing: the declaration, as filed and as the
        // books read it (the credit carried in, the adjustments for
        // corrections on the VAT accounts).
        vat_report::DeclarationReading declaration;
    };
    void _side_loaded(Side& side, const ReportLoader::Outcome& outcome, const Read& read,
                      const std::pair<QString, QString>& period);
    Side& _side(bool output);

    db::Connection& conn;
    LoadOnShow* on_show_ = nullptr;
    struct Side {
        ReportLoader* loader = nullptr;
        Read shown_read;  // of the rows shown
        QLabel* total = nullptr;
        QPushButton* csv = nullptr;
        QString total_text;                 // "Tổng thuế GTGT đầu ra: "
        std::pair<QString, QString> shown;  // the period of the rows shown
    };
    Side output_;
    Side input_;
};

}  // namespace ui
