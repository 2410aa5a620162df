#pragma once
// The price reduction screens, sub-tabs of the materials and goods section:
// reductions granted to a customer (SalesDiscountTab, "GGHB") and received
// from a supplier (PurchaseDiscountTab, "GGHM"). A one-line form posts a
// voucher with journal lines only (no stock move); the list below shows the
// recent ones with "Xem" and "Xóa". There is no editing: a wrong reduction is
// deleted and posted again. Built inside a LoadWhenShownScope, a screen fills
// its list at its first show.
//
// The two differ in their constants (held by the base, given by each
// subclass) and in the posting call, _do_post.

#include "core/db.h"
#include "ui/widgets/amount_box.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class RecentVoucherList;
class RowActions;
class VoucherToolBar;

class _DiscountTabBase : public QWidget {
    Q_OBJECT
public:
    ~_DiscountTabBase() override;

    void save();
    // Amount 0 and description cleared; partner, item, rate and date stay.
    void reset_form();
    // The toolbar's "Xóa phiếu": no voucher is ever loaded here.
    void delete_current();
    void reload_recent();
    void delete_voucher(qint64 voucher_id, const QString& voucher_no);

    // The screen's constants.
    struct Constants {
        QString voucher_type;
        QString partner_kind;
        QString button_text;
        QString debit_display_account = QStringLiteral("521");
        bool show_item_combo = false;
    };
    const Constants constants;

    db::Connection& conn;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* partner_combo = nullptr;
    QComboBox* item_combo = nullptr;  // purchase screen only
    QDateEdit* date_input = nullptr;
    AmountBox* amount_input = nullptr;
    QComboBox* vat_combo = nullptr;
    QLineEdit* description_input = nullptr;
    QPushButton* save_btn = nullptr;
    QTableWidget* recent_table = nullptr;
    RowActions* recent_actions = nullptr;  // above recent_table

protected:
    _DiscountTabBase(db::Connection& conn, Constants constants);

    // Posts the reduction; a refusal is an error carrying its message.
    virtual void _do_post(std::optional<qint64> item_id, double amount, int vat_rate,
                          const std::optional<QString>& vat_mark, qint64 partner_id, const QString& date,
                          const QString& voucher_no, const std::optional<QString>& description) = 0;

private:
    std::unique_ptr<RecentVoucherList> recent_;
};

class SalesDiscountTab : public _DiscountTabBase {
    Q_OBJECT
public:
    explicit SalesDiscountTab(db::Connection& conn);

protected:
    void _do_post(std::optional<qint64> item_id, double amount, int vat_rate, const std::optional<QString>& vat_mark,
                  qint64 partner_id, const QString& date, const QString& voucher_no,
                  const std::optional<QString>& description) override;
};

class PurchaseDiscountTab : public _DiscountTabBase {
    Q_OBJECT
public:
    explicit PurchaseDiscountTab(db::Connection& conn);

protected:
    void _do_post(std::optional<qint64> item_id, double amount, int vat_rate, const std::optional<QString>& vat_mark,
                  qint64 partner_id, const QString& date, const QString& voucher_no,
                  const std::optional<QString>& description) override;
};

}  // namespace ui
