#pragma once
// The report frame: what every report screen has in common, so that a report
// is its query and its columns.
//
//   [own pickers, labelled]  Từ ngày: [..]  Đến ngày: [..]  [own pickers]  Lọc  Xuất PDF  Xuất Excel
//   (or one date, "Tại ngày: [..]", and another text in place of "Lọc";
//   the row wraps, each label with its field, where the window is narrow)
//   table (a QTableView over a ReportModel: read-only, interactive widths)
//   label under the table (a total or a summary line), where the report has one
//
// A report derives from ReportFrame, creates its own members and pickers in
// its constructor, then calls build(setup) as its last step; build lays the
// screen out and, when the report loads at construction, runs the first load,
// which therefore sees the report's members. The report supplies load(): it
// reads everything first and returns the rows and the label's text, and only
// then does the frame replace what the table and the label show, so a failing
// query leaves the last load on screen. A load that returns no value leaves
// the table and the label as they are (a report with nothing chosen).
//
// "Lọc" and the two exports run through ui::guard. set_fiscal_year sets
// 1 January to 31 December of the year (a single date: 31 December) and
// reloads, or does nothing for a report that keeps its own period
// (Year::ignored). The exports write what
// the model holds under the report's title, subtitle, file names and form
// code (export_spec()).
//
// Inside a host, a report not on view may take its load when first shown
// (set_load_when_shown): what the user sees is the same, and a host of many
// reports opens without loading the pages nobody looks at.

#include "core/db.h"
#include "ui/reports/report_model.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/screen_protocol.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace ui {

// The title of the warning box for a refused load.
inline constexpr const char* REPORT_LOAD_TITLE = "Không thể lọc";

// What the two exports hand to the PDF and XLSX writers.
struct ReportExport {
    QString title;
    QString subtitle;
    QString pdf_name = QStringLiteral("bao_cao.pdf");
    QString xlsx_name = QStringLiteral("bao_cao.xlsx");
    QString form_code;  // "Mẫu số S03a-DNN"; empty for none
};

// The XLSX file name of a PDF file name: its ending ".pdf" becomes ".xlsx".
inline QString xlsx_name_for(QString pdf_name) {
    if (pdf_name.endsWith(QLatin1String(".pdf"))) pdf_name.chop(4);
    return pdf_name + QStringLiteral(".xlsx");
}

// What one load gives the frame.
struct ReportLoad {
    ReportRows rows;
    QString label;  // the text of the label under the table, where there is one
};

class ReportFrame : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    enum class Period {
        range,  // from_date and to_date
        month,  // period_input, one month ("MM/yyyy")
        date,   // as_of_date, one day ("Tại ngày:"), today at first
        none,   // no period at all
    };
    enum class Label { none, total, summary };
    enum class Year {
        whole_year,  // set_fiscal_year: 1 January to 31 December, then reload
        ignored,     // set_fiscal_year does nothing
    };

    struct Setup {
        std::vector<ReportColumn> columns;
        // The report's own pickers before the dates, each after its label.
        std::vector<std::pair<QString, QWidget*>> pickers_before;
        // The report's own pickers after the dates, without labels.
        std::vector<QWidget*> pickers_after;
        Period period = Period::range;
        QString month_label = QStringLiteral("Kỳ:");  // before the month picker
        // The first day of the range at first; one month before today when none.
        std::optional<QDate> range_start;
        QString filter_text = QStringLiteral("Lọc");  // the text of filter_button
        Label label = Label::none;
        bool load_at_construction = true;
        Year year = Year::whole_year;
        ReportExport exports;
    };

    db::Connection& conn;
    QDateEdit* from_date = nullptr;     // Period::range
    QDateEdit* to_date = nullptr;       // Period::range
    QDateEdit* period_input = nullptr;  // Period::month
    QDateEdit* as_of_date = nullptr;    // Period::date
    QPushButton* filter_button = nullptr;
    QPushButton* pdf_button = nullptr;
    QPushButton* excel_button = nullptr;
    QTableView* table = nullptr;
    ReportModel* model = nullptr;
    QLabel* total_label = nullptr;    // Label::total
    QLabel* summary_label = nullptr;  // Label::summary

    // Loads and shows the result (errors reach the caller; "Lọc" guards).
    void reload();
    void export_pdf();
    void export_excel();
    void set_fiscal_year(int year) override;

    // The range as "yyyy-MM-dd" texts, as the pickers hold it (not checked).
    std::pair<QString, QString> period() const;
    // The month picker's month as "yyyy-MM".
    QString month() const;
    // The single date as "yyyy-MM-dd".
    QString as_of() const;
    // "Từ ngày dd/MM/yyyy đến ngày dd/MM/yyyy", from the pickers.
    QString range_subtitle() const;
    // The label under the table, whichever it is; none without one.
    QLabel* label() const { return total_label ? total_label : summary_label; }

    // A report in a host: loads asked for while hidden wait for the first
    // show (or an export). Off by default.
    void set_load_when_shown(bool on) { load_when_shown_ = on; }
    // While one lives, every report built takes its loads when first shown,
    // its construction load included: a host holds one while it builds its
    // pages.
    // (The shared scope of ui/widgets/load_when_shown.h.)
    using LoadWhenShownScope = ui::LoadWhenShownScope;
    // Runs a load that waits for the first show.
    void load_pending();
    bool has_pending_load() const { return pending_; }

protected:
    explicit ReportFrame(db::Connection& conn, QWidget* parent = nullptr);

    // Lays the screen out; the derived constructor's last step.
    void build(Setup setup);
    // Reads the report. No value: leave the table and the label as they are.
    virtual std::optional<ReportLoad> load() = 0;
    // The title, subtitle, names and form code of the exports; by default
    // those of the setup.
    virtual ReportExport export_spec() const { return exports_; }

    void showEvent(QShowEvent* event) override;

private:
    void _guarded_reload();
    void _load_and_show();

    ReportExport exports_;
    Year year_ = Year::whole_year;
    bool load_when_shown_ = false;
    bool pending_ = false;
};

}  // namespace ui
