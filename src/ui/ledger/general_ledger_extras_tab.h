#pragma once
// The general-ledger screens that post beside the ordinary vouchers: the
// void voucher screen, the supplementary invoice screen, the off-balance
// entry screen, and the picker of the original voucher the first two share.

#include "core/db.h"
#include "ui/widgets/voucher_party_fields.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace ui {

class AmountBox;
class ReportLoader;

// The picker of the earlier voucher a void or an adjusting invoice names: a
// search box and the list of what it finds among every voucher of the books
// (general_ledger_extras::find_originals: by number, invoice number,
// partner or date; the newest without a text), at most the
// search_recent_limit setting, newest first: "<number> (dd/MM/yyyy) -
// [<partner> - ]<description>", the id as data. The list is searched again
// once the typing pauses (or on Enter), whenever the picker is shown (so that
// a voucher posted since is there) and on reload(); the voucher chosen stays
// chosen while it is still found, otherwise the newest found is.
//
// A search reads every voucher when its text is found nowhere, so it runs on
// a worker with a read-only connection of its own (ui::start_read): the
// window never waits for it. A newer search drops the one under way, whose
// list is never shown; until the new list comes the old one stays, with
// "Đang tìm…" beside it. A save posts only against a voucher of the list that
// the text typed found: chosen() gives none while that list is on its way.
// A list read again that keeps the voucher chosen changes nothing of it:
// voucher_changed() tells only of another voucher chosen (by the user, or
// the list no longer holding the one chosen), so that what a screen set
// for the voucher stays.
class OriginalVoucherPicker : public QWidget {
    Q_OBJECT
public:
    using Find = std::function<std::vector<db::Row>(db::Connection& conn, const QString& text, int limit)>;

    explicit OriginalVoucherPicker(db::Connection& conn, QWidget* parent = nullptr);
    // Starts a search for the text typed and returns; its list follows.
    void reload();
    // Waits for the search under way, its list shown (tests, benchmarks).
    void finish_load();
    // The list shown is not yet the one the text typed finds: a search is
    // pending or under way for a text typed since (or the first list).
    bool replacing() const;
    // The voucher chosen in the list the text typed found; none while
    // nothing is chosen or while replacing().
    std::optional<qint64> chosen() const;
    // Whether the list is being replaced; if so, tells the user on `screen`
    // to wait for the new list before saving.
    bool refuse_while_replaced(QWidget* screen) const;

    // What a search reads, on its worker (find_originals; a test holds it back
    // to see the order in which results come).
    Find find;

    QLineEdit* search_input;
    QComboBox* combo;
    QLabel* searching_label;  // "Đang tìm…", shown while a search is pending or under way

signals:
    void voucher_changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show_found(const QString& text, const std::vector<db::Row>& found);
    void show_searching();

    QTimer* search_timer;
    ReportLoader* loader;
    std::optional<QString> shown_text;  // the text whose list the combo shows
};

// Hủy chứng từ bằng bút toán đảo.
class VoidInvoiceTab : public QWidget {
    Q_OBJECT
public:
    explicit VoidInvoiceTab(db::Connection& conn, QWidget* parent = nullptr);
    void reload();
    void save();

    OriginalVoucherPicker* picker;
    QComboBox* voucher_combo;  // the picker's list
    QDateEdit* date_input;
    QLineEdit* description_input;

private:
    db::Connection& conn;
};

// Hóa đơn điều chỉnh tăng / giảm một chứng từ đã lập.
class SupplementInvoiceTab : public QWidget {
    Q_OBJECT
public:
    explicit SupplementInvoiceTab(db::Connection& conn, QWidget* parent = nullptr);
    void reload();
    // The rates of the chosen invoice (general_ledger_extras::adjustable_rates),
    // the rate as data.
    void load_rates();
    void save();

    OriginalVoucherPicker* picker;
    QComboBox* voucher_combo;  // the picker's list
    QComboBox* direction_combo;
    QComboBox* rate_combo;
    AmountBox* amount_input;
    QDateEdit* date_input;
    QLineEdit* description_input;
    // The adjusting invoice's own date, number and serial, as the purchase
    // receipt takes an invoice's: the date only with a number.
    InvoiceFields invoice;
    QDateEdit* invoice_date_input = invoice.date_input;
    QLineEdit* invoice_no_input = invoice.number_input;
    QLineEdit* invoice_serial_input = invoice.serial_input;

private:
    db::Connection& conn;
};

// (code, name) of the off-balance accounts a screen offers.
using AccountList = std::vector<std::pair<QString, QString>>;

// Increases and decreases of the off-balance accounts it offers, with the
// current balance of each. An empty list offers every off-balance account;
// an empty note shows the general one.
class OffBalanceTab : public QWidget {
    Q_OBJECT
public:
    explicit OffBalanceTab(db::Connection& conn, AccountList accounts = {}, const QString& note_text = QString(),
                           QWidget* parent = nullptr);
    void reload();
    void save();

    AccountList accounts;
    QTableWidget* table;
    QComboBox* account_combo;
    QComboBox* direction_combo;
    AmountBox* amount_input;
    QDateEdit* date_input;
    QLineEdit* description_input;

private:
    db::Connection& conn;
};

}  // namespace ui
