// The trading screens' shared choosers.
#include "ui/trading/trading_tab.h"

#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/simple_dictionaries.h"
#include "core/vat_invoices.h"
#include "insights/smart_assistant.h"
#include "stock/inventory.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>

namespace trading_tab {

QString vat_exempt_label() { return QStringLiteral("KCT (Không chịu thuế)"); }

// No warehouse, no such row, a null code and an empty code all end as no value, so a caller has
// one case to test and never gets an empty account code.
std::optional<QString> warehouse_account_code(db::Connection& conn, std::optional<qint64> warehouse_id) {
    if (!warehouse_id) return std::nullopt;
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT account_code FROM warehouses WHERE id=?"), {*warehouse_id});
    // The row test comes first: the column may be read only when the query found a warehouse.
    if (!row || row->is_null(QStringLiteral("account_code"))) return std::nullopt;
    const QString code = row->text(QStringLiteral("account_code"));
    if (code.isEmpty()) return std::nullopt;
    return code;
}

namespace {

// The role of a VAT entry's mark, and of the flag of an entry added for a
// loaded line.
constexpr int VAT_MARK_ROLE = Qt::UserRole + 1;
// Set only by choose_vat_mark on entries it appends, so that its next call can tell them from the
// fixed entries and remove them.
constexpr int ADDED_MARK_ROLE = Qt::UserRole + 2;

// What a mark the chooser does not offer reads as.
QString mark_label(const QString& mark) {
    if (mark == vat_invoices::NOT_DECLARED) return mark + QStringLiteral(" (Không kê khai, tính nộp thuế)");
    return mark;
}

}  // namespace

// Rate entries get no VAT_MARK_ROLE data, and that absence is how chosen_vat_mark tells a rate
// from a mark. The exempt entry shares the data 0 with "0%", so it has to be added after the
// rates: findData returns the first match, and a search for 0 must not end at the exempt entry.
QComboBox* make_vat_combo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (int r : VAT_RATES) combo->addItem(QString::number(r) + QStringLiteral("%"), r);
    combo->addItem(vat_exempt_label(), 0);
    combo->setItemData(combo->count() - 1, vat_invoices::NOT_TAXED, VAT_MARK_ROLE);
    return combo;
}

// An entry without a mark yields an invalid QVariant, which reads as an empty string; the same
// happens when no entry is current. Both give no value.
std::optional<QString> chosen_vat_mark(const QComboBox* combo) {
    const QString mark = combo->currentData(VAT_MARK_ROLE).toString();
    if (mark.isEmpty()) return std::nullopt;
    return mark;
}

// Removes the entries added for earlier lines first, even when there is no mark to show, so
// callers also use it with no value just to clean up. Removing the current entry makes Qt move the
// choice elsewhere, so after a false return the caller has to set the index itself.
bool choose_vat_mark(QComboBox* combo, const std::optional<QString>& mark) {
    // Runs from the end because removeItem shifts the later entries down; counting upwards would
    // skip the one after each removal.
    for (int i = combo->count() - 1; i >= 0; --i)
        if (combo->itemData(i, ADDED_MARK_ROLE).toBool()) combo->removeItem(i);
    if (!mark || mark->isEmpty()) return false;
    // Searches by mark, not by rate: the data 0 would find "0%".
    int index = combo->findData(*mark, VAT_MARK_ROLE);
    if (index < 0) {
        // The added entry carries the rate 0 like the exempt one, so code that reads only the rate
        // calculates no VAT for it.
        combo->addItem(mark_label(*mark), 0);
        index = combo->count() - 1;
        combo->setItemData(index, *mark, VAT_MARK_ROLE);
        combo->setItemData(index, true, ADDED_MARK_ROLE);
    }
    combo->setCurrentIndex(index);
    return true;
}

QComboBox* make_vat_combo_with_blank(QWidget* parent) {
    QComboBox* combo = make_vat_combo(parent);
    combo->insertItem(0, QString(), QVariant());
    // The combo already stood on its first rate, and inserting before it moves that choice along
    // to index 1, so the blank entry has to be chosen explicitly.
    combo->setCurrentIndex(0);
    return combo;
}

// The mark is asked for first because a marked entry also carries the rate 0 and would otherwise
// be written as "0". So the exempt entry gives "KCT", the entry "10%" gives "10", and the blank
// one, whose data is invalid, gives no value.
std::optional<QString> chosen_rate_text(const QComboBox* combo) {
    if (const auto mark = chosen_vat_mark(combo)) return mark;
    const QVariant rate = combo->currentData();
    if (!rate.isValid() || rate.isNull()) return std::nullopt;
    return QString::number(rate.toInt());
}

void show_rate_text(QComboBox* combo, const std::optional<QString>& rate) {
    if (!rate || rate->isEmpty()) {
        // Called only for its removal of an entry added earlier; without a mark it chooses
        // nothing.
        choose_vat_mark(combo, std::nullopt);
        // The blank entry, first where the chooser has one.
        combo->setCurrentIndex(0);
        return;
    }
    // A text that is a mark is shown as that mark directly; other texts are turned into a
    // percentage and go to the nearest offered rate.
    if (const auto mark = vat_invoices::mark_of(*rate)) {
        choose_vat_mark(combo, mark);
        return;
    }
    show_vat_rate(combo, vat_invoices::rate_percent(*rate), std::nullopt);
}

// A mark counts only beside a rate that rounds to 0. With rate 10 and mark "KCT" the mark is
// dropped, choose_vat_mark merely clears added entries and returns false, and the entry "10%" is
// chosen. With rate 0 and "KCT" the exempt entry is chosen and the function ends there.
void show_vat_rate(QComboBox* combo, double rate, const std::optional<QString>& mark) {
    const int offered = _closest_vat_rate(rate);
    if (choose_vat_mark(combo, offered == 0 ? mark : std::nullopt)) return;
    // findData returns -1 for a rate the combo lacks; the first entry is then shown, since index
    // -1 would leave the combo with nothing current.
    combo->setCurrentIndex(std::max(0, combo->findData(offered)));
}

namespace {

using ui::catalog_combo;
using ui::searchable_catalog_combo;

// The gap between the due date and the pay-now choice on their row.
constexpr int PAY_NOW_GAP = 16;

// A first entry without data, then one entry per dictionary entry, its name
// as text and data.
QComboBox* dictionary_combo(db::Connection& conn, const QString& table, const QString& first) {
    auto* combo = new QComboBox;
    combo->addItem(first, QVariant());
    for (const db::Row& entry : simple_dictionaries::list_entries(conn, table)) {
        const QString name = entry.text(QStringLiteral("name"));
        combo->addItem(name, name);
    }
    return combo;
}

}  // namespace

QComboBox* make_partner_combo(db::Connection& conn, const std::optional<QString>& partner_type) {
    return searchable_catalog_combo(conn, QStringLiteral("partner"), partner_type);
}

QComboBox* make_item_combo(db::Connection& conn, const std::optional<QString>& filter) {
    return searchable_catalog_combo(conn, QStringLiteral("item"), filter);
}

QComboBox* make_warehouse_combo(db::Connection& conn) {
    QComboBox* combo = catalog_combo(conn, QStringLiteral("warehouse"), std::nullopt);
    if (const std::optional<qint64> id = inventory::default_warehouse_id(conn)) {
        const int index = combo->findData(*id);
        // When the default warehouse is not among the entries, the choice stays as catalog_combo
        // left it.
        if (index >= 0) combo->setCurrentIndex(index);
    }
    return combo;
}

QComboBox* make_warehouse_choice_combo(db::Connection& conn, const QString& none_text) {
    auto* combo = new QComboBox;
    // Has to be added before the catalogue entries, as keep_first_entry and the index 0 below both
    // mean this position.
    combo->addItem(none_text, QVariant());
    ui::add_catalog_entries(combo, conn, QStringLiteral("warehouse"));
    ui::tag_combo(combo, QStringLiteral("warehouse"));
    ui::keep_first_entry(combo, none_text);
    combo->setCurrentIndex(0);
    return combo;
}

QComboBox* make_department_combo(db::Connection& conn) {
    return dictionary_combo(conn, QStringLiteral("departments"), QStringLiteral("(Không xác định)"));
}

QComboBox* make_cost_item_combo(db::Connection& conn) {
    return dictionary_combo(conn, QStringLiteral("cost_items"), QStringLiteral("(Không có)"));
}

// Only active contracts are listed, so looking up the id of one made inactive since finds no
// entry.
QComboBox* make_contract_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("(Không có)"), QVariant());
    for (const db::Row& row :
         db::query(conn, QStringLiteral("SELECT id, code, name FROM contracts WHERE active=1 ORDER BY code"))) {
        combo->addItem(row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name")),
                       row.integer(QStringLiteral("id")));
    }
    return combo;
}

void add_pay_now(QHBoxLayout* row, const QString& text, QCheckBox*& check, QComboBox*& method) {
    check = new QCheckBox(text);
    method = new QComboBox;
    method->addItem(QStringLiteral("Tiền mặt (TK 111)"), QStringLiteral("111"));
    method->addItem(QStringLiteral("Chuyển khoản (TK 112)"), QStringLiteral("112"));
    // Disabled by hand at the start: toggled is emitted only on a change, so the unticked box
    // sends nothing that would do it. The combo keeps "111" current even while disabled, so a
    // caller must test the box before reading the method.
    method->setEnabled(false);
    QObject::connect(check, &QCheckBox::toggled, method, &QWidget::setEnabled);
    row->addSpacing(PAY_NOW_GAP);
    row->addWidget(check);
    row->addWidget(method);
    row->addStretch(1);
}

// ---------------------------------------------------------------- partner block of a trading form

QComboBox* renew_partner_combo(db::Connection& conn, QHBoxLayout* row, QComboBox*& combo, const QString& partner_type,
                               qint64 partner_id) {
    // The new combo starts on its blank entry and stays there when the partner is not listed, for
    // instance because it is of another type.
    QComboBox* fresh = make_partner_combo(conn, partner_type);
    const int index = fresh->findData(partner_id);
    if (index >= 0) fresh->setCurrentIndex(index);
    // Keeps the old combo reachable, since `combo` is the caller's own pointer and is redirected
    // below.
    QComboBox* old = combo;
    row->replaceWidget(old, fresh);
    combo = fresh;
    // Deletion waits for the event loop, so that a signal handler of the old combo still running
    // can finish; until then the old combo would be drawn over the form if it were not hidden.
    old->hide();
    old->deleteLater();
    return fresh;
}

namespace {

// One line high, empty or not, and as narrow as its row makes it.
class DebtNote : public QLabel {
public:
    DebtNote() {
        setTextFormat(Qt::RichText);  // the icon; the note itself is escaped
        setStyleSheet(QStringLiteral("color:#b45309;"));
        // Ignored lets the row set the width whatever the text's length, and Fixed holds the
        // height to the one sizeHint gives.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), line_height()}; }
    QSize minimumSizeHint() const override { return {0, line_height()}; }

private:
    // A line of text with the hint icon (as tall as the font) beside it.
    int line_height() const {
        // Depends only on the font and the margins, never on the text, so an empty note is as high
        // as a filled one. A font height of 16 without margins gives 20.
        const QMargins margins = contentsMargins();
        return fontMetrics().height() + 4 + margins.top() + margins.bottom() + 2 * margin();
    }
};

}  // namespace

QLabel* make_debt_note() { return new DebtNote; }

void show_partner_details(db::Connection& conn, std::optional<qint64> partner_id, QLineEdit* tax_code,
                          QLineEdit* address, QLabel* debt_note) {
    if (!partner_id) {
        tax_code->clear();
        address->clear();
        debt_note->setText(QString());
        debt_note->setToolTip(QString());
        return;
    }
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT tax_code, address FROM partners WHERE id=?"), {*partner_id});
    // A partner id without a row clears both fields, so the previous partner's details do not stay
    // on view.
    tax_code->setText(row ? row->text(QStringLiteral("tax_code")) : QString());
    address->setText(row ? row->text(QStringLiteral("address")) : QString());
    const QString note = smart_assistant::partner_debt_note(conn, partner_id);
    // Only the note is escaped, not the icon's markup: the label reads rich text, and a "<" in the
    // note would otherwise be taken as a tag.
    debt_note->setText(note.isEmpty() ? QString()
                                      : ui::icon_html(QStringLiteral("hint"), debt_note->fontMetrics().height()) +
                                            QStringLiteral(" ") + note.toHtmlEscaped());
    debt_note->setToolTip(note);
}

void propose_due_date(db::Connection& conn, QObject* owner, std::optional<qint64> partner_id,
                      const QString& voucher_type, const QDate& voucher_date, QCheckBox* has_due_date,
                      QDateEdit* due_date, bool& due_auto, bool& due_hooked) {
    if (!partner_id) return;
    if (has_due_date->isChecked() && !due_auto) return;  // the user's own date
    const std::optional<int> days = smart_assistant::typical_payment_days(conn, partner_id, {voucher_type});
    if (!days) {
        // Unticks only a date proposed here earlier, for example for the partner chosen before.
        if (due_auto) {
            has_due_date->setChecked(false);
            due_auto = false;
        }
        return;
    }
    // With a voucher date of 1 March and 30 typical days, the due date becomes 31 March. The flag
    // has to be set after setDate: once the hook below exists, setDate itself emits dateChanged
    // and clears the flag, and the proposal would then pass for the user's own date.
    has_due_date->setChecked(true);
    due_date->setDate(voucher_date.addDays(*days));
    due_auto = true;
    due_date->setToolTip(QStringLiteral("Gợi ý tự động: đối tượng này thường thanh toán sau %1 ngày. Bạn có thể "
                                        "đổi.")
                             .arg(*days));
    if (!due_hooked) {
        due_hooked = true;
        // Connected once, as this function runs for every new proposal. The lambda holds a
        // reference to the caller's flag, so the flag must live as long as `owner`, whose
        // destruction ends the connection.
        QObject::connect(due_date, &QDateEdit::dateChanged, owner, [&due_auto] { due_auto = false; });
    }
}

// ---------------------------------------------------------------- replacing a posted voucher

std::optional<QString> number_to_replace(QWidget* parent, db::Connection& conn, qint64 voucher_id,
                                         const QString& date) {
    // Existence is tested before the locked period, so a voucher that is gone is reported as such
    // whatever the date.
    const auto row = db::query_one(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {voucher_id});
    if (!row) {
        const db::GoneVoucher gone = db::gone_voucher(conn, voucher_id);
        ui::prompts().warning(parent,
                              gone.replaced ? QStringLiteral("Chứng từ đã được sửa") : QStringLiteral("Không tìm thấy"),
                              gone.message);
        return std::nullopt;
    }
    if (db::is_date_locked(conn, date)) {
        ui::prompts().warning(parent, QStringLiteral("Kỳ đã khóa sổ"),
                              QStringLiteral("Ngày ") + date_utils::format_date_vn(date) +
                                  QStringLiteral(" nằm trong kỳ đã khóa sổ, không thể lưu."));
        return std::nullopt;
    }
    return row->text(QStringLiteral("voucher_no"));
}

}  // namespace trading_tab
