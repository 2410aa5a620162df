#pragma once
// The report frame: what every report screen has in common, so that a report
// is its query and its columns.
//
//   [pickers above, each after its label]                       (where the report has them)
//   [own pickers, labelled]  <period>  [own pickers]  Lọc  Xuất PDF  Xuất Excel
//   (the row wraps, each label with its field, where the window is narrow)
//   note line                                                   (where the report has one)
//   information line written by each load (a card's figures)   (Label::info)
//   table (a QTableView over a ReportModel: read-only, interactive widths)
//   Đang tải… N dòng  [Hủy]                                     (while a load runs)
//   label under the table (a total or a summary line)           (where the report has one)
//
// The period is a range ("Từ ngày:", "Đến ngày:"), one month, a range of
// months ("Từ tháng:", "Đến tháng:"), one date ("Tại ngày:") or none.
//
// A report derives from ReportFrame, creates its own members and pickers in
// its constructor, then calls build(setup) as its last step; build lays the
// screen out and, when the report loads at construction, starts the first
// load, which therefore sees the report's members.
//
// A load has two halves. load() runs on the GUI thread: it reads the pickers
// and returns the query (ReportQuery, ui/reports/report_loader.h), which the
// frame runs on a worker thread with a read-only connection of its own; the
// rows reach the table in batches while it runs, and the label, the exports
// and the titles of the exports follow once the whole load is in. Until the
// first rows come the table shows the last load; a load that fails or is
// cancelled puts the last load back, and a failure is shown through ui::guard
// ("Không thể lọc" for a refusal). A load() that returns no value leaves the
// table and the label as they are (a report with nothing chosen). A newer
// load cancels an older one, and so does closing the screen.
//
// set_fiscal_year sets 1 January to 31 December of the year (a single date:
// 31 December; months: January to December; one month: December) and
// reloads, or does nothing for a report that keeps its own period
// (Year::ignored). The exports write what the model holds, with the label
// under the table, under the title, subtitle, file names and form code that
// export_spec() gave when that load began.
//
// Inside a host, a report not on view takes its loads when shown: what the
// user sees is the same, and a host of many reports opens without loading
// the pages nobody looks at.

#include "core/db.h"
#include "ui/reports/report_loader.h"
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

class LoadOnShow;

// The title of the warning box for a refused load.
inline constexpr const char* REPORT_LOAD_TITLE = "Không thể lọc";

// What the two exports hand to the PDF and XLSX writers.
struct ReportExport {
    QString title;
    QString subtitle;  // set by the frame: the period and what the page is about
    QString pdf_name = QStringLiteral("bao_cao.pdf");
    QString xlsx_name = QStringLiteral("bao_cao.xlsx");
    QString form_code;  // "Mẫu số S03a-DNN"; empty for none
};

// The XLSX file name of a PDF file name: its ending ".pdf" becomes ".xlsx".
inline QString xlsx_name_for(QString pdf_name) {
    if (pdf_name.endsWith(QLatin1String(".pdf"))) pdf_name.chop(4);
    return pdf_name + QStringLiteral(".xlsx");
}

// A word-wrapped note in plain text, as report screens and hosts show them
// above their tables (a note with markup of the program's own sets rich
// text on it).
QLabel* report_note(const QString& text);

class ReportFrame : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    enum class Period {
        range,        // from_date and to_date
        month,        // period_input, one month ("MM/yyyy")
        month_range,  // from_month and to_month ("MM/yyyy")
        date,         // as_of_date, one day ("Tại ngày:"), today at first
        none,         // no period at all
    };
    // Where the text a load returns goes: none, a total or a summary line
    // under the table, or an information line above it (a card's figures, a
    // count).
    enum class Label { none, total, summary, info };
    enum class Year {
        whole_year,  // set_fiscal_year: the year's period (see above), then reload
        ignored,     // set_fiscal_year does nothing
    };

    struct Setup {
        std::vector<ReportColumn> columns;
        // A row of pickers above the filter row (check boxes of accounts, a
        // list), each after its label; an empty label puts none.
        std::vector<std::pair<QString, QWidget*>> pickers_above;
        // The report's own pickers before the period, each after its label.
        std::vector<std::pair<QString, QWidget*>> pickers_before;
        // The report's own pickers after the period, without labels.
        std::vector<QWidget*> pickers_after;
        // Pickers (of the above) whose change reloads at once: a combo when
        // another entry is chosen, any other widget when its value changes.
        std::vector<QWidget*> reload_on_change;
        Period period = Period::range;
        QString month_label = QStringLiteral("Kỳ:");  // before the month picker
        // Before the two pickers of a range of months.
        std::pair<QString, QString> month_range_labels{QStringLiteral("Từ tháng:"), QStringLiteral("Đến tháng:")};
        // The first day of the range at first; one month before today when none.
        std::optional<QDate> range_start;
        QString filter_text = QStringLiteral("Lọc");  // the text of filter_button
        QString note;                                 // the note line above the table; none when empty
        Label label = Label::none;
        bool load_at_construction = true;
        Year year = Year::whole_year;
        // A page without period widgets that shows the books as they stand
        // (the stock now, the asset register): its exports are dated the day
        // of the load ("Tại ngày dd/MM/yyyy").
        bool as_of_today = false;
        ReportExport exports;
    };

    db::Connection& conn;
    QDateEdit* from_date = nullptr;     // Period::range
    QDateEdit* to_date = nullptr;       // Period::range
    QDateEdit* period_input = nullptr;  // Period::month
    QDateEdit* from_month = nullptr;    // Period::month_range
    QDateEdit* to_month = nullptr;      // Period::month_range
    QDateEdit* as_of_date = nullptr;    // Period::date
    QPushButton* filter_button = nullptr;
    QPushButton* pdf_button = nullptr;
    QPushButton* excel_button = nullptr;
    QLabel* note_label = nullptr;  // Setup::note
    QTableView* table = nullptr;
    ReportModel* model = nullptr;
    QLabel* loading_label = nullptr;       // "Đang tải… N dòng", while a load runs
    QPushButton* cancel_button = nullptr;  // "Hủy", beside it
    QLabel* total_label = nullptr;         // Label::total
    QLabel* summary_label = nullptr;       // Label::summary
    QLabel* info_label = nullptr;          // Label::info (above the table, word-wrapped)

    // Starts a load (inside a host and hidden: at the next show). Errors of
    // load() reach the caller; those of the query are shown when it ends.
    void reload();
    // Runs a load waiting for the show, then waits for the load under way to
    // end, its rows, label and messages shown (tests, exports).
    void finish_load();
    // Stops the load under way; the last load stays on screen.
    void cancel_load();
    bool is_loading() const;
    bool has_pending_load() const;

    // Write what is shown, after finish_load(). A report that prints its own
    // page replaces them.
    virtual void export_pdf();
    virtual void export_excel();
    void set_fiscal_year(int year) override;

    // The range as "yyyy-MM-dd" texts, as the pickers hold it (not checked):
    // from the first day of the first month to the last day of the last month
    // for a range of months.
    std::pair<QString, QString> period() const;
    // The month picker's month as "yyyy-MM".
    QString month() const;
    // The range of months as "yyyy-MM" texts.
    std::pair<QString, QString> months() const;
    // The single date as "yyyy-MM-dd".
    QString as_of() const;
    // The period the page's widgets hold, as the exports print it under the
    // title: "Từ ngày dd/MM/yyyy đến ngày dd/MM/yyyy" (a range), "Tháng
    // MM/yyyy" (a month), "Từ tháng MM/yyyy đến tháng MM/yyyy" (a range of
    // months; one month alone as a month), "Tại ngày dd/MM/yyyy" (a date,
    // and the day of the load for Setup::as_of_today); empty without one.
    QString period_text() const;
    // What the page is about, printed beside its period: each labelled
    // picker (above the filter row and before the period) with its choice,
    // "Đối tượng: KH001 - Công ty A; Tài khoản: 131 - Phải thu ...".
    virtual QString subject_text() const;
    // The label the loads write, whichever it is; none without one.
    QLabel* label() const {
        if (total_label) return total_label;
        return summary_label ? summary_label : info_label;
    }
    // The title, subtitle, names and form code of the load shown (of the
    // pickers as they are before any load). The subtitle is decided here,
    // for every report alike: the period, then on a line of its own what the
    // page is about (period_text(), subject_text()).
    ReportExport shown_export() const;
    // Loads asked for while hidden wait for the next show (a host's pages).
    void set_load_when_shown(bool on);

protected:
    explicit ReportFrame(db::Connection& conn, QWidget* parent = nullptr);

    // Lays the screen out; the derived constructor's last step.
    void build(Setup setup);
    // GUI thread: reads the pickers and returns the query to run. No value:
    // leave the table and the label as they are.
    virtual std::optional<ReportQuery> load() = 0;
    // The title, names and form code of the exports for the pickers as
    // they are now; by default those of the setup. Read when a load starts;
    // the frame sets the subtitle.
    virtual ReportExport export_spec() const { return exports_; }

private slots:
    void _picker_changed();

private:
    void _guarded_reload();
    void _start_load();
    void _loaded(const ReportLoader::Outcome& outcome, const ReportExport& spec);
    void _show_progress(int rows);
    ReportExport _export_now() const;

    ReportExport exports_;
    std::optional<ReportExport> shown_;
    Year year_ = Year::whole_year;
    Period period_ = Period::range;
    bool as_of_today_ = false;
    std::vector<std::pair<QString, QWidget*>> labelled_;  // the pickers above and before the period
    ReportLoader* loader_ = nullptr;
    LoadOnShow* on_show_ = nullptr;
    QString kept_label_;  // the label of the load shown, while the next one runs
};

}  // namespace ui
