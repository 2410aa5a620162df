/*
 * Tells whether a trigger, view or index statement is one that a recorded release made, and which
 * release last made it. The data is two constant arrays: RELEASES gives the order of the releases,
 * and MADE holds hashes of statements instead of their text. made_by hashes the statement it is
 * given, joins the hash to the kind and name as a key, and looks that key up in a table built from
 * MADE on the first call. Nothing here opens a database or changes after that first build, so the
 * functions can be called in any order.
 */
#include "core/release_objects.h"

#include <QCryptographicHash>
#include <QHash>

namespace release_objects {
namespace {

// The releases recorded, oldest first. A release adds itself here and its
// objects to MADE.
const char* const RELEASES[] = {"1.2.19", "1.2.20", "1.2.21", "1.2.22", "1.2.23"};

// Each statement the releases made, by name: the kind of the object, its
// name, the first 128 bits of the SHA-256 of its statement in hexadecimal,
// and the first and the last release that made it so (every release
// between them did). Read from new files each release made: those of 1.2.20
// to 1.2.23 by their programs, that of 1.2.19 as
// tests/ui/shell/previous_release_file.sql writes it.
const Record MADE[] = {
    {"index", "idx_audit_action", "766759fef9acc1315b2971dfe369f6a0", "1.2.20", "1.2.23"},
    {"index", "idx_audit_username", "bb1178b7980eddb6a32ce64dc67b7953", "1.2.20", "1.2.23"},
    {"index", "idx_cost_allocations_move", "613d6ae14a3d679e20a2dfd94df3b2b6", "1.2.19", "1.2.23"},
    {"index", "idx_cost_allocations_voucher", "b9c62bfeb53dd0f06509d900c81ffc10", "1.2.19", "1.2.23"},
    {"index", "idx_depreciation_entries_voucher", "f5014074d29ea464df32b65dc45f2bd0", "1.2.19", "1.2.23"},
    {"index", "idx_lines_credit_voucher", "6c75cc8518a97e279dbe14bb298a1aad", "1.2.19", "1.2.23"},
    {"index", "idx_lines_date_voucher", "b45353ed6a5c1a53b0f52dd82ba0cc83", "1.2.19", "1.2.23"},
    {"index", "idx_lines_debit_voucher", "099ccc10f437c7f2d1129709335e9f62", "1.2.19", "1.2.23"},
    {"index", "idx_lines_input_vat", "9a28172317c3629e6200c880cecaf2cd", "1.2.19", "1.2.23"},
    {"index", "idx_lines_output_vat", "de325171937ba7e99c7e61de35c1fec0", "1.2.19", "1.2.23"},
    {"index", "idx_lines_pair_date", "7e127fa0ce1e0399699c79f257c4ef68", "1.2.19", "1.2.23"},
    {"index", "idx_lines_voucher", "fe9306a551e7eee242e76e66e881f942", "1.2.19", "1.2.23"},
    {"index", "idx_moves_date", "eaf08f8023ddedf9ea133ce757db2a08", "1.2.20", "1.2.23"},
    {"index", "idx_moves_item_balance", "060b616a847a537222473d2de0a4f4d4", "1.2.19", "1.2.23"},
    {"index", "idx_moves_item_date_qty", "7bb69d484c8714efb9e87c30aa0afbbf", "1.2.19", "1.2.23"},
    {"index", "idx_moves_production_order", "0a78a4ff1f0725546dac45cb16f3861e", "1.2.19", "1.2.23"},
    {"index", "idx_moves_value_only", "0382cf79a005c75b4c4584fc4f1cf7e7", "1.2.21", "1.2.23"},
    {"index", "idx_moves_voucher", "f932f7497f9ff52a2e7885c76f36c6bd", "1.2.19", "1.2.23"},
    {"index", "idx_order_cost_entries_order", "e38e40a9783c28fcfd41899a1f91e8f8", "1.2.19", "1.2.23"},
    {"index", "idx_order_cost_entries_voucher", "25d8101c399057ca9f0c8f1a6cd77a0c", "1.2.19", "1.2.23"},
    {"index", "idx_pending_vat_invoices", "c2abb8ad182a8938fa44da4c06362fdc", "1.2.20", "1.2.23"},
    {"index", "idx_price_history_item", "fba70f7ae3e3cca0358636bb2a6092da", "1.2.20", "1.2.23"},
    {"index", "idx_price_history_voucher", "2d004a12c72c30b97a4ae9c3cd4e5432", "1.2.20", "1.2.23"},
    {"index", "idx_project_entries_date", "59daefe928bcb67ac2e6649ee9bc1c8f", "1.2.19", "1.2.23"},
    {"index", "idx_project_entries_voucher", "2d243e95eedede65598af489c758b4e0", "1.2.19", "1.2.23"},
    {"index", "idx_statement_lines_account_date", "3b6c1ca5dccafe8aa5f91b8dfe02df5e", "1.2.19", "1.2.23"},
    {"index", "idx_statement_lines_matched", "baad9876e5fe5fa65b913d08e63f34ee", "1.2.19", "1.2.23"},
    {"index", "idx_statement_lines_statement", "d73e4d65b90ded398392268cdedc4385", "1.2.22", "1.2.23"},
    {"index", "idx_tool_allocation_entries_voucher", "8d7830d3744d1bde2437ca9f8c2f025e", "1.2.19", "1.2.23"},
    {"index", "idx_vat_filed_declarations_chain", "8293d1915f208cb3ed44fc9d0d515f76", "1.2.21", "1.2.23"},
    {"index", "idx_vat_invoices_period", "86479c36559edd8f3a0bc91d93f35ccd", "1.2.20", "1.2.23"},
    {"index", "idx_vat_invoices_related", "cfe506e0c7a1fa4af8d1dad8d15a91f2", "1.2.20", "1.2.23"},
    {"index", "idx_vat_invoices_voids", "425fbb828428e2dfa8eb9cd9ccb65470", "1.2.20", "1.2.23"},
    {"index", "idx_vat_invoices_voucher", "3463e792f940b1d7343d951b8b956756", "1.2.20", "1.2.23"},
    {"index", "idx_vouchers_adjusted", "024bf039157aee0c28b0e7249f0e4e53", "1.2.21", "1.2.23"},
    {"index", "idx_vouchers_date", "f700cc181d13fb7ea7a5ac5d3e6896d9", "1.2.19", "1.2.23"},
    {"index", "idx_vouchers_invoice_digits", "df1fedd942b0f1e8a67f42052205371e", "1.2.19", "1.2.23"},
    {"index", "idx_vouchers_no", "76ffe9cc0b2bc538d632e0270ac9b38e", "1.2.19", "1.2.23"},
    {"index", "idx_vouchers_operation", "4aa0cb45c9447afea3d25de5799014ec", "1.2.19", "1.2.23"},
    {"index", "idx_vouchers_partner_date", "dd679db397acb29872f3311ff9d1e862", "1.2.19", "1.2.23"},
    {"index", "idx_vouchers_type_date", "1287929350448dab2922b122e24aa1b4", "1.2.19", "1.2.23"},
    {"index", "idx_vouchers_type_description", "1228e8358d18b508c1be66c116f5ac3c", "1.2.20", "1.2.23"},
    {"index", "idx_vouchers_voided", "4c8a51398c37a916cf1bf8f2d5734de3", "1.2.19", "1.2.23"},
    {"trigger", "trg_inventory_moves_totals_delete", "6f25d24dde15aa9336d07dcae4579912", "1.2.20", "1.2.20"},
    {"trigger", "trg_inventory_moves_totals_delete", "733090ca726b03efec146d73d88aaf20", "1.2.21", "1.2.23"},
    {"trigger", "trg_inventory_moves_totals_insert", "1bd9806b824e6fe2507682a90d634ea6", "1.2.20", "1.2.20"},
    {"trigger", "trg_inventory_moves_totals_insert", "597e2af70ec027345d0dc8c895523a56", "1.2.21", "1.2.23"},
    {"trigger", "trg_inventory_moves_totals_update", "28a7569a7f1d56387e95060f4479b190", "1.2.20", "1.2.20"},
    {"trigger", "trg_inventory_moves_totals_update", "dd4b1011df2327ef8c0b07a93a9e35ec", "1.2.21", "1.2.23"},
    {"trigger", "trg_journal_lines_date_insert", "061cfce1873a7f5c852dc01450868ce4", "1.2.19", "1.2.23"},
    {"trigger", "trg_journal_lines_date_update", "d98e918b7371707b218d04ef73c79cf2", "1.2.19", "1.2.23"},
    {"trigger", "trg_journal_lines_partner_totals_delete", "358dd06b8c61ffbbc761ac67caec3b43", "1.2.20", "1.2.23"},
    {"trigger", "trg_journal_lines_partner_totals_insert", "68f325d026a9f34d0954e2597efcd89c", "1.2.20", "1.2.23"},
    {"trigger", "trg_journal_lines_partner_totals_update", "a1379e799fec4ddf34054996cb7d8c54", "1.2.20", "1.2.23"},
    {"trigger", "trg_journal_lines_round_insert", "e7140365aab3925caebd3676b94f9045", "1.2.19", "1.2.23"},
    {"trigger", "trg_journal_lines_round_update", "f6772895a8bf0c90563c30b9ccdd3f7b", "1.2.19", "1.2.23"},
    {"trigger", "trg_journal_lines_totals_delete", "dd98b31ee3d38e9c6cf34be0addf571b", "1.2.20", "1.2.23"},
    {"trigger", "trg_journal_lines_totals_insert", "a3e1b40c0731a8ef901e7719b41a4531", "1.2.20", "1.2.23"},
    {"trigger", "trg_journal_lines_totals_update", "14259309ef6fcd25e1d247bc9682c3df", "1.2.20", "1.2.23"},
    {"trigger", "trg_vat_invoices_totals_delete", "bd3b25521a192e65b09be9ec9b155fbe", "1.2.20", "1.2.23"},
    {"trigger", "trg_vat_invoices_totals_insert", "0c1840f98b69db569f8eb191c888966f", "1.2.20", "1.2.23"},
    {"trigger", "trg_vat_invoices_totals_update", "686f44cb7f48ae48087aab41e031e419", "1.2.20", "1.2.23"},
    {"trigger", "trg_vouchers_audit_delete", "266f69c20e1f870409f93d54667b9740", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_audit_insert", "a5b6f43763181348dadb2ac24290a4ce", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_conversion_delete", "c563907613e0de131a2c1a8f34328f3e", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_conversion_void", "3404ed774ebc14627e21a1113609ca37", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_date_lines", "ced8fd8726c7301b35a1ea70bc7595b2", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_disposal_delete", "04afbb17dd1dfe90832a89e3f293ff4c", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_finished_goods_delete", "c5c1c5aedc6439b88a7351ef0e4bf453", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_handover_delete", "8bf80352ba1653fbb4376b4673d540af", "1.2.19", "1.2.23"},
    {"trigger", "trg_vouchers_purchase_cost_delete", "34f58efc2e79c53cb368afce1c9cd97c", "1.2.19", "1.2.19"},
    {"trigger", "trg_vouchers_purchase_cost_delete", "54e533b1920ce489dc4feaebc2cbe839", "1.2.20", "1.2.23"},
    {"trigger", "trg_vouchers_totals_delete", "527b2609c0e17a654e7db30bda0988af", "1.2.20", "1.2.23"},
    {"trigger", "trg_vouchers_totals_partner", "21415663e4b1166bea8e785389254818", "1.2.20", "1.2.23"},
    {"trigger", "trg_vouchers_vat_invoices", "33ef5b999f775d514c69da6521d4ab83", "1.2.20", "1.2.21"},
    {"trigger", "trg_vouchers_vat_invoices", "5c12c076c455a42139bf8d78004bc033", "1.2.22", "1.2.23"},
    {"index", "idx_fixed_assets_purchase", "d2de10fc26718d8d38830b5215926b85", "1.2.23", "1.2.23"},
    {"index", "idx_tools_purchase", "d6cd787b82e57f0b883d778ae311d19d", "1.2.23", "1.2.23"},
    {"index", "idx_vouchers_fee_of", "fedb4b16dc4a21ab2b7f1b55a5c80c45", "1.2.23", "1.2.23"},
};

// The form of the hash is part of the record: SHA-256 gives 32 bytes, toHex writes them as 64
// lowercase digits, and left(32) keeps the first 16 bytes, which is 128 bits. The text is hashed
// as it comes, with no trimming or folding of case, so one space more in a statement gives another
// hash. Changing the encoding, the length or the letter case here would leave the hashes in MADE
// matching nothing.
QString statement_hash(const QString& sql) {
    return QString::fromLatin1(QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// The line feeds keep the three parts apart, so that a kind and name running into each other
// cannot give the key of another pair. The hash has a fixed length and stands last, so even a name
// holding a line feed stays unambiguous as long as the kind holds none. Both the building of the
// table and the lookup go through here, which keeps their keys alike.
QString key_of(const QString& type, const QString& name, const QString& hash) {
    return type + QLatin1Char('\n') + name + QLatin1Char('\n') + hash;
}

}  // namespace

// The three parts must match together: a known name with an unrecorded statement gives no value,
// just as an unknown name does. An object changed between releases has one row for each statement,
// and the hash picks the row: for trg_vouchers_vat_invoices, the statement hashed 33ef5b99...
// gives 1.2.21 and the one hashed 5c12c076... gives 1.2.23.
std::optional<QString> made_by(const QString& type, const QString& name, const QString& sql) {
    // Built once, by the first call; the language makes other threads calling at that moment wait
    // until it is complete. It is only read afterwards, so later calls need no lock. The lambda
    // must not call made_by itself, even indirectly, since it would enter the initialization still
    // under way.
    static const QHash<QString, QString> last = [] {
        QHash<QString, QString> out;
        // Only the last release of a row goes into the table; its first release has no effect on
        // the answer. The order of the rows does not matter either, because two rows with the same
        // key are settled by comparing their releases.
        for (const Record& made : MADE) {
            // Releases are compared by their place in RELEASES, not as text, which would put 1.2.9
            // after 1.2.10. A release absent from that list has index -1 and so loses to a listed
            // one with the same key.
            const QString key = key_of(QString::fromLatin1(made.type), QString::fromLatin1(made.name),
                                       QString::fromLatin1(made.statement));
            // The newest, for a statement made again after a release that changed it.
            if (!out.contains(key) ||
                releases().indexOf(QString::fromLatin1(made.last)) > releases().indexOf(out.value(key)))
                out.insert(key, QString::fromLatin1(made.last));
        }
        return out;
    }();
    // The given statement has to be the text as the engine stores it, because it is hashed here
    // without any normalizing.
    const auto it = last.constFind(key_of(type, name, statement_hash(sql)));
    if (it == last.constEnd()) return std::nullopt;
    return *it;
}

// The order of this list carries meaning: made_by takes a higher index for a newer release, so a
// new one belongs at the end of RELEASES. The list is made afresh on each call, and a caller may
// change its own.
QStringList releases() {
    QStringList out;
    for (const char* release : RELEASES) out << QString::fromLatin1(release);
    return out;
}

// A view of the array itself, not a copy; it stays valid as long as the program runs. The rows are
// not sorted as a whole: three indexes follow the triggers, so a search by name has to go through
// them all.
std::span<const Record> recorded() { return MADE; }

// Gives callers the same function that made_by uses, so a hash printed for a new row of MADE is
// one that the lookup will find.
QString hash_of(const QString& sql) { return statement_hash(sql); }

}  // namespace release_objects
