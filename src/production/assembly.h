#pragma once
// Assembly and disassembly: stock of one kind turned into stock of another
// through work in progress. An assembly issues its components ("PXK", debit
// `wip_account`) and receives the product at their whole value ("PNK",
// credit `wip_account`); a disassembly issues the product and receives its
// components, the product's value split over them by quantity × coefficient
// or by percentage. Every voucher of one operation carries the number given
// (the screens number them "LR..." and "TD..."); movements go to the default
// warehouse. The vouchers of one operation name its first voucher
// (`vouchers.operation_id`): deleting one deletes them all, and none is
// voided alone, so work in progress never keeps half an operation.
//
// An operation is one db::Tx: its refusals, the stock of each issue at the
// date (an item on several rows must cover their sum) and the stock timeline
// of all its moves together come before the first write, so a refusal or a
// failure anywhere posts nothing. Values are whole đồng: the receipts take
// exactly what the issues put on work in progress.

#include "core/db.h"
#include "production/production.h"

#include <QString>

#include <optional>
#include <vector>

namespace production {

// The descriptions of receipts posted without one of their own.
inline const QString ASSEMBLE_NOTE = QStringLiteral("Lắp ráp sản phẩm");
inline const QString DISASSEMBLE_NOTE = QStringLiteral("Tháo dỡ sản phẩm");

// One component: the quantity used (assembly) or obtained (disassembly) and,
// for a disassembly, its coefficient or percentage.
struct ComponentRow {
    std::optional<qint64> item_id;
    double quantity = 0;
    double weight = 0;
};

struct Assembly {
    qint64 voucher_id = 0;  // the product's receipt
    double unit_cost = 0;   // the components' value ÷ the quantity assembled
};

// Refuses, in this order: a locked date ("Ngày <date> nằm trong kỳ đã khóa
// sổ."); a quantity of 0 or less ("Số lượng sản phẩm lắp ráp phải lớn hơn
// 0."); no component with a quantity above 0 ("Vui lòng khai báo ít nhất 1
// linh kiện/vật tư cấu thành."); a component without an item; a component
// short at the date (the stock engine's words) or on a later day. Rows with
// no quantity are skipped.
Assembly assemble_products(db::Connection& conn, qint64 output_item_id, double output_quantity,
                           const std::vector<ComponentRow>& components, const QString& date, const QString& voucher_no,
                           const QString& description, const QString& wip_account = WIP_ACCOUNT);

struct DisassemblyResult {
    qint64 item_id = 0;
    double quantity = 0;
    double unit_cost = 0;  // the component's share ÷ its quantity
};

// Refuses, in this order: a locked date; a quantity of 0 or less ("Số lượng
// sản phẩm tháo dỡ phải lớn hơn 0."); no component with both a quantity and a
// weight above 0 ("Vui lòng khai báo ít nhất 1 linh kiện thu được với số
// lượng và hệ số/tỷ lệ hợp lệ."); an unknown method ("Phương pháp phân bổ
// không hợp lệ."); percentages that miss 100 by more than 0.01 ("Tổng tỷ lệ
// phân bổ phải bằng 100%."); a component without an item; the product short
// at the date or on a later day. Rows without a quantity or a weight are
// skipped. The shares are taken over the actual sum of the weights.
std::vector<DisassemblyResult> disassemble_product(db::Connection& conn, qint64 input_item_id, double input_quantity,
                                                   const std::vector<ComponentRow>& components, const QString& date,
                                                   const QString& voucher_no, const QString& description,
                                                   const QString& method = METHOD_COEFFICIENT,
                                                   const QString& wip_account = WIP_ACCOUNT);

}  // namespace production
