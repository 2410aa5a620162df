// The report frame's variants, its model, its loads off the GUI thread and
// its hosts, on small probe reports whose queries the tests control.
#include "core/app_clock.h"
#include "core/errors.h"
#include "export_file_reader.h"
#include "support.h"
#include "ui/reports/account_picker.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/section_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>

using testing_support::DbTest;

namespace {

// A query that writes one row and gives its label.
ui::ReportQuery one_row(const QString& code, double amount, const QString& label = QString()) {
    // Everything is captured by value because the query runs later, on a worker thread, when the
    // arguments of one_row are gone. A row becomes part of the result with add(), and the returned
    // string is the label shown after the load.
    return [code, amount, label](db::Connection&, ui::ReportRows& rows) {
        rows.text(0, code).number(1, amount).add();
        return label;
    };
}

// A report whose load is a test's function; its picker exists before the
// frame is built, so the construction load can read it. The subtitle of its
// exports is the picker's text.
class ProbeReport : public ui::ReportFrame {
public:
    using Loader = std::function<std::optional<ui::ReportQuery>(ProbeReport&)>;
    // The order matters here: loader_ is set before the body runs, and the picker is filled before
    // build, which may start the first load at once. That call reaches the load() below, because
    // the object already is a ProbeReport while this body runs.
    ProbeReport(db::Connection& conn, std::function<void(Setup&, ProbeReport&)> configure, Loader loader)
        : ReportFrame(conn), loader_(std::move(loader)) {
        picker = new QComboBox();
        picker->addItem("A", "a");
        Setup setup;
        setup.columns = {ui::text_column("Mã"), ui::amount_column("Số tiền")};
        // Gets the report itself as well as the setup, so a test can place the picker in the
        // layout or add entries before the frame is built.
        configure(setup, *this);
        build(std::move(setup));
    }
    QComboBox* picker;
    // Counts the calls of load(), including those that throw or return no query. It goes up as
    // soon as a load starts, so tests can check it without waiting for the rows.
    int loads = 0;
    QStringList seen;  // what each load read from the picker

protected:
    // Reads the widgets and returns the query to run on the worker. The pickers have to be read
    // here, on the GUI thread, and their values captured by the query. An empty optional means
    // that there is nothing to load.
    std::optional<ui::ReportQuery> load() override {
        ++loads;
        seen << picker->currentData().toString();
        return loader_(*this);
    }
    // The picker's choice as the form code: what the exports took.
    ui::ReportExport export_spec() const override {
        // Starts from the frame's own settings, so the title and names given in the setup are kept
        // and the form code alone is replaced.
        ui::ReportExport spec = ReportFrame::export_spec();
        spec.form_code = picker->currentText();
        return spec;
    }

private:
    Loader loader_;
};

// Keeps the two columns set by the constructor and the frame's defaults for everything else.
auto no_setup = [](ui::ReportFrame::Setup&, ProbeReport&) {};

// The texts of a row of the frame's layout: labels and buttons by their
// text, other widgets by their class; a label kept with its field counts as
// the two.
void add_texts(const QLayout* row, QStringList& out) {
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        // Stretches and nested layouts have no widget of their own and are passed over.
        if (!w) continue;
        // The tests go from the specific to the general. A plain QWidget with a layout is a
        // container and is entered recursively; comparing the class name exactly keeps subclasses
        // such as ui::DateBox from being taken apart. A check box falls to the last branch and
        // appears as QCheckBox, not by its caption.
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            out << b->text();
        else if (QString::fromLatin1(w->metaObject()->className()) == "QWidget" && w->layout())
            add_texts(w->layout(), out);
        else
            out << QString::fromLatin1(w->metaObject()->className());
    }
}

QStringList row_texts(const QLayout* row) {
    QStringList out;
    add_texts(row, out);
    return out;
}

// The rows of the frame's layout that hold widgets side by side, top down.
std::vector<QStringList> layout_rows(const ui::ReportFrame& report) {
    std::vector<QStringList> out;
    // The cast is unchecked and relies on the frame's outer layout being a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(report.layout());
    // Widgets put straight into the column, such as the table and the note, are not layouts and so
    // leave no entry. That is why the expected rows do not mention them.
    for (int i = 0; i < column->count(); ++i)
        if (const QLayout* row = column->itemAt(i)->layout()) out.push_back(row_texts(row));
    return out;
}

// Collects the shown, formatted texts of one column from top to bottom, so a test can compare the
// whole content at once, including its length.
QStringList model_column(const ui::ReportModel* model, int column) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) out << model->text(r, column);
    return out;
}

// A query that writes `before` rows, says so, waits until the test opens
// the gate, then writes `after` more (or fails). The test opens the gate
// before anything that waits for the worker, and an Opener makes sure of it
// at the end of a test that stops early.
struct Gate {
    // Two one-way signals: the worker counts down written when its first rows are in, and the test
    // counts down opened to let it go on. A latch cannot be used twice, so every gated load needs
    // a new Gate.
    std::latch written{1};
    std::latch opened{1};
    std::atomic<bool> is_open{false};
    // Both a test and its Opener may call this. The exchange lets just the first call count down,
    // because taking a latch below zero is undefined behaviour.
    void open() {
        if (!is_open.exchange(true)) opened.count_down();
    }
    // Waits for the first rows, then lets their batch reach the model.
    void wait_for_first_rows() {
        // Returns once the worker has written the rows; they are not in the model yet, since
        // batches are handed over as events of the GUI thread. Processing the events is what
        // delivers them.
        written.wait();
        QCoreApplication::processEvents();
    }
};
// Declare it after the report: locals are destroyed in reverse order, so the gate opens before the
// report's destructor waits for its worker. The other way round, a test that stops early would
// hang.
struct Opener {
    std::shared_ptr<Gate> gate;
    ~Opener() { gate->open(); }
};
// The query holds its own share of the gate, so the latches stay alive for the worker even if the
// test's pointer goes first.
ui::ReportQuery gated_rows(const std::shared_ptr<Gate>& gate, int before, int after, bool fail = false) {
    return [gate, before, after, fail](db::Connection&, ui::ReportRows& rows) {
        for (int i = 0; i < before; ++i) rows.text(0, "B").number(1, i).add();
        gate->written.count_down();
        // Blocks the worker thread, not the GUI. Until the gate opens, anything that waits for
        // this load would never return.
        gate->opened.wait();
        for (int i = 0; i < after; ++i) rows.text(0, "C").number(1, i).add();
        // A plain runtime_error, not a RefusalError, so the frame treats it as a fault. It is
        // thrown after all the rows, which makes it a failure with partial results already handed
        // over.
        if (fail) throw std::runtime_error("disk I/O error");
        return QStringLiteral("Dư cuối kỳ: %1").arg(before + after);
    };
}

// How many descriptors of this process are open on `file`.
int open_handles(const QString& file) {
    // Canonical paths are compared so that symbolic links in the path do not hide a match. The
    // file must exist, as Qt returns an empty path otherwise.
    const QString target = QFileInfo(file).canonicalFilePath();
    int n = 0;
    // Linux lists the open descriptors of the process here as symbolic links. QDir::System is
    // added so that links to things other than plain files and directories are listed too.
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System))
        if (QFileInfo(fd.symLinkTarget()).canonicalFilePath() == target) ++n;
    return n;
}

class ReportFrameTest : public DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2025, 3, 31)); }
    // Starts a load with the button and waits until it has ended, whether it succeeded, failed or
    // gave no query.
    static void press(ProbeReport& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    // Collects warnings and errors as well as file dialogs. Tests check the list even when they
    // expect it to be empty.
    ui::ScriptedPrompts prompts;
};

TEST_F(ReportFrameTest, LayoutVariants) {
    const QStringList buttons = {"Lọc", "Xuất PDF", "Xuất Excel"};
    // The label and the cancel button are in the layout even while hidden, so this row appears in
    // every variant.
    const QStringList loading = {"", "Hủy"};  // the line under the table, hidden while no load runs
    struct Case {
        const char* name;
        std::function<void(ui::ReportFrame::Setup&, ProbeReport&)> configure;
        std::vector<QStringList> rows;
    } cases[] = {
        {"plain", no_setup, {QStringList{"Từ ngày:", "ui::DateBox", "Đến ngày:", "ui::DateBox"} + buttons, loading}},
        {"labelled before",
         [](auto& s, auto& r) {
             // A picker given with a caption is laid out as a pair, which add_texts flattens into
             // the caption followed by the widget.
             s.pickers_before = {{"Tài khoản:", r.picker}};
         },
         {QStringList{"Tài khoản:", "QComboBox", "Từ ngày:", "ui::DateBox", "Đến ngày:", "ui::DateBox"} + buttons,
          loading}},
        {"unlabelled after",
         [](auto& s, auto& r) { s.pickers_after = {r.picker}; },
         {QStringList{"Từ ngày:", "ui::DateBox", "Đến ngày:", "ui::DateBox", "QComboBox"} + buttons, loading}},
        {"month",
         [](auto& s, auto&) {
             s.period = ui::ReportFrame::Period::month;
             s.month_label = "Kỳ lương:";
         },
         {QStringList{"Kỳ lương:", "ui::DateBox"} + buttons, loading}},
        {"months",
         [](auto& s, auto&) { s.period = ui::ReportFrame::Period::month_range; },
         {QStringList{"Từ tháng:", "ui::DateBox", "Đến tháng:", "ui::DateBox"} + buttons, loading}},
        {"no period", [](auto& s, auto&) { s.period = ui::ReportFrame::Period::none; }, {buttons, loading}},
        {"a row above",
         [](auto& s, auto& r) {
             // The empty caption of the check box produces no label at all, so the expected row
             // goes straight from QComboBox to QCheckBox.
             s.period = ui::ReportFrame::Period::none;
             s.pickers_above = {{"Tài khoản:", r.picker}, {"", new QCheckBox("131")}};
         },
         {{"Tài khoản:", "QComboBox", "QCheckBox"}, buttons, loading}},
    };
    for (const Case& c : cases) {
        ProbeReport report(conn, c.configure, [](ProbeReport&) { return one_row("x", 1); });
        report.finish_load();
        EXPECT_EQ(layout_rows(report), c.rows) << c.name;
        // The note label is created just when the setup has a note, so code that uses it must
        // check for null.
        EXPECT_FALSE(report.note_label) << c.name;
    }

    // The note line stands right above the table; the month boxes show MM/yyyy.
    ProbeReport noted(
        conn,
        [](auto& s, auto&) {
            s.note = "Lưu ý: số liệu tham khảo.";
            s.period = ui::ReportFrame::Period::month_range;
        },
        [](ProbeReport&) { return one_row("x", 1); });
    // Stops the test if the label is missing, because the lines below read through the pointer.
    ASSERT_TRUE(noted.note_label);
    EXPECT_EQ(noted.note_label->text(), "Lưu ý: số liệu tham khảo.");
    EXPECT_TRUE(noted.note_label->wordWrap());
    auto* column = static_cast<QVBoxLayout*>(noted.layout());
    // Neighbouring indexes in the column mean that nothing stands between the note and the table.
    EXPECT_EQ(column->indexOf(noted.note_label) + 1, column->indexOf(noted.table));
    EXPECT_EQ(noted.from_month->displayFormat(), "MM/yyyy");
    EXPECT_EQ(noted.to_month->displayFormat(), "MM/yyyy");
}

TEST_F(ReportFrameTest, PeriodsAndTheFiscalYear) {
    // Built on 31 March: from the last day of February, to today.
    ProbeReport eager(conn, no_setup, [](ProbeReport& r) { return one_row(r.period().first, 1); });
    // One month before 31 March would be 31 February, so the start falls back to the 28th.
    EXPECT_EQ(eager.period(), std::make_pair(QString("2025-02-28"), QString("2025-03-31")));
    EXPECT_EQ(eager.loads, 1);  // at construction, after the report's own picker exists
    EXPECT_EQ(eager.seen, QStringList{"a"});
    eager.finish_load();
    // The loader put the start of the period into the row when it was called, so the cell shows
    // which dates the load really used.
    EXPECT_EQ(eager.model->text(0, 0), "2025-02-28");
    eager.from_date->setDate(QDate(2025, 1, 5));  // a date alone loads nothing
    EXPECT_EQ(eager.loads, 1);
    eager.set_fiscal_year(2024);
    eager.finish_load();
    // Two loads, not three: the edited date started none, and the fiscal year both replaced it and
    // reloaded.
    EXPECT_EQ(eager.loads, 2);
    EXPECT_EQ(eager.model->text(0, 0), "2024-01-01");
    EXPECT_EQ(eager.period_text(), "Từ ngày 01/01/2024 đến ngày 31/12/2024");

    ProbeReport lazy(
        conn, [](auto& s, auto&) { s.load_at_construction = false; }, [](ProbeReport&) { return one_row("x", 1); });
    EXPECT_EQ(lazy.loads, 0);
    press(lazy);
    EXPECT_EQ(lazy.loads, 1);

    // Each period takes the fiscal year its own way, a month its last month.
    using Period = ui::ReportFrame::Period;
    // The periods before and after the year changes to 2024. A single month moves to December, a
    // range of months covers January to December, and a single date has no from and to, so both
    // strings stay empty.
    struct Case {
        Period period;
        std::pair<QString, QString> before, after;
    } cases[] = {
        {Period::month, {"2025-03-01", "2025-03-31"}, {"2024-12-01", "2024-12-31"}},
        {Period::month_range, {"2025-03-01", "2025-03-31"}, {"2024-01-01", "2024-12-31"}},
        {Period::date, {}, {}},
    };
    for (const Case& c : cases) {
        ProbeReport report(
            conn, [&](auto& s, auto&) { s.period = c.period; }, [](ProbeReport&) { return one_row("x", 1); });
        EXPECT_EQ(report.period(), c.before) << int(c.period);
        report.set_fiscal_year(2024);
        EXPECT_EQ(report.period(), c.after) << int(c.period);
        // One load from the construction and one from the new year. The count is right without
        // waiting, because load() is called at once and just its query runs in the background.
        EXPECT_EQ(report.loads, 2) << int(c.period);
    }
    ProbeReport months(
        conn, [](auto& s, auto&) { s.period = Period::month_range; }, [](ProbeReport&) { return one_row("x", 1); });
    months.from_month->setDate(QDate(2024, 2, 1));
    months.to_month->setDate(QDate(2024, 2, 1));
    EXPECT_EQ(months.months(), std::make_pair(QString("2024-02"), QString("2024-02")));
    // Months are turned into full days: the end is the last day of the month, the 29th in the leap
    // year 2024.
    EXPECT_EQ(months.period(), std::make_pair(QString("2024-02-01"), QString("2024-02-29")));
    ProbeReport day(
        conn, [](auto& s, auto&) { s.period = Period::date; }, [](ProbeReport&) { return one_row("x", 1); });
    day.set_fiscal_year(2024);
    // For a report on a single day, the year sets that day to 31 December, read through as_of
    // instead of period.
    EXPECT_EQ(day.as_of(), "2024-12-31");

    // A month report may keep its month whatever the fiscal year.
    ProbeReport monthly(
        conn,
        [](auto& s, auto&) {
            s.period = Period::month;
            s.year = ui::ReportFrame::Year::ignored;
        },
        [](ProbeReport&) { return one_row("x", 1); });
    EXPECT_EQ(monthly.month(), "2025-03");
    EXPECT_EQ(monthly.period_input->displayFormat(), "MM/yyyy");
    monthly.set_fiscal_year(2024);
    EXPECT_EQ(monthly.month(), "2025-03");
    // With the year ignored there is no reload either, so just the construction load is counted.
    EXPECT_EQ(monthly.loads, 1);

    ProbeReport timeless(
        conn, [](auto& s, auto&) { s.period = Period::none; }, [](ProbeReport&) { return one_row("x", 1); });
    timeless.set_fiscal_year(2024);
    EXPECT_EQ(timeless.loads, 1);
    // Without a period the date boxes are not created and the pointers stay null. A new year then
    // has nothing to change and starts no load.
    EXPECT_FALSE(timeless.from_date);
}

TEST_F(ReportFrameTest, AFailedOrEmptyLoadLeavesWhatIsShown) {
    // Captured by reference, so the same report can load properly first and then fail in a
    // different way at each press.
    int mode = 0;
    ProbeReport report(
        conn, [](auto& s, auto&) { s.label = ui::ReportFrame::Label::summary; },
        [&](ProbeReport&) -> std::optional<ui::ReportQuery> {
            // Thrown while load() itself runs, before there is a query, whereas the modes 2 and 3
            // throw inside the query. All of them have to leave the shown rows alone.
            if (mode == 1) throw RefusalError("Chưa chọn tài khoản.");  // reading the pickers
            if (mode == 2)
                return [](db::Connection&, ui::ReportRows&) -> QString { throw RefusalError("Kỳ đã khóa."); };
            if (mode == 3)
                return [](db::Connection&, ui::ReportRows&) -> QString { throw std::runtime_error("disk I/O error"); };
            // No query and no exception: the load is dropped without a message.
            if (mode == 4) return std::nullopt;
            return one_row("111", 1500000, "Dư cuối kỳ: 1,500,000");
        });
    // Gives the report a good load to fall back on; the checks in the loop compare against its row
    // and label.
    report.finish_load();
    ASSERT_EQ(report.model->rowCount(), 1);
    for (int m : {1, 2, 3, 4}) {
        mode = m;
        press(report);
        EXPECT_EQ(report.model->rowCount(), 1) << m;
        EXPECT_EQ(report.model->text(0, 1), "1,500,000") << m;
        EXPECT_EQ(report.summary_label->text(), "Dư cuối kỳ: 1,500,000") << m;
        // A failure must also end the loading state, or the exports would stay locked.
        EXPECT_FALSE(report.is_loading()) << m;
    }
    // Four failed attempts but three messages, since the empty optional asks nothing.
    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(prompts.asked[0].kind, "warning");
    EXPECT_EQ(prompts.asked[0].title, "Không thể lọc");
    EXPECT_EQ(prompts.asked[0].text, "Chưa chọn tài khoản.");
    EXPECT_EQ(prompts.asked[1].kind, "warning");
    EXPECT_EQ(prompts.asked[1].text, "Kỳ đã khóa.");
    // A RefusalError is shown as a warning with its own text, wherever it was thrown; other
    // exceptions become a critical error.
    EXPECT_EQ(prompts.asked[2].kind, "critical");
    EXPECT_EQ(prompts.asked[2].title, "Lỗi");
}

TEST_F(ReportFrameTest, ModelCellLooksAndSorting) {
    ui::ReportModel model;
    model.set_columns(
        {ui::date_column("Ngày"), ui::text_column("Mã"), ui::amount_column("Số tiền"), ui::quantity_column("SL")});
    // The number given is the count of columns, which has to match the columns set on the model.
    ui::ReportRows rows(4);
    rows.text(0, "2024-12-01").text(1, "111").number(2, 10000).number(3, 1.5).add();
    // Column 3 is left out, and its cell reads as empty text, not as 0.
    rows.text(0, "2024-02-15").text(1, "").number(2, 9).add();
    model.set_rows(std::move(rows));
    // A later batch comes after the rows shown.
    ui::ReportRows more(4);
    // Bold applies to the row being built, so it is called before add().
    more.text(1, "Cộng").number(2, -1234567.5).bold().add();
    // In UTF-8 this character takes three bytes, so the text is 900 bytes long for 300 characters;
    // a length mixed up between the two would show.
    const QString long_text(300, QChar(0x1EA1));  // "ạ", past any one-byte length
    // Puts text into a quantity column: a cell follows what was written to it, and the column's
    // number format does not apply.
    more.text(1, long_text).number(2, 20000).text(3, "x").add();
    model.append_rows(std::move(more));
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.text(3, 1), long_text);
    EXPECT_EQ(model.text(3, 2), "20,000");
    EXPECT_EQ(model.rows().text_at(3, 3), "x");

    EXPECT_EQ(model.text(0, 0), "01/12/2024");
    // The display text is formatted for reading, while UserRole gives the stored value.
    EXPECT_EQ(model.index(0, 0).data(Qt::UserRole).toString(), "2024-12-01");
    EXPECT_EQ(model.text(0, 3), "1.50");
    EXPECT_EQ(model.index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(model.index(0, 2).data(Qt::UserRole).toDouble(), 10000);
    // Amounts are shown without decimals, and the half is rounded away from zero: -1,234,567.5
    // becomes -1,234,568.
    EXPECT_EQ(model.text(2, 2), "-1,234,568");
    EXPECT_EQ(model.text(1, 1), "");
    EXPECT_EQ(model.text(1, 3), "");
    // An empty cell has no alignment of its own, unlike the filled one in the same column above.
    EXPECT_FALSE(model.index(1, 3).data(Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(model.index(0, 1).data(Qt::FontRole).isValid());
    EXPECT_TRUE(model.index(2, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Số tiền");

    // By value, not by the shown text: 9 before 10,000; days in date order.
    model.sort(2, Qt::AscendingOrder);
    // The values in order are -1,234,567.5, 9, 10,000 and 20,000, so the total row moves to the
    // top: bold rows are sorted like the others.
    EXPECT_EQ(model.text(0, 1), "Cộng");
    EXPECT_EQ(model.text(1, 2), "9");
    EXPECT_EQ(model.text(2, 2), "10,000");
    model.sort(0, Qt::DescendingOrder);
    // Compared as shown, "15/02/2024" would be the larger text; compared as 2024-12-01 and
    // 2024-02-15, December comes first.
    EXPECT_EQ(model.text(0, 0), "01/12/2024");
    EXPECT_EQ(model.text(1, 0), "15/02/2024");

    // Replacing the rows gives the old ones back.
    const ui::ReportRows old = model.set_rows(ui::ReportRows(4));
    // The rows come back by value, which is what allows a caller to keep them and put them back
    // later.
    EXPECT_EQ(old.size(), 4);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ReportFrameTest, ExportsCarryTheLoadShownAndItsLabel) {
    ProbeReport report(
        conn,
        [](auto& s, auto&) {
            s.label = ui::ReportFrame::Label::summary;
            s.exports.title = "SỔ THỬ";
        },
        [](ProbeReport& r) {
            // The label is put together while the pickers are read, so it names the choice that
            // this load was made with.
            return one_row("111", 1500000, "Dư cuối kỳ: " + r.picker->currentText() + " 1,500,000");
        });
    report.finish_load();
    EXPECT_EQ(report.shown_export().form_code, "A");
    report.picker->addItem("B", "b");
    report.picker->setCurrentIndex(1);  // chosen, not loaded
    // The export settings are kept from the last finished load. Read fresh from the picker, they
    // would say B above rows that were loaded for A.
    EXPECT_EQ(report.shown_export().form_code, "A");

    const QString xlsx = tmp.path("so.xlsx");
    const QString pdf = tmp.path("so.pdf");
    // The answer has to be queued before the click, because the file dialog is asked for while the
    // click is being handled.
    prompts.answer(xlsx);
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    prompts.answer(pdf);
    QTest::mouseClick(report.pdf_button, Qt::LeftButton);
    // One message for each finished export. The assertion also guards the file reading below,
    // which needs both files.
    ASSERT_EQ(prompts.count("information"), 2);
    QStringList cells;
    for (const auto& cell : export_reader::read_sheet(xlsx).cells) cells << cell.value;
    EXPECT_TRUE(cells.contains("SỔ THỬ"));
    EXPECT_TRUE(cells.contains("A"));
    // The choice that was made but not loaded must not appear anywhere in the sheet.
    EXPECT_FALSE(cells.contains("B"));
    EXPECT_TRUE(cells.contains("Dư cuối kỳ: A 1,500,000")) << cells.join(" | ").toStdString();
    const QString text = export_reader::pdf_flat_text(pdf);
    EXPECT_TRUE(text.contains("Dư cuối kỳ: A 1,500,000")) << text.toStdString();

    // Once loaded, the exports follow.
    press(report);
    EXPECT_EQ(report.shown_export().form_code, "B");
}

// A report that prints a page of its own in place of its table.
class PrintedReport : public ProbeReport {
public:
    using ProbeReport::ProbeReport;
    // Replaces the table export as a whole: the page and the file name come from here, not from
    // the export settings. The PDF button must reach it through the virtual call.
    void export_pdf() override { ui::export_html_to_pdf(this, "<p>Mã vạch 8930001</p>", "ma_vach.pdf"); }
};

TEST_F(ReportFrameTest, AReportReplacesAnExport) {
    PrintedReport report(conn, no_setup, [](ProbeReport&) { return one_row("x", 1); });
    report.finish_load();
    const QString pdf = tmp.path("ma_vach.pdf");
    prompts.answer(pdf);
    QTest::mouseClick(report.pdf_button, Qt::LeftButton);
    ASSERT_FALSE(prompts.asked.empty());
    // The proposed name is the one given in the override, which shows that the frame's own export
    // did not run.
    EXPECT_EQ(prompts.asked.front().text, "ma_vach.pdf");
    EXPECT_TRUE(export_reader::pdf_flat_text(pdf).contains("Mã vạch 8930001"));
}

TEST_F(ReportFrameTest, APickerWhoseChangeReloads) {
    auto* option = new QCheckBox("Gồm TK con");
    ProbeReport report(
        conn,
        [option](auto& s, auto& r) {
            // The second entry is added before the frame is built, so filling the picker does not
            // count as a change that reloads.
            r.picker->addItem("B", "b");
            s.period = ui::ReportFrame::Period::none;
            s.pickers_before = {{"Đối tượng:", r.picker}};
            s.pickers_after = {option};
            // Both widgets start a load by themselves when they change, without the filter button.
            // Combo boxes and check boxes are both accepted.
            s.reload_on_change = {r.picker, option};
            s.load_at_construction = false;
        },
        [](ProbeReport& r) { return one_row(r.picker->currentData().toString(), 1); });
    EXPECT_EQ(report.loads, 0);
    report.picker->setCurrentIndex(1);
    report.finish_load();
    // The load reads the new entry, not the one from before the change: the list holds "b" alone.
    EXPECT_EQ(report.seen, QStringList{"b"});
    EXPECT_EQ(report.model->text(0, 0), "b");
    option->setChecked(true);
    // The check box reloads as well. The count goes up when the load starts, so no wait is needed.
    EXPECT_EQ(report.loads, 2);
    report.picker->setCurrentIndex(1);  // the same entry: no change
    EXPECT_EQ(report.loads, 2);
}

TEST_F(ReportFrameTest, TheAccountPicker) {
    ui::AccountPicker all(conn);
    // The stored data of an entry is the bare code, while its text is the code, " - " and the
    // name.
    EXPECT_EQ(all.itemData(0).toString(), "000");
    EXPECT_TRUE(all.itemText(0).startsWith("000 - "));
    EXPECT_TRUE(all.isEditable());
    ASSERT_TRUE(all.completer());
    // Typing any part of an entry finds it, by code or by name and in either case.
    EXPECT_EQ(all.completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(all.completer()->caseSensitivity(), Qt::CaseInsensitive);
    // Done after the picker was filled, so just the second reading of the accounts can drop 1112.
    db::exec(conn, "UPDATE accounts SET active = 0 WHERE code = '1112'");
    all.setCurrentIndex(all.findData("131"));
    all.load_accounts();  // again from the chart, the choice kept
    EXPECT_EQ(all.findData("1112"), -1);
    // Reloading rebuilds the list, so the selection has to be found again by its code, not by its
    // old position.
    EXPECT_EQ(all.code(), "131");
    all.setEditText("1112 - Ngoại tệ");  // typed: an account out of use counts too
    // The code is taken from the typed text, up to the separator, even though no entry of the list
    // matches it.
    EXPECT_EQ(all.code(), "1112");
    all.setEditText(" ");
    // Blank text gives an empty code instead of the one selected before.
    EXPECT_EQ(all.code(), "");

    const auto codes = [](const ui::AccountPicker& picker) {
        QStringList out;
        for (int i = 0; i < picker.count(); ++i) out << picker.itemData(i).toString();
        return out;
    };
    // Accounts qualify by the start of their code. An inactive one stays out even when its prefix
    // fits, as 1112 shows below.
    ui::AccountPicker cash(conn, {.prefixes = {"111", "112"}, .codes = {}});
    EXPECT_FALSE(codes(cash).isEmpty());
    for (const QString& code : codes(cash))
        EXPECT_TRUE(code.startsWith("111") || code.startsWith("112")) << code.toStdString();
    EXPECT_FALSE(codes(cash).contains("1112"));
    // Here the codes must match exactly. The result is in code order, not in the order given, and
    // the unknown 9999 is left out without an error.
    ui::AccountPicker debts(conn, {.prefixes = {}, .codes = {"331", "131", "9999"}});
    EXPECT_EQ(codes(debts), (QStringList{"131", "331"}));
}

TEST_F(ReportFrameTest, RowsStreamInAndTheLabelAndExportsWaitForTheWholeLoad) {
    auto gate = std::make_shared<Gate>();
    // Lets the construction load run with the simple query, so there is an earlier result on
    // screen when the gated load starts.
    bool gated = false;
    ProbeReport report(
        conn, [](auto& s, auto&) { s.label = ui::ReportFrame::Label::summary; },
        [&](ProbeReport&) { return gated ? gated_rows(gate, 150, 1000) : one_row("111", 5, "Dư cuối kỳ: 5"); });
    // Placed after the report on purpose, so that it is destroyed first and the worker can end.
    Opener opener{gate};
    report.finish_load();
    gated = true;
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    gate->wait_for_first_rows();

    // The first rows are on screen while the query still runs.
    const int first = report.model->rowCount();
    // How many of the 150 rows the first batch holds is up to the frame, so the test accepts any
    // count from 1 to 150.
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 150);
    // The old row with 111 is gone as soon as the first batch arrives; new rows are not added
    // below it.
    EXPECT_EQ(report.model->text(0, 0), "B");
    EXPECT_TRUE(report.is_loading());
    EXPECT_FALSE(report.loading_label->isHidden());
    EXPECT_EQ(report.loading_label->text(), QString("Đang tải… %1 dòng").arg(first));
    EXPECT_FALSE(report.cancel_button->isHidden());
    // Exports are locked during a load, since the table does not hold the full result yet.
    EXPECT_FALSE(report.pdf_button->isEnabled());
    EXPECT_FALSE(report.excel_button->isEnabled());
    EXPECT_EQ(report.summary_label->text(), "");  // not the last load's, not yet this one's

    // Must come before finish_load, which would otherwise wait for a worker that is itself waiting
    // for the gate.
    gate->open();
    report.finish_load();
    // 150 rows before the gate and 1,000 after it, in the order they were written, so the last
    // index is 1149.
    EXPECT_EQ(report.model->rowCount(), 1150);
    EXPECT_EQ(report.model->text(1149, 0), "C");
    EXPECT_EQ(report.summary_label->text(), "Dư cuối kỳ: 1150");
    EXPECT_FALSE(report.is_loading());
    EXPECT_TRUE(report.loading_label->isHidden());
    EXPECT_TRUE(report.cancel_button->isHidden());
    // The buttons come back together with the label, once the whole load is in.
    EXPECT_TRUE(report.pdf_button->isEnabled());
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(ReportFrameTest, ALoadCancelledOrFailedMidwayPutsTheLastLoadBack) {
    // Cancelling and failing share the same outcome and differ in how the load ends and in whether
    // an error is shown.
    struct Case {
        const char* name;
        bool fail;
        bool by_button;
    } cases[] = {{"cancelled", false, true}, {"failed", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        // Made anew in each round because the latches cannot be reset.
        auto gate = std::make_shared<Gate>();
        bool gated = false;
        ProbeReport report(
            conn,
            [](auto& s, auto&) {
                s.label = ui::ReportFrame::Label::total;
                s.exports.title = "SỔ THỬ";
            },
            [&](ProbeReport&) { return gated ? gated_rows(gate, 150, 10, c.fail) : one_row("111", 5, "Tổng: 5"); });
        Opener opener{gate};
        report.finish_load();
        gated = true;
        report.picker->addItem("B", "b");
        // The gated load is started with B, so finding form code A afterwards proves that the
        // export settings were restored along with the rows.
        report.picker->setCurrentIndex(1);
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        gate->wait_for_first_rows();
        // Confirms that the new rows had already replaced the old one; otherwise there would be
        // nothing to put back.
        ASSERT_EQ(report.model->text(0, 0), "B");
        // Opened before the cancel button is pressed too, since stopping a load may wait for its
        // worker.
        gate->open();
        if (c.by_button)
            QTest::mouseClick(report.cancel_button, Qt::LeftButton);
        else
            report.finish_load();
        // The single old row is back and none of the partial rows remain, however many had
        // arrived.
        EXPECT_EQ(model_column(report.model, 0), QStringList{"111"});
        EXPECT_EQ(report.total_label->text(), "Tổng: 5");
        EXPECT_EQ(report.shown_export().form_code, "A");
        EXPECT_FALSE(report.is_loading());
        EXPECT_TRUE(report.loading_label->isHidden());
        EXPECT_TRUE(report.excel_button->isEnabled());
        // A cancel is the user's own wish and gives no error; a failure gives exactly one.
        EXPECT_EQ(prompts.count("critical"), c.fail ? 1 : 0);
    }
}

TEST_F(ReportFrameTest, ANewerLoadCancelsTheOlder) {
    auto gate = std::make_shared<Gate>();
    // Numbers the loads so that the first is the slow one behind the gate and the next answers at
    // once.
    int load = 0;
    ProbeReport report(
        conn, [](auto& s, auto&) { s.load_at_construction = false; },
        [&](ProbeReport&) { return ++load == 1 ? gated_rows(gate, 150, 500) : one_row("second", 2); });
    Opener opener{gate};
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    gate->wait_for_first_rows();
    // Frees the first worker before the second press, as the new load has to stop the old one.
    gate->open();
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    QCoreApplication::processEvents();  // whatever the first load had posted
    report.finish_load();
    // Batches of the first load that were still on their way must be dropped, or rows with B or C
    // would stand beside the new one.
    EXPECT_EQ(model_column(report.model, 0), QStringList{"second"});
}

TEST_F(ReportFrameTest, ClosingTheScreenMidLoadStopsItsWorker) {
    // Counted before the report exists, so the checks below measure just what its worker adds,
    // whatever the test's own connection holds.
    const int before = open_handles(db::db_path());
    auto gate = std::make_shared<Gate>();
    auto report =
        std::make_unique<ProbeReport>(conn, no_setup, [&](ProbeReport&) { return gated_rows(gate, 150, 100000); });
    Opener opener{gate};
    // By now the worker has surely opened its connection, as it has already run part of the query.
    gate->wait_for_first_rows();
    EXPECT_EQ(open_handles(db::db_path()), before + 1);  // the worker's own connection
    // The destructor below stops the worker, which it could not do while the worker is held at the
    // gate. Many rows are still to be written then, so this is a close in the middle of a load.
    gate->open();
    report.reset();
    QCoreApplication::processEvents();  // what the worker posted goes nowhere
    // The engine keeps the handle of a closed connection while another
    // connection of the process holds the file (as the program's own does,
    // the file keeping a write-ahead log), and gives it to the next one
    // opened: a new reader takes no handle beside it, so none is in use.
    EXPECT_LE(open_handles(db::db_path()), before + 1);
    auto next_reader = db::get_read_only_connection(db::db_path());
    EXPECT_EQ(db::scalar(*next_reader, "SELECT COUNT(*) FROM accounts").toInt() > 0, true);
    EXPECT_EQ(open_handles(db::db_path()), before + 1);
}

TEST_F(ReportFrameTest, PartsReadSideBySideComeInTheirOrder) {
    // The loader sees this variable by reference, but the query copies its value at the start of a
    // load, so the worker threads do not touch the test's variable.
    int failing = -1;
    ProbeReport report(
        conn,
        [](auto& s, auto&) {
            s.load_at_construction = false;
            s.label = ui::ReportFrame::Label::total;
        },
        [&](ProbeReport&) -> std::optional<ui::ReportQuery> {
            return [failing](db::Connection& conn, ui::ReportRows& rows) {
                // Sized in advance so that the parts, which may run at the same time, write to
                // separate elements and need no lock.
                std::vector<int> read(3, 0);
                // The inner conn and rows hide the outer ones on purpose: a part has to use the
                // connection and the row buffer it is given, not those of the whole query.
                ui::read_in_parts(conn, rows, 3, [&](db::Connection& conn, int part, ui::ReportRows& rows) {
                    if (part == failing) throw RefusalError("Không đọc được phần này.");
                    read[static_cast<size_t>(part)] = db::scalar(conn, "SELECT COUNT(*) FROM accounts").toInt();
                    for (int i = 0; i < 300; ++i) rows.text(0, QString::number(part)).number(1, i).add();
                });
                return QStringLiteral("Mỗi phần đọc %1, %2, %3 tài khoản").arg(read[0]).arg(read[1]).arg(read[2]);
            };
        });
    press(report);
    ASSERT_EQ(report.model->rowCount(), 900);
    for (int part = 0; part < 3; ++part) {
        // Rows are joined by part number, not by which part finished first: part 0 fills rows 0 to
        // 299, part 1 rows 300 to 599 and part 2 rows 600 to 899.
        EXPECT_EQ(report.model->text(part * 300, 0), QString::number(part));
        EXPECT_EQ(report.model->text(part * 300 + 299, 1), "299");
    }
    const int accounts = db::scalar(conn, "SELECT COUNT(*) FROM accounts").toInt();
    // A single arg() fills all three places marked %1, so the line expects the same count from
    // each part.
    EXPECT_EQ(report.total_label->text(), QString("Mỗi phần đọc %1, %1, %1 tài khoản").arg(accounts));

    // A part that fails fails the load: the last one stays.
    failing = 2;
    press(report);
    // Two parts succeed and one fails, yet none of the new rows are kept; a result with a gap
    // would look complete.
    EXPECT_EQ(report.model->rowCount(), 900);
    ASSERT_TRUE(prompts.last());
    // The exception keeps its type and text on the way out of the part, so the user reads the
    // refusal itself.
    EXPECT_EQ(prompts.last()->text, "Không đọc được phần này.");

    // A long period is cut into consecutive spans, a month stays whole.
    const auto spans = ui::split_period("2024-01-01", "2024-12-31");
    ASSERT_GE(spans.size(), 1u);
    // The number of spans is not fixed, but a year is cut into no more than four.
    EXPECT_LE(spans.size(), 4u);
    EXPECT_EQ(spans.front().first, "2024-01-01");
    EXPECT_EQ(spans.back().second, "2024-12-31");
    // Each span starts the day after the one before it ends. A gap would lose postings, and an
    // overlap would count them twice.
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_EQ(QDate::fromString(spans[i - 1].second, Qt::ISODate).addDays(1),
                  QDate::fromString(spans[i].first, Qt::ISODate));
    EXPECT_EQ(ui::split_period("2024-03-01", "2024-03-31"),
              (std::vector<std::pair<QString, QString>>{{"2024-03-01", "2024-03-31"}}));
}

// Hosts two probe reports, if asked a page whose construction throws, and a label that is no
// report. Pages are built during the constructor, which is why their factories can capture its
// arguments by reference.
class ProbeHost : public ui::ReportHost {
public:
    ProbeHost(db::Connection& conn, const ProbeReport::Loader& loader, bool broken_page = false) {
        for (const char* title : {"Một", "Hai"})
            reports.push_back(add_report(title, [&] { return new ProbeReport(conn, no_setup, loader); }));
        if (broken_page)
            broken = add_report("Hỏng", [&]() -> ProbeReport* { throw RefusalError("Thiếu bảng dữ liệu."); });
        add_report("Ba", [] { return new QLabel("không nhận năm"); });
    }
    // Plain pointers for the tests to look at; the pages themselves sit in the host's tabs.
    std::vector<ProbeReport*> reports;
    // Stays null when the page fails, as add_report then has no report to return.
    ProbeReport* broken = nullptr;
};

TEST_F(ReportFrameTest, HostedReportsLoadWhenFirstShown) {
    ProbeHost host(conn, [](ProbeReport& r) { return one_row(r.period().first, 1); });
    // The probe asks for a load at construction, but inside a host that is not shown the load is
    // put off.
    EXPECT_EQ(host.reports[0]->loads, 0);  // not even the construction load
    host.set_fiscal_year(2024);            // every page takes the year, the label is passed over
    for (ProbeReport* r : host.reports) {
        EXPECT_EQ(r->loads, 0);
        EXPECT_EQ(r->period().first, "2024-01-01");
        // The period changes at once while the load stays pending. Several changes before the
        // first show therefore cost a single load.
        EXPECT_TRUE(r->has_pending_load());
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Becoming visible starts the load by itself, with the year that was set while the page was
    // hidden.
    EXPECT_EQ(host.reports[0]->loads, 1);
    host.reports[0]->finish_load();
    EXPECT_EQ(host.reports[0]->model->text(0, 0), "2024-01-01");
    // The second tab is still hidden, so showing the window did not load it.
    EXPECT_EQ(host.reports[1]->loads, 0);
    host.sub_tabs->setCurrentIndex(1);
    EXPECT_EQ(host.reports[1]->loads, 1);
    host.sub_tabs->setCurrentIndex(0);
    host.sub_tabs->setCurrentIndex(1);
    // Coming back to a page that has loaded starts nothing; the pending load was used up the first
    // time.
    EXPECT_EQ(host.reports[1]->loads, 1);
    // On view, a reload is at once.
    QTest::mouseClick(host.reports[1]->filter_button, Qt::LeftButton);
    EXPECT_EQ(host.reports[1]->loads, 2);
    host.reports[1]->finish_load();
}

TEST_F(ReportFrameTest, APageThatFailsToBuildShowsItsErrorAndTheOthersWork) {
    ProbeHost host(
        conn, [](ProbeReport&) { return one_row("1111", 1); }, true);
    // The failed page keeps its tab between the others, so the positions of the pages after it do
    // not shift.
    ASSERT_EQ(host.sub_tabs->count(), 4);
    EXPECT_EQ(host.sub_tabs->tabText(2), "Hỏng");
    EXPECT_FALSE(host.broken);
    // The tab holds an error screen in place of the report, with the exception's text behind a
    // fixed opening.
    auto* error = dynamic_cast<ui::PageErrorScreen*>(host.sub_widgets[2]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error_label->text(), "Không mở được màn hình này: Thiếu bảng dữ liệu.");
    // The error screen and the label take no year; the call has to pass over both and still reach
    // the reports.
    host.set_fiscal_year(2024);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.reports[0]->finish_load();
    EXPECT_EQ(host.reports[0]->model->text(0, 0), "1111");
}

TEST_F(ReportFrameTest, AHiddenPageLoadsBeforeItIsExported) {
    ProbeHost host(conn, [](ProbeReport&) { return one_row("1111", 2500000); });
    // Leaves the page with a pending load and no rows, as the host is not shown anywhere in this
    // test.
    host.set_fiscal_year(2024);
    const QString path = tmp.path("bao_cao.xlsx");
    prompts.answer(path);
    // Called directly because the page is hidden. The export must first run the pending load and
    // wait for it, or the sheet would come out empty.
    host.reports[1]->export_excel();
    // Exactly one load: the pending one is carried out, not repeated.
    EXPECT_EQ(host.reports[1]->loads, 1);
    EXPECT_EQ(host.reports[1]->model->rowCount(), 1);
    ASSERT_GE(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "bao_cao.xlsx");  // the frame's default name
    // The last prompt reports success, so the export went through to the end.
    EXPECT_EQ(prompts.last()->kind, "information");
}

}  // namespace
