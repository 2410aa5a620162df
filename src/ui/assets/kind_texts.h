#pragma once
// What the asset and tool screens say differently: one table per kind, so
// that each screen is one class built for either kind.

#include "assets/fixed_assets.h"

#include <QString>
#include <QStringList>

namespace ui::asset_kinds {

struct KindTexts {
    // The register and edit lists.
    QStringList list_headers;
    // The registration screen.
    QString code_placeholder;
    QString name_placeholder;
    int months_max;
    int months_default;
    QString register_button;
    QString missing_data;
    QString registered;  // followed by the code and "."
    // The edit list.
    QString edit_button;
    QString dispose_button;
    QString pick_one;
    QString dispose_question;  // %1: the code
    // The items disposed of, under the edit list, and the deletion of a
    // disposal.
    QString disposed_label;
    QString delete_disposal_button;
    QString pick_disposed;
    QString delete_disposal_question;  // %1 voucher, %2 code, %3 date, %4 the disposal's month
    QString disposal_deleted;          // %1 voucher, %2 code
    // The edit dialog.
    QString edit_title;   // followed by the code
    QString locked_note;  // followed by the accumulated amount
    QString name_label;
    QString start_label;
    QString months_label;
    QString missing_name;
    QString updated;
    // The disposal dialog.
    QString dispose_title;  // followed by the code
    QString accumulated_part;
    QString default_description;  // followed by the reason
    // The monthly posting screen.
    QString period_label;
    QString preview_button;
    QString post_button;
    QStringList posting_headers;
    QString total;        // %1 period, %2 total
    QString nothing_due;  // %1 period
    QString preview_first;
    QString posted;  // %1 period
    // Deleting the month's vouchers.
    QString delete_button;
    QString delete_question;  // %1 period, %2 the vouchers, %3 how many items
    QString deleted;          // %1 period, %2 the vouchers
    // The registration screen: what an item brought in had been charged
    // before the books, and the label of its number of months, which stands
    // beside its box.
    QString carried_placeholder;
    QString carried_months_label;
    // The purchase: its choice missing at registration.
    QString missing_purchase;
    // Taking an item with nothing charged out of its register, from the
    // edit list.
    QString remove_button;
    QString remove_question;  // %1 the code
    QString removed;          // %1 the code
    // The disposal after months not charged: %1 code, %2 the months, %3 the
    // date, %4 the account the months would go to.
    QString uncharged_question;
};

const KindTexts& texts(fixed_assets::Kind kind);

}  // namespace ui::asset_kinds
