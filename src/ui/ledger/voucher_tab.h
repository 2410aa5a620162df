#pragma once
// The section "Nhập chứng từ": for each voucher type of VOUCHER_TYPES an
// entry form (VoucherFormTab) and, beside it, the list of its newest posted
// vouchers (VoucherRecentTab). StockVoucherListTab is the same list for stock
// receipts and issues, placed by the stock sections.
//
// The form enters one multi-line general-journal voucher of a fixed type:
// header, invoice and due-date fields, journal lines (debit account, credit
// account, amount, cost item, note) with their totals, and the files attached
// to the voucher saved last. It proposes accounts from the books' history,
// saves through the posting entry point, and loads a posted voucher back for
// editing (saving then replaces it), copies the lines of an earlier voucher
// or deletes one.
//
// A form and its list are tied by two callbacks of the form, both empty until
// set: on_edit_start (set by the section: bring the form to the front when a
// voucher is loaded for editing) and on_recent_reload (set by the list: its
// own reload, called through reload_recent after every save and deletion).

#include "core/db.h"
#include "ledger/voucher_entry.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/voucher_party_fields.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QTableWidget;

namespace ui {

class ReportLoader;
class TotalsFooter;
class VoucherAttachmentsWidget;
class VoucherToolBar;
class WrapTabWidget;

// The voucher types of the section, in page order: (code, label).
inline const std::vector<std::pair<QString, QString>> VOUCHER_TYPES = {
    {QStringLiteral("PKT"), QStringLiteral("Phiếu kế toán (nghiệp vụ khác)")},
};

// The hint shown at the top of a form of the type; none for "PKT".
inline const QHash<QString, QString> TYPE_HINTS = {
    {QStringLiteral("PNK"),
     QStringLiteral("Phiếu này CHỈ ghi định khoản, KHÔNG làm tăng tồn kho. Nhập hàng có số lượng: dùng 'Kế toán vật "
                    "tư, hàng hóa' (Phiếu nhập mua) hoặc 'Quản lý kho' (Phiếu nhập kho).")},
    {QStringLiteral("PXK"),
     QStringLiteral("Phiếu này CHỈ ghi định khoản, KHÔNG làm giảm tồn kho. Xuất hàng có số lượng: dùng 'Kế toán vật "
                    "tư, hàng hóa' (Phiếu xuất / Hóa đơn bán hàng).")},
    {QStringLiteral("PT"),
     QStringLiteral("Thu tiền thông thường nên lập ở 'Kế toán tiền mặt, tiền gửi' (có gợi ý công nợ, đối chiếu hóa "
                    "đơn). Dùng form này khi cần định khoản nhiều dòng.")},
    {QStringLiteral("PC"),
     QStringLiteral("Chi tiền thông thường nên lập ở 'Kế toán tiền mặt, tiền gửi' (có gợi ý công nợ, đối chiếu hóa "
                    "đơn). Dùng form này khi cần định khoản nhiều dòng.")},
};

class VoucherFormTab : public QWidget, public LoadsPartners {
    Q_OBJECT
public:
    // Builds the whole form and makes its first loads; no parent.
    VoucherFormTab(db::Connection& conn, const QString& voucher_type, const QString& type_label);

    // ---- catalogue lists and the line grid
    // The active account codes, ascending.
    void load_accounts();
    // An editable combo of "" and the active codes, completing case-blind.
    QComboBox* make_account_combo();
    // "(Không có)" and the active cost items, text and data the item's name.
    QComboBox* make_cost_item_combo();
    // "(Không có)" and every partner "code - name", id as data; "(Không có)"
    // current. The catalogue refresh calls it and restores the partner.
    void load_partners() override;
    QComboBox* loaded_partner_combo() const override { return partner_input; }
    // The chosen partner's tax code and address; then the entry suggestion.
    void update_partner_info();
    void add_line();
    // The rows of the grid as typed.
    std::vector<voucher_entry::GridLine> grid_lines() const;
    // Proposes each VAT line's rate and goods value from the lines, where the
    // user has not set them (voucher_entry::suggested_rates); a goods line
    // records its own amount, whatever its goods cell shows.
    void propose_rates();
    // Removes the current line (the last one too).
    void remove_line();
    void update_totals();

    // ---- numbering and saving
    void update_voucher_no();
    void save_voucher();

    // ---- suggestions from the books' history (silent while editing or
    // loading a voucher)
    void suggest_entry(std::optional<qint64> partner_id);
    void suggest_counter_account(QComboBox* combo);

    // ---- posted vouchers
    void view_voucher(qint64 voucher_id);
    void edit_voucher(qint64 voucher_id);
    void cancel_edit();
    void copy_from_existing();
    void delete_current_edit();
    void delete_voucher(qint64 voucher_id, const QString& voucher_no);

    // Calls on_recent_reload when set.
    void reload_recent();

    db::Connection& conn;
    const QString voucher_type;
    const QString type_label;
    QStringList account_codes;

    VoucherToolBar* toolbar = nullptr;
    QLabel* hint_label = nullptr;  // only for types with a hint
    QFormLayout* header_form = nullptr;
    QLineEdit* voucher_no_input = nullptr;
    QDateEdit* date_input = nullptr;
    QLineEdit* description_input = nullptr;
    QComboBox* partner_input = nullptr;
    QLabel* caption_label = nullptr;
    QPushButton* add_partner_btn = nullptr;
    QLineEdit* partner_tax_code_display = nullptr;
    QLineEdit* partner_address_display = nullptr;
    QDateEdit* invoice_date_input = nullptr;
    QLineEdit* invoice_no_input = nullptr;
    QLineEdit* invoice_serial_input = nullptr;
    QCheckBox* has_due_date_check = nullptr;
    QDateEdit* due_date_input = nullptr;
    QLineEdit* contact_person_input = nullptr;
    QLineEdit* transaction_address_input = nullptr;
    QPushButton* copy_btn = nullptr;
    QTableWidget* lines_table = nullptr;
    QPushButton* add_line_btn = nullptr;
    QPushButton* del_line_btn = nullptr;
    TotalsFooter* totals_footer = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* cancel_edit_btn = nullptr;
    VoucherAttachmentsWidget* attachments_widget = nullptr;
    QShortcut* shortcut_save = nullptr;

    std::optional<qint64> _editing_voucher_id;
    std::function<void()> on_edit_start;
    std::function<void()> on_recent_reload;

    // The largest amount a line takes.
    static constexpr double MAX_AMOUNT = 1e12;

private:
    // The partner, invoice, due-date, contact and address fields.
    VoucherPartyFields _party;
    void _fill_lines(const std::vector<db::Row>& lines);
    void _select_partner(const QVariant& partner_id);
    void _reset_to_new();
    // The number last proposed by update_voucher_no.
    QString _proposed_no;
    // True while a posted voucher is being loaded or copied into the form.
    bool _loading = false;
};

// The newest posted vouchers of a form's type (master) and the journal lines
// of the chosen one (detail); views, edits and deletes through the form.
class VoucherRecentTab : public QWidget {
    Q_OBJECT
public:
    // Registers its reload on the form and loads once.
    explicit VoucherRecentTab(VoucherFormTab* form_tab);

    // Starts reading the newest vouchers of the form's type off the GUI
    // thread and returns; the table shows them once read.
    void reload();
    // Waits for the list under way, shown (tests).
    void finish_load();
    std::optional<db::Row> selected_voucher() const;
    void on_selection_changed();
    void view_selected();
    virtual void edit_selected();
    void delete_selected();

    VoucherFormTab* form_tab;
    db::Connection& conn;
    std::vector<db::Row> _master_rows;
    QPushButton* view_btn;
    QPushButton* edit_btn;
    QPushButton* delete_btn;
    QTableWidget* master_table;
    QTableWidget* detail_table;

protected:
    // Warns when no voucher is chosen; true when one is.
    bool _chosen(const std::optional<db::Row>& record);

private:
    void show_rows(std::vector<db::Row> rows);

    ReportLoader* loader;
};

// The list of stock receipts ("PNK") or issues ("PXK") of a stock section:
// it owns a form of its type that it never shows, views and deletes through
// it, refuses editing, and reloads whenever it is shown.
class StockVoucherListTab : public VoucherRecentTab {
    Q_OBJECT
public:
    StockVoucherListTab(db::Connection& conn, const QString& voucher_type, const QString& label);
    void edit_selected() override;

protected:
    void showEvent(QShowEvent* event) override;
};

// The section "Nhập chứng từ": a form page and a list page per voucher type.
class VoucherTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit VoucherTab(db::Connection& conn);
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs;
};

}  // namespace ui
