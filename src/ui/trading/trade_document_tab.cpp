/*
 * Drives the entry form, the document list and the detail dialog of a commercial document kind,
 * with texts and store kind taken from a DocumentScreen. The tab gathers its row widgets into
 * store lines, and save() either creates a document under a new number or, while editing_id is
 * set, updates the loaded one. Each list row carries the document's id and status on its number
 * cell, which the row actions read back to open, edit or delete it. The dialog changes the status
 * of an open document or converts it into a voucher; once the final status is reached, it only
 * leads to that voucher. The list is refilled after a save or a deletion and whenever the dialog
 * closes.
 */
#include "ui/trading/trade_document_tab.h"
#include "core/date_utils.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "ui/catalogs/quick_add.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_detail_dialog.h"
#include "ui/widgets/voucher_keys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {
namespace {

// Columns of the entry grid. The order must match the header labels set in the constructor, whose
// fifth, blank heading belongs to the button in DOC_ADD_ITEM.
enum Column { DOC_ITEM = 0, DOC_QUANTITY, DOC_PRICE, DOC_VAT, DOC_ADD_ITEM };

// Fetches a cell's widget by type. The cast yields null for an empty cell or another widget class,
// and callers use the result unchecked, so every grid row has to be built by add_line().
template <typename T>
T* cell(const QTableWidget* table, int row, int column) {
    return qobject_cast<T*>(table->cellWidget(row, column));
}

// A note of nothing but spaces becomes nullopt, so the store is told "no note" instead of being
// given an empty text.
std::optional<QString> trimmed_note(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A line's rate as the document holds it: its mark ("KCT"), or the rate in
// percent.
QString vat_text(const db::Row& line) {
    // The mark goes before the rate: a line marked "KCT" with rate 0 shows "KCT" and not a
    // percentage. An empty mark counts as none and falls through to the rate.
    if (const auto mark = line.opt_text(QStringLiteral("vat_mark")); mark && !mark->isEmpty()) return *mark;
    return numtext::g(line.real(QStringLiteral("vat_rate"))) + QLatin1Char('%');
}

}  // namespace

// ---------------------------------------------------------------- detail dialog

TradeDocumentDetailDialog::TradeDocumentDetailDialog(db::Connection& conn, const DocumentScreen& screen, qint64 id,
                                                     QWidget* parent)
    : QDialog(parent), conn(conn), screen(screen), id(id) {
    // conn and screen are held as references, so both must outlive the dialog.
    setWindowTitle(screen.detail_title);
    resize(600, 450);
    // A refusal thrown here ends the construction, which is why open_detail() builds the dialog
    // inside its guard.
    const trade_documents::Document doc = trade_documents::get(conn, *screen.kind, id);
    header = doc.header;
    const QString status = header.text(QStringLiteral("status"));

    auto* layout = new QVBoxLayout(this);
    auto* number_label =
        new QLabel(QStringLiteral("Số chứng từ: ") + header.text(QStringLiteral("doc_no")) +
                   QStringLiteral("    Ngày: ") + date_utils::format_date_vn(header.text(QStringLiteral("doc_date"))));
    // A QLabel guesses its format by default, so a document number containing something like a tag
    // would be drawn as rich text.
    number_label->setTextFormat(Qt::PlainText);
    layout->addWidget(number_label);
    layout->addWidget(
        new QLabel(QStringLiteral("Trạng thái hiện tại: ") + trade_documents::status_label(*screen.kind, status)));
    lines_table = new QTableWidget(static_cast<int>(doc.lines.size()), 4);
    lines_table->setHorizontalHeaderLabels({QStringLiteral("Hàng hóa"), QStringLiteral("Số lượng"),
                                            QStringLiteral("Đơn giá"), QStringLiteral("Thuế suất")});
    lines_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(doc.lines.size()); ++r) {
        const db::Row& line = doc.lines[static_cast<size_t>(r)];
        lines_table->setItem(r, 0, new QTableWidgetItem(line.text(QStringLiteral("item_name"))));
        lines_table->setItem(r, 1, qty_item(line.real(QStringLiteral("quantity"))));
        lines_table->setItem(r, 2, money_item(line.real(QStringLiteral("unit_price"))));
        lines_table->setItem(r, 3, new QTableWidgetItem(vat_text(line)));
    }
    layout->addWidget(lines_table);

    // A converted document gets the link to its voucher and nothing more. The early return leaves
    // status_combo, convert_date_input and their buttons null, so update_status() and convert(),
    // which read them, are for open documents only.
    if (status == screen.kind->final_status) {
        const qint64 voucher_id = header.opt_integer(QStringLiteral("converted_voucher_id")).value_or(0);
        layout->addWidget(new QLabel(screen.converted_note.arg(voucher_id)));
        view_voucher_btn = new QPushButton(screen.view_voucher_button);
        // voucher_id is captured by value because it is gone once the constructor returns.
        // this->conn names the member, since the constructor's parameter of the same name hides
        // it.
        connect(view_voucher_btn, &QPushButton::clicked, this, [this, voucher_id] {
            VoucherDetailDialog dialog(this->conn, voucher_id);
            dialog.exec();
        });
        layout->addWidget(view_voucher_btn);
        return;
    }

    status_combo = new QComboBox;
    // The final status is left out so that it cannot be picked by hand, which would mark a
    // document as converted with no voucher behind it. It is meant to be reached through
    // convert().
    for (const auto& s : screen.kind->statuses)
        if (s.code != screen.kind->final_status) status_combo->addItem(s.label, s.code);
    // Matches on the stored status code, not the label. A code that is not in the combo leaves the
    // first entry selected.
    if (const int found = status_combo->findData(status); found >= 0) status_combo->setCurrentIndex(found);
    update_status_btn = new QPushButton(QStringLiteral("Cập nhật trạng thái"));
    connect(update_status_btn, &QPushButton::clicked, this, [this] { update_status(); });
    auto* status_row = new QHBoxLayout;
    status_row->addWidget(status_combo);
    status_row->addWidget(update_status_btn);
    layout->addLayout(status_row);

    // This becomes the voucher's date. It starts at today, independent of the document's own date.
    convert_date_input = date_box(app_clock::today());
    convert_btn = new QPushButton(screen.convert_button);
    connect(convert_btn, &QPushButton::clicked, this, [this] { convert(); });
    auto* convert_row = new QHBoxLayout;
    convert_row->addWidget(new QLabel(screen.convert_date_label));
    convert_row->addWidget(convert_date_input);
    convert_row->addWidget(convert_btn);
    layout->addLayout(convert_row);
}

// Stores the code behind the chosen label. When the store refuses, the dialog stays open so
// another status can be chosen; accept() runs only after success.
void TradeDocumentDetailDialog::update_status() {
    if (!guard(this, QStringLiteral("Không thể cập nhật"),
               [this] { trade_documents::set_status(conn, *screen.kind, id, status_combo->currentData().toString()); }))
        return;
    accept();
}

// Takes the next number of the screen's voucher type and has the store build the voucher from the
// document. The number is kept outside the guarded block because the message after it needs it.
void TradeDocumentDetailDialog::convert() {
    const QString date = convert_date_input->date().toString(QStringLiteral("yyyy-MM-dd"));
    QString voucher_no;
    const bool done = guard(this, screen.convert_failure_title, [&] {
        // The number read and the voucher stored are one unit.
        db::Tx tx(conn);
        voucher_no = db::next_voucher_no(conn, screen.voucher_type);
        trade_documents::convert(conn, *screen.kind, id, voucher_no, date);
        // Commit comes last: if the conversion throws, control leaves the block before this line
        // and the number and voucher are not kept.
        tx.commit();
    });
    if (!done) return;
    prompts().information(this, QStringLiteral("Thành công"), screen.converted + voucher_no + QLatin1Char('.'));
    accept();
}

// ---------------------------------------------------------------- screen

TradeDocumentTab::TradeDocumentTab(db::Connection& conn, const DocumentScreen& screen) : conn(conn), screen(screen) {
    // As in the dialog, conn and screen are references that must outlive the tab; the button
    // callbacks below go on using them after the constructor ends.
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(screen.intro);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    partner_combo = trading_tab::make_partner_combo(conn, screen.partner_type);
    form->addRow(screen.partner_label, partner_row(conn, partner_combo, screen.partner_type, screen.partner_button));
    date_input = date_box(app_clock::today());
    description_input = new QLineEdit;
    auto* date_row = new QHBoxLayout;
    date_row->addWidget(date_input);
    date_row->addWidget(new QLabel(QStringLiteral("Ghi chú:")));
    date_row->addWidget(description_input, 1);
    form->addRow(QStringLiteral("Ngày lập:"), date_row);
    layout->addLayout(form);

    lines_table = new QTableWidget(0, 5);
    lines_table->setHorizontalHeaderLabels({QStringLiteral("Vật tư/Hàng hóa"), QStringLiteral("Số lượng"),
                                            QStringLiteral("Đơn giá\n(chưa VAT)"), QStringLiteral("Thuế suất\nGTGT"),
                                            QString()});
    lines_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    // Room for the lines first; the list below keeps a few rows in view.
    make_line_grid(lines_table);
    layout->addWidget(lines_table);

    auto* line_buttons = new QHBoxLayout;
    auto* add_btn = new QPushButton(QStringLiteral("+ Thêm dòng"));
    auto* remove_btn = new QPushButton(QStringLiteral("- Xóa dòng"));
    connect(add_btn, &QPushButton::clicked, this, [this] { add_line(); });
    connect(remove_btn, &QPushButton::clicked, this, [this] { remove_line(); });
    line_buttons->addWidget(add_btn);
    line_buttons->addWidget(remove_btn);
    line_buttons->addStretch();
    // Saving stands right under the lines, on the row of their buttons.
    save_btn = new QPushButton(screen.save_text);
    cancel_edit_btn = new QPushButton(QStringLiteral("Hủy sửa"));
    cancel_edit_btn->hide();
    connect(save_btn, &QPushButton::clicked, this, [this] { save(); });
    add_save_key(this, [this] { save(); });
    // The callback must return the index of the line it added. add_line() appends, so that is the
    // last row: with 2 lines present the new one is row 2, the count becomes 3 and 3 - 1 = 2 is
    // returned.
    add_line_keys(this, lines_table, [this] {
        add_line();
        return lines_table->rowCount() - 1;
    });
    // The question is asked here and not in cancel_edit(), because save() also calls that to reset
    // the form once the work is stored.
    connect(cancel_edit_btn, &QPushButton::clicked, this, [this] {
        if (may_drop_work(this, WorkLeaving::clear)) cancel_edit();
    });
    track_unsaved_work(this, [this] { save(); });
    line_buttons->addWidget(save_btn);
    line_buttons->addWidget(cancel_edit_btn);
    layout->addLayout(line_buttons);

    layout->addWidget(new QLabel(screen.list_caption));
    list_table = new QTableWidget(0, 5);
    list_table->setHorizontalHeaderLabels({QStringLiteral("Số CT"), QStringLiteral("Ngày"), screen.partner_header,
                                           QStringLiteral("Tổng tiền"), QStringLiteral("Trạng thái")});
    list_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    list_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_table->setMinimumHeight(110);
    // The actions on the row chosen, above the list; "Sửa" for a document not
    // yet at its final status.
    list_actions = new RowActions(list_table, QStringLiteral("Chưa chọn chứng từ"),
                                  QStringLiteral("Vui lòng chọn 1 dòng trong danh sách trước."));
    // Reads the id from the role that _reload_body() fills on column 0; the two must use the same
    // role, and STATUS_ROLE is the one after it.
    const auto id_of = [this](int row) { return list_table->item(row, 0)->data(Qt::UserRole + 1).toLongLong(); };
    list_actions->add(this->screen.open_button, [this, id_of](int row) { open_detail(id_of(row)); });
    // The last argument decides whether "Sửa" is available for a row. It goes by the status at the
    // last refill, so edit_document() checks the stored status again.
    list_actions->add(
        QStringLiteral("Sửa"), [this, id_of](int row) { edit_document(id_of(row)); },
        [this](int row) {
            return list_table->item(row, 0)->data(STATUS_ROLE).toString() != this->screen.kind->final_status;
        });
    list_actions->add(QStringLiteral("Xóa"), [this, id_of](int row) { delete_document(id_of(row)); });
    layout->addWidget(list_actions);
    layout->addWidget(list_table);

    // The form starts with one blank line ready for typing, while reading the list is left to
    // load_when_shown.
    add_line();
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload_list(); });
}

// Appends a row and gives each column its widget; the table owns the widgets and deletes them with
// the row. A new row has quantity 0, so collect_lines() passes over it until it is filled in.
void TradeDocumentTab::add_line() {
    const int row = lines_table->rowCount();
    lines_table->insertRow(row);
    QComboBox* item = trading_tab::make_item_combo(conn);
    lines_table->setCellWidget(row, DOC_ITEM, item);
    auto* quantity = new NumberBox;
    quantity->setRange(0, 1e9);
    quantity->setDecimals(2);
    lines_table->setCellWidget(row, DOC_QUANTITY, quantity);
    auto* price = new NumberBox;
    price->setRange(0, 1e12);
    // Prices are entered as whole numbers, whereas quantities allow two decimals.
    price->setDecimals(0);
    price->setGroupSeparatorShown(true);
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lines_table->setCellWidget(row, DOC_PRICE, price);
    lines_table->setCellWidget(row, DOC_VAT, trading_tab::make_vat_combo());
    // The button is given this row's combo and not a row number, which would go wrong as soon as a
    // line above is removed.
    lines_table->setCellWidget(row, DOC_ADD_ITEM, item_button(conn, item));
}

// With no current cell the row is -1 and nothing happens. The last line may be removed too; save()
// then finds no lines and asks for one.
void TradeDocumentTab::remove_line() {
    const int row = lines_table->currentRow();
    if (row >= 0) lines_table->removeRow(row);
}

// Turns the grid into store lines, silently passing over incomplete rows. With an item at quantity
// 5, an item at quantity 0 and a quantity of 3 without an item, only the first is returned. A
// price of 0 is accepted.
std::vector<trade_documents::Line> TradeDocumentTab::collect_lines() const {
    std::vector<trade_documents::Line> lines;
    for (int r = 0; r < lines_table->rowCount(); ++r) {
        const QVariant item = cell<QComboBox>(lines_table, r, DOC_ITEM)->currentData();
        const double quantity = cell<QDoubleSpinBox>(lines_table, r, DOC_QUANTITY)->value();
        if (item.isNull() || !item.isValid() || !(quantity > 0)) continue;
        const QComboBox* vat = cell<QComboBox>(lines_table, r, DOC_VAT);
        // Rate and mark travel separately, because a rate of 0 alone could not tell a marked line
        // such as "KCT" from a plain 0% one.
        lines.push_back({item.toLongLong(), quantity, cell<QDoubleSpinBox>(lines_table, r, DOC_PRICE)->value(),
                         vat->currentData().toDouble(), trading_tab::chosen_vat_mark(vat)});
    }
    return lines;
}

// Checks run before anything is written, and each failed step returns with the form as it was, so
// the user can correct it and save again.
void TradeDocumentTab::save() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const auto lines = collect_lines();
    if (lines.empty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập ít nhất 1 dòng hàng hóa hợp lệ."));
        return;
    }
    const auto note = trimmed_note(description_input);
    // An edit stores only the lines and the note. The partner and date boxes are not loaded by
    // edit_document() and not passed on here, so changing them has no effect on the document being
    // edited.
    if (editing_id) {
        if (!guard(this, QStringLiteral("Không thể sửa"),
                   [&] { trade_documents::update_lines(conn, *screen.kind, *editing_id, lines, note); }))
            return;
        prompts().information(this, QStringLiteral("Thành công"), screen.updated);
        cancel_edit();
        reload_list();
        return;
    }
    // The partner is needed only for a new document, hence the check after the edit branch.
    const QVariant partner = partner_combo->currentData();
    if (partner.isNull() || !partner.isValid()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), screen.missing_partner);
        return;
    }
    const QString date = date_input->date().toString(QStringLiteral("yyyy-MM-dd"));
    QString doc_no;
    // Number and document are written in one transaction, so a number is not read without its
    // document being stored under it. doc_no lives outside the block for the success message.
    if (!guard(this, QStringLiteral("Không thể lập"), [&] {
            db::Tx tx(conn);
            doc_no = trade_documents::next_doc_no(conn, *screen.kind);
            trade_documents::create(conn, *screen.kind, partner.toLongLong(), date, doc_no, lines, note);
            tx.commit();
        }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), screen.created + doc_no + QLatin1Char('.'));
    // Clears the lines and the note but keeps the partner and date for the next document.
    // work_saved() follows the clearing, so that the emptied form is what counts as saved.
    lines_table->setRowCount(0);
    add_line();
    description_input->clear();
    work_saved(this);
    reload_list();
}

void TradeDocumentTab::edit_document(qint64 id) {
    if (!may_drop_work(this, WorkLeaving::replace)) return;
    std::optional<trade_documents::Document> doc;
    // The document is read into a local first: if that fails, the form and any edit in progress
    // stay untouched.
    if (!guard(this, QStringLiteral("Không thể sửa"), [&] { doc = trade_documents::get(conn, *screen.kind, id); }))
        return;
    // Checks the status just read from the store, since the list may have been filled before the
    // document was converted.
    if (doc->header.text(QStringLiteral("status")) == screen.kind->final_status) {
        prompts().warning(this, QStringLiteral("Không thể sửa"), screen.kind->final_edit);
        return;
    }
    // From here on save() updates this document instead of creating one, until cancel_edit()
    // resets the id.
    editing_id = id;
    description_input->setText(doc->header.opt_text(QStringLiteral("note")).value_or(QString()));
    lines_table->setRowCount(0);
    for (const db::Row& line : doc->lines) {
        add_line();
        const int row = lines_table->rowCount() - 1;
        auto* item = cell<QComboBox>(lines_table, row, DOC_ITEM);
        const qint64 item_id = line.integer(QStringLiteral("item_id"));
        int index = find_entry(item, item_id);
        if (index < 0) {
            // An item made inactive since: shown and kept in this row, which
            // the catalogue refresh then leaves alone.
            const QString unit = line.text(QStringLiteral("item_unit"));
            item->addItem(line.text(QStringLiteral("item_code")) + QStringLiteral(" - ") +
                              line.text(QStringLiteral("item_name")) + QStringLiteral(" (") + unit + QLatin1Char(')'),
                          item_id);
            item->setProperty("catalog", QVariant());
            index = item->count() - 1;
        }
        item->setCurrentIndex(index);
        cell<QDoubleSpinBox>(lines_table, row, DOC_QUANTITY)->setValue(line.real(QStringLiteral("quantity")));
        cell<QDoubleSpinBox>(lines_table, row, DOC_PRICE)->setValue(line.real(QStringLiteral("unit_price")));
        auto* vat = cell<QComboBox>(lines_table, row, DOC_VAT);
        const double rate = line.real(QStringLiteral("vat_rate"));
        // A marked line has rate 0, so the mark is tried first and, when found, the search by rate
        // is skipped. A line at rate 8 goes to the loop, which stops at the first entry whose data
        // equals 8.
        if (rate == 0 && trading_tab::choose_vat_mark(vat, line.opt_text(QStringLiteral("vat_mark")))) continue;
        for (int i = 0; i < vat->count(); ++i) {
            if (vat->itemData(i).toDouble() == rate) {
                vat->setCurrentIndex(i);
                break;
            }
        }
    }
    save_btn->setText(screen.update_text + doc->header.text(QStringLiteral("doc_no")));
    cancel_edit_btn->show();
    // Comes after all widgets are filled, so that loading a document does not itself count as
    // unsaved work.
    work_saved(this);
}

// Returns the form to new mode without asking. The partner and date keep their values, as they are
// no part of an edit.
void TradeDocumentTab::cancel_edit() {
    editing_id.reset();
    save_btn->setText(screen.save_text);
    cancel_edit_btn->hide();
    lines_table->setRowCount(0);
    add_line();
    description_input->clear();
    work_saved(this);
}

void TradeDocumentTab::reload_list() {
    run_reload(this, [this] { _reload_body(); });
}

// Refills the table from the store. Rows are reused: setItem() replaces a cell's old item and
// deletes it.
void TradeDocumentTab::_reload_body() {
    const auto rows = trade_documents::list_all(conn, *screen.kind);
    list_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        const qint64 id = row.integer(QStringLiteral("id"));
        const QString status = row.text(QStringLiteral("status"));
        auto* number = new QTableWidgetItem(row.text(QStringLiteral("doc_no")));
        // The row actions find the document through this id, so it must stay on the column 0 item.
        number->setData(Qt::UserRole + 1, id);
        number->setData(STATUS_ROLE, status);  // as it was at the refill
        list_table->setItem(r, 0, number);
        list_table->setItem(r, 1, date_item(row.text(QStringLiteral("doc_date"))));
        list_table->setItem(r, 2, new QTableWidgetItem(row.text(QStringLiteral("partner_name"))));
        list_table->setItem(r, 3, money_item(row.real(QStringLiteral("total_amount"))));
        list_table->setItem(r, 4, new QTableWidgetItem(trade_documents::status_label(*screen.kind, status)));
    }
    // Runs after the refill because whether "Sửa" is available depends on the status now stored on
    // the chosen row.
    list_actions->update_enabled();
}

// Kinds with a dialog class of their own override this. The caller deletes the dialog; the tab as
// its parent places it over the screen.
TradeDocumentDetailDialog* TradeDocumentTab::make_detail(qint64 id) {
    return new TradeDocumentDetailDialog(conn, screen, id, this);
}

// make_detail() reads the document and may throw, in which case there is no dialog to run or
// delete.
void TradeDocumentTab::open_detail(qint64 id) {
    TradeDocumentDetailDialog* dialog = nullptr;
    if (!guard(this, QStringLiteral("Lỗi"), [&] { dialog = make_detail(id); })) return;
    dialog->exec();
    // Deleted at once, because as a child of the tab each opened dialog would otherwise stay in
    // memory until the tab goes.
    delete dialog;
    // Refilled whatever the dialog's result, so that the list shows a changed status or a
    // conversion.
    reload_list();
}

// Nothing is touched unless the user confirms. A refusal by the store leaves the list as it is.
void TradeDocumentTab::delete_document(qint64 id) {
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"), screen.delete_question)) return;
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { trade_documents::remove(conn, *screen.kind, id); })) return;
    reload_list();
}

}  // namespace ui
