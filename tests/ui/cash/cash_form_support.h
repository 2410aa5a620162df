#pragma once
// Building and driving the cash and bank voucher form in tests.

#include "cash/cash_vouchers.h"
#include "ui/cash/cash_bank_voucher_tab.h"
#include "ui/reports/report_loader.h"

#include <QComboBox>

#include <memory>
#include <optional>

namespace cash_form_support {

// A form of one of the four types (0 PT, 1 PC, 2 BC, 3 BN), as the section builds it.
inline std::unique_ptr<ui::CashBankVoucherTab> make_form(db::Connection& conn, int spec_index) {
    const auto& s = cash_vouchers::VOUCHER_SPECS[static_cast<size_t>(spec_index)];
    auto form = std::make_unique<ui::CashBankVoucherTab>(
        conn, QString::fromUtf8(s.voucher_type), QString::fromUtf8(s.title), QString::fromUtf8(s.fixed_account),
        QString::fromUtf8(s.fixed_label), QString::fromUtf8(s.other_label), QString::fromUtf8(s.fixed_side));
    ui::finish_loads(form.get());  // the description proposals, read off the GUI thread
    return form;
}

// Chooses the partner by id, or "(Không có)".
inline void choose_partner(ui::CashBankVoucherTab& f, std::optional<qint64> id) {
    f.partner_input->setCurrentIndex(id ? f.partner_input->findData(QVariant::fromValue<qint64>(*id)) : 0);
}

}  // namespace cash_form_support
