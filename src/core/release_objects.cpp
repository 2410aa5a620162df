#include "core/release_objects.h"

#include <QCryptographicHash>
#include <QHash>

#include <span>

namespace release_objects {
namespace {

// One object of a release: its kind, its name and the first 128 bits of the
// SHA-256 of its statement, in hexadecimal.
struct Made {
    const char* type;
    const char* name;
    const char* statement;
};

// Each release's objects as it made them in a new file, by name. The records
// of 1.2.20 and 1.2.21 were read from new files those releases made, that of
// 1.2.19 from the file tests/ui/shell/previous_release_file.sql writes, that
// of 1.2.22 from a new file of that release.
const Made MADE_BY_1_2_19[] = {
    {"index", "idx_cost_allocations_move", "613d6ae14a3d679e20a2dfd94df3b2b6"},
    {"index", "idx_cost_allocations_voucher", "b9c62bfeb53dd0f06509d900c81ffc10"},
    {"index", "idx_depreciation_entries_voucher", "f5014074d29ea464df32b65dc45f2bd0"},
    {"index", "idx_lines_credit_voucher", "6c75cc8518a97e279dbe14bb298a1aad"},
    {"index", "idx_lines_date_voucher", "b45353ed6a5c1a53b0f52dd82ba0cc83"},
    {"index", "idx_lines_debit_voucher", "099ccc10f437c7f2d1129709335e9f62"},
    {"index", "idx_lines_input_vat", "9a28172317c3629e6200c880cecaf2cd"},
    {"index", "idx_lines_output_vat", "de325171937ba7e99c7e61de35c1fec0"},
    {"index", "idx_lines_pair_date", "7e127fa0ce1e0399699c79f257c4ef68"},
    {"index", "idx_lines_voucher", "fe9306a551e7eee242e76e66e881f942"},
    {"index", "idx_moves_item_balance", "060b616a847a537222473d2de0a4f4d4"},
    {"index", "idx_moves_item_date_qty", "7bb69d484c8714efb9e87c30aa0afbbf"},
    {"index", "idx_moves_production_order", "0a78a4ff1f0725546dac45cb16f3861e"},
    {"index", "idx_moves_voucher", "f932f7497f9ff52a2e7885c76f36c6bd"},
    {"index", "idx_order_cost_entries_order", "e38e40a9783c28fcfd41899a1f91e8f8"},
    {"index", "idx_order_cost_entries_voucher", "25d8101c399057ca9f0c8f1a6cd77a0c"},
    {"index", "idx_project_entries_date", "59daefe928bcb67ac2e6649ee9bc1c8f"},
    {"index", "idx_project_entries_voucher", "2d243e95eedede65598af489c758b4e0"},
    {"index", "idx_statement_lines_account_date", "3b6c1ca5dccafe8aa5f91b8dfe02df5e"},
    {"index", "idx_statement_lines_matched", "baad9876e5fe5fa65b913d08e63f34ee"},
    {"index", "idx_tool_allocation_entries_voucher", "8d7830d3744d1bde2437ca9f8c2f025e"},
    {"index", "idx_vouchers_date", "f700cc181d13fb7ea7a5ac5d3e6896d9"},
    {"index", "idx_vouchers_invoice_digits", "df1fedd942b0f1e8a67f42052205371e"},
    {"index", "idx_vouchers_no", "76ffe9cc0b2bc538d632e0270ac9b38e"},
    {"index", "idx_vouchers_operation", "4aa0cb45c9447afea3d25de5799014ec"},
    {"index", "idx_vouchers_partner_date", "dd679db397acb29872f3311ff9d1e862"},
    {"index", "idx_vouchers_type_date", "1287929350448dab2922b122e24aa1b4"},
    {"index", "idx_vouchers_voided", "4c8a51398c37a916cf1bf8f2d5734de3"},
    {"trigger", "trg_journal_lines_date_insert", "061cfce1873a7f5c852dc01450868ce4"},
    {"trigger", "trg_journal_lines_date_update", "d98e918b7371707b218d04ef73c79cf2"},
    {"trigger", "trg_journal_lines_round_insert", "e7140365aab3925caebd3676b94f9045"},
    {"trigger", "trg_journal_lines_round_update", "f6772895a8bf0c90563c30b9ccdd3f7b"},
    {"trigger", "trg_vouchers_audit_delete", "266f69c20e1f870409f93d54667b9740"},
    {"trigger", "trg_vouchers_audit_insert", "a5b6f43763181348dadb2ac24290a4ce"},
    {"trigger", "trg_vouchers_conversion_delete", "c563907613e0de131a2c1a8f34328f3e"},
    {"trigger", "trg_vouchers_conversion_void", "3404ed774ebc14627e21a1113609ca37"},
    {"trigger", "trg_vouchers_date_lines", "ced8fd8726c7301b35a1ea70bc7595b2"},
    {"trigger", "trg_vouchers_disposal_delete", "04afbb17dd1dfe90832a89e3f293ff4c"},
    {"trigger", "trg_vouchers_finished_goods_delete", "c5c1c5aedc6439b88a7351ef0e4bf453"},
    {"trigger", "trg_vouchers_handover_delete", "8bf80352ba1653fbb4376b4673d540af"},
    {"trigger", "trg_vouchers_purchase_cost_delete", "34f58efc2e79c53cb368afce1c9cd97c"},
};

const Made MADE_BY_1_2_20[] = {
    {"index", "idx_audit_action", "766759fef9acc1315b2971dfe369f6a0"},
    {"index", "idx_audit_username", "bb1178b7980eddb6a32ce64dc67b7953"},
    {"index", "idx_cost_allocations_move", "613d6ae14a3d679e20a2dfd94df3b2b6"},
    {"index", "idx_cost_allocations_voucher", "b9c62bfeb53dd0f06509d900c81ffc10"},
    {"index", "idx_depreciation_entries_voucher", "f5014074d29ea464df32b65dc45f2bd0"},
    {"index", "idx_lines_credit_voucher", "6c75cc8518a97e279dbe14bb298a1aad"},
    {"index", "idx_lines_date_voucher", "b45353ed6a5c1a53b0f52dd82ba0cc83"},
    {"index", "idx_lines_debit_voucher", "099ccc10f437c7f2d1129709335e9f62"},
    {"index", "idx_lines_input_vat", "9a28172317c3629e6200c880cecaf2cd"},
    {"index", "idx_lines_output_vat", "de325171937ba7e99c7e61de35c1fec0"},
    {"index", "idx_lines_pair_date", "7e127fa0ce1e0399699c79f257c4ef68"},
    {"index", "idx_lines_voucher", "fe9306a551e7eee242e76e66e881f942"},
    {"index", "idx_moves_date", "eaf08f8023ddedf9ea133ce757db2a08"},
    {"index", "idx_moves_item_balance", "060b616a847a537222473d2de0a4f4d4"},
    {"index", "idx_moves_item_date_qty", "7bb69d484c8714efb9e87c30aa0afbbf"},
    {"index", "idx_moves_production_order", "0a78a4ff1f0725546dac45cb16f3861e"},
    {"index", "idx_moves_voucher", "f932f7497f9ff52a2e7885c76f36c6bd"},
    {"index", "idx_order_cost_entries_order", "e38e40a9783c28fcfd41899a1f91e8f8"},
    {"index", "idx_order_cost_entries_voucher", "25d8101c399057ca9f0c8f1a6cd77a0c"},
    {"index", "idx_pending_vat_invoices", "c2abb8ad182a8938fa44da4c06362fdc"},
    {"index", "idx_price_history_item", "fba70f7ae3e3cca0358636bb2a6092da"},
    {"index", "idx_price_history_voucher", "2d004a12c72c30b97a4ae9c3cd4e5432"},
    {"index", "idx_project_entries_date", "59daefe928bcb67ac2e6649ee9bc1c8f"},
    {"index", "idx_project_entries_voucher", "2d243e95eedede65598af489c758b4e0"},
    {"index", "idx_statement_lines_account_date", "3b6c1ca5dccafe8aa5f91b8dfe02df5e"},
    {"index", "idx_statement_lines_matched", "baad9876e5fe5fa65b913d08e63f34ee"},
    {"index", "idx_tool_allocation_entries_voucher", "8d7830d3744d1bde2437ca9f8c2f025e"},
    {"index", "idx_vat_invoices_period", "86479c36559edd8f3a0bc91d93f35ccd"},
    {"index", "idx_vat_invoices_related", "cfe506e0c7a1fa4af8d1dad8d15a91f2"},
    {"index", "idx_vat_invoices_voids", "425fbb828428e2dfa8eb9cd9ccb65470"},
    {"index", "idx_vat_invoices_voucher", "3463e792f940b1d7343d951b8b956756"},
    {"index", "idx_vouchers_date", "f700cc181d13fb7ea7a5ac5d3e6896d9"},
    {"index", "idx_vouchers_invoice_digits", "df1fedd942b0f1e8a67f42052205371e"},
    {"index", "idx_vouchers_no", "76ffe9cc0b2bc538d632e0270ac9b38e"},
    {"index", "idx_vouchers_operation", "4aa0cb45c9447afea3d25de5799014ec"},
    {"index", "idx_vouchers_partner_date", "dd679db397acb29872f3311ff9d1e862"},
    {"index", "idx_vouchers_type_date", "1287929350448dab2922b122e24aa1b4"},
    {"index", "idx_vouchers_type_description", "1228e8358d18b508c1be66c116f5ac3c"},
    {"index", "idx_vouchers_voided", "4c8a51398c37a916cf1bf8f2d5734de3"},
    {"trigger", "trg_inventory_moves_totals_delete", "6f25d24dde15aa9336d07dcae4579912"},
    {"trigger", "trg_inventory_moves_totals_insert", "1bd9806b824e6fe2507682a90d634ea6"},
    {"trigger", "trg_inventory_moves_totals_update", "28a7569a7f1d56387e95060f4479b190"},
    {"trigger", "trg_journal_lines_date_insert", "061cfce1873a7f5c852dc01450868ce4"},
    {"trigger", "trg_journal_lines_date_update", "d98e918b7371707b218d04ef73c79cf2"},
    {"trigger", "trg_journal_lines_partner_totals_delete", "358dd06b8c61ffbbc761ac67caec3b43"},
    {"trigger", "trg_journal_lines_partner_totals_insert", "68f325d026a9f34d0954e2597efcd89c"},
    {"trigger", "trg_journal_lines_partner_totals_update", "a1379e799fec4ddf34054996cb7d8c54"},
    {"trigger", "trg_journal_lines_round_insert", "e7140365aab3925caebd3676b94f9045"},
    {"trigger", "trg_journal_lines_round_update", "f6772895a8bf0c90563c30b9ccdd3f7b"},
    {"trigger", "trg_journal_lines_totals_delete", "dd98b31ee3d38e9c6cf34be0addf571b"},
    {"trigger", "trg_journal_lines_totals_insert", "a3e1b40c0731a8ef901e7719b41a4531"},
    {"trigger", "trg_journal_lines_totals_update", "14259309ef6fcd25e1d247bc9682c3df"},
    {"trigger", "trg_vat_invoices_totals_delete", "bd3b25521a192e65b09be9ec9b155fbe"},
    {"trigger", "trg_vat_invoices_totals_insert", "0c1840f98b69db569f8eb191c888966f"},
    {"trigger", "trg_vat_invoices_totals_update", "686f44cb7f48ae48087aab41e031e419"},
    {"trigger", "trg_vouchers_audit_delete", "266f69c20e1f870409f93d54667b9740"},
    {"trigger", "trg_vouchers_audit_insert", "a5b6f43763181348dadb2ac24290a4ce"},
    {"trigger", "trg_vouchers_conversion_delete", "c563907613e0de131a2c1a8f34328f3e"},
    {"trigger", "trg_vouchers_conversion_void", "3404ed774ebc14627e21a1113609ca37"},
    {"trigger", "trg_vouchers_date_lines", "ced8fd8726c7301b35a1ea70bc7595b2"},
    {"trigger", "trg_vouchers_disposal_delete", "04afbb17dd1dfe90832a89e3f293ff4c"},
    {"trigger", "trg_vouchers_finished_goods_delete", "c5c1c5aedc6439b88a7351ef0e4bf453"},
    {"trigger", "trg_vouchers_handover_delete", "8bf80352ba1653fbb4376b4673d540af"},
    {"trigger", "trg_vouchers_purchase_cost_delete", "54e533b1920ce489dc4feaebc2cbe839"},
    {"trigger", "trg_vouchers_totals_delete", "527b2609c0e17a654e7db30bda0988af"},
    {"trigger", "trg_vouchers_totals_partner", "21415663e4b1166bea8e785389254818"},
    {"trigger", "trg_vouchers_vat_invoices", "33ef5b999f775d514c69da6521d4ab83"},
};

const Made MADE_BY_1_2_21[] = {
    {"index", "idx_audit_action", "766759fef9acc1315b2971dfe369f6a0"},
    {"index", "idx_audit_username", "bb1178b7980eddb6a32ce64dc67b7953"},
    {"index", "idx_cost_allocations_move", "613d6ae14a3d679e20a2dfd94df3b2b6"},
    {"index", "idx_cost_allocations_voucher", "b9c62bfeb53dd0f06509d900c81ffc10"},
    {"index", "idx_depreciation_entries_voucher", "f5014074d29ea464df32b65dc45f2bd0"},
    {"index", "idx_lines_credit_voucher", "6c75cc8518a97e279dbe14bb298a1aad"},
    {"index", "idx_lines_date_voucher", "b45353ed6a5c1a53b0f52dd82ba0cc83"},
    {"index", "idx_lines_debit_voucher", "099ccc10f437c7f2d1129709335e9f62"},
    {"index", "idx_lines_input_vat", "9a28172317c3629e6200c880cecaf2cd"},
    {"index", "idx_lines_output_vat", "de325171937ba7e99c7e61de35c1fec0"},
    {"index", "idx_lines_pair_date", "7e127fa0ce1e0399699c79f257c4ef68"},
    {"index", "idx_lines_voucher", "fe9306a551e7eee242e76e66e881f942"},
    {"index", "idx_moves_date", "eaf08f8023ddedf9ea133ce757db2a08"},
    {"index", "idx_moves_item_balance", "060b616a847a537222473d2de0a4f4d4"},
    {"index", "idx_moves_item_date_qty", "7bb69d484c8714efb9e87c30aa0afbbf"},
    {"index", "idx_moves_production_order", "0a78a4ff1f0725546dac45cb16f3861e"},
    {"index", "idx_moves_value_only", "0382cf79a005c75b4c4584fc4f1cf7e7"},
    {"index", "idx_moves_voucher", "f932f7497f9ff52a2e7885c76f36c6bd"},
    {"index", "idx_order_cost_entries_order", "e38e40a9783c28fcfd41899a1f91e8f8"},
    {"index", "idx_order_cost_entries_voucher", "25d8101c399057ca9f0c8f1a6cd77a0c"},
    {"index", "idx_pending_vat_invoices", "c2abb8ad182a8938fa44da4c06362fdc"},
    {"index", "idx_price_history_item", "fba70f7ae3e3cca0358636bb2a6092da"},
    {"index", "idx_price_history_voucher", "2d004a12c72c30b97a4ae9c3cd4e5432"},
    {"index", "idx_project_entries_date", "59daefe928bcb67ac2e6649ee9bc1c8f"},
    {"index", "idx_project_entries_voucher", "2d243e95eedede65598af489c758b4e0"},
    {"index", "idx_statement_lines_account_date", "3b6c1ca5dccafe8aa5f91b8dfe02df5e"},
    {"index", "idx_statement_lines_matched", "baad9876e5fe5fa65b913d08e63f34ee"},
    {"index", "idx_tool_allocation_entries_voucher", "8d7830d3744d1bde2437ca9f8c2f025e"},
    {"index", "idx_vat_filed_declarations_chain", "8293d1915f208cb3ed44fc9d0d515f76"},
    {"index", "idx_vat_invoices_period", "86479c36559edd8f3a0bc91d93f35ccd"},
    {"index", "idx_vat_invoices_related", "cfe506e0c7a1fa4af8d1dad8d15a91f2"},
    {"index", "idx_vat_invoices_voids", "425fbb828428e2dfa8eb9cd9ccb65470"},
    {"index", "idx_vat_invoices_voucher", "3463e792f940b1d7343d951b8b956756"},
    {"index", "idx_vouchers_adjusted", "024bf039157aee0c28b0e7249f0e4e53"},
    {"index", "idx_vouchers_date", "f700cc181d13fb7ea7a5ac5d3e6896d9"},
    {"index", "idx_vouchers_invoice_digits", "df1fedd942b0f1e8a67f42052205371e"},
    {"index", "idx_vouchers_no", "76ffe9cc0b2bc538d632e0270ac9b38e"},
    {"index", "idx_vouchers_operation", "4aa0cb45c9447afea3d25de5799014ec"},
    {"index", "idx_vouchers_partner_date", "dd679db397acb29872f3311ff9d1e862"},
    {"index", "idx_vouchers_type_date", "1287929350448dab2922b122e24aa1b4"},
    {"index", "idx_vouchers_type_description", "1228e8358d18b508c1be66c116f5ac3c"},
    {"index", "idx_vouchers_voided", "4c8a51398c37a916cf1bf8f2d5734de3"},
    {"trigger", "trg_inventory_moves_totals_delete", "733090ca726b03efec146d73d88aaf20"},
    {"trigger", "trg_inventory_moves_totals_insert", "597e2af70ec027345d0dc8c895523a56"},
    {"trigger", "trg_inventory_moves_totals_update", "dd4b1011df2327ef8c0b07a93a9e35ec"},
    {"trigger", "trg_journal_lines_date_insert", "061cfce1873a7f5c852dc01450868ce4"},
    {"trigger", "trg_journal_lines_date_update", "d98e918b7371707b218d04ef73c79cf2"},
    {"trigger", "trg_journal_lines_partner_totals_delete", "358dd06b8c61ffbbc761ac67caec3b43"},
    {"trigger", "trg_journal_lines_partner_totals_insert", "68f325d026a9f34d0954e2597efcd89c"},
    {"trigger", "trg_journal_lines_partner_totals_update", "a1379e799fec4ddf34054996cb7d8c54"},
    {"trigger", "trg_journal_lines_round_insert", "e7140365aab3925caebd3676b94f9045"},
    {"trigger", "trg_journal_lines_round_update", "f6772895a8bf0c90563c30b9ccdd3f7b"},
    {"trigger", "trg_journal_lines_totals_delete", "dd98b31ee3d38e9c6cf34be0addf571b"},
    {"trigger", "trg_journal_lines_totals_insert", "a3e1b40c0731a8ef901e7719b41a4531"},
    {"trigger", "trg_journal_lines_totals_update", "14259309ef6fcd25e1d247bc9682c3df"},
    {"trigger", "trg_vat_invoices_totals_delete", "bd3b25521a192e65b09be9ec9b155fbe"},
    {"trigger", "trg_vat_invoices_totals_insert", "0c1840f98b69db569f8eb191c888966f"},
    {"trigger", "trg_vat_invoices_totals_update", "686f44cb7f48ae48087aab41e031e419"},
    {"trigger", "trg_vouchers_audit_delete", "266f69c20e1f870409f93d54667b9740"},
    {"trigger", "trg_vouchers_audit_insert", "a5b6f43763181348dadb2ac24290a4ce"},
    {"trigger", "trg_vouchers_conversion_delete", "c563907613e0de131a2c1a8f34328f3e"},
    {"trigger", "trg_vouchers_conversion_void", "3404ed774ebc14627e21a1113609ca37"},
    {"trigger", "trg_vouchers_date_lines", "ced8fd8726c7301b35a1ea70bc7595b2"},
    {"trigger", "trg_vouchers_disposal_delete", "04afbb17dd1dfe90832a89e3f293ff4c"},
    {"trigger", "trg_vouchers_finished_goods_delete", "c5c1c5aedc6439b88a7351ef0e4bf453"},
    {"trigger", "trg_vouchers_handover_delete", "8bf80352ba1653fbb4376b4673d540af"},
    {"trigger", "trg_vouchers_purchase_cost_delete", "54e533b1920ce489dc4feaebc2cbe839"},
    {"trigger", "trg_vouchers_totals_delete", "527b2609c0e17a654e7db30bda0988af"},
    {"trigger", "trg_vouchers_totals_partner", "21415663e4b1166bea8e785389254818"},
    {"trigger", "trg_vouchers_vat_invoices", "33ef5b999f775d514c69da6521d4ab83"},
};

const Made MADE_BY_1_2_22[] = {
    {"index", "idx_audit_action", "766759fef9acc1315b2971dfe369f6a0"},
    {"index", "idx_audit_username", "bb1178b7980eddb6a32ce64dc67b7953"},
    {"index", "idx_cost_allocations_move", "613d6ae14a3d679e20a2dfd94df3b2b6"},
    {"index", "idx_cost_allocations_voucher", "b9c62bfeb53dd0f06509d900c81ffc10"},
    {"index", "idx_depreciation_entries_voucher", "f5014074d29ea464df32b65dc45f2bd0"},
    {"index", "idx_lines_credit_voucher", "6c75cc8518a97e279dbe14bb298a1aad"},
    {"index", "idx_lines_date_voucher", "b45353ed6a5c1a53b0f52dd82ba0cc83"},
    {"index", "idx_lines_debit_voucher", "099ccc10f437c7f2d1129709335e9f62"},
    {"index", "idx_lines_input_vat", "9a28172317c3629e6200c880cecaf2cd"},
    {"index", "idx_lines_output_vat", "de325171937ba7e99c7e61de35c1fec0"},
    {"index", "idx_lines_pair_date", "7e127fa0ce1e0399699c79f257c4ef68"},
    {"index", "idx_lines_voucher", "fe9306a551e7eee242e76e66e881f942"},
    {"index", "idx_moves_date", "eaf08f8023ddedf9ea133ce757db2a08"},
    {"index", "idx_moves_item_balance", "060b616a847a537222473d2de0a4f4d4"},
    {"index", "idx_moves_item_date_qty", "7bb69d484c8714efb9e87c30aa0afbbf"},
    {"index", "idx_moves_production_order", "0a78a4ff1f0725546dac45cb16f3861e"},
    {"index", "idx_moves_value_only", "0382cf79a005c75b4c4584fc4f1cf7e7"},
    {"index", "idx_moves_voucher", "f932f7497f9ff52a2e7885c76f36c6bd"},
    {"index", "idx_order_cost_entries_order", "e38e40a9783c28fcfd41899a1f91e8f8"},
    {"index", "idx_order_cost_entries_voucher", "25d8101c399057ca9f0c8f1a6cd77a0c"},
    {"index", "idx_pending_vat_invoices", "c2abb8ad182a8938fa44da4c06362fdc"},
    {"index", "idx_price_history_item", "fba70f7ae3e3cca0358636bb2a6092da"},
    {"index", "idx_price_history_voucher", "2d004a12c72c30b97a4ae9c3cd4e5432"},
    {"index", "idx_project_entries_date", "59daefe928bcb67ac2e6649ee9bc1c8f"},
    {"index", "idx_project_entries_voucher", "2d243e95eedede65598af489c758b4e0"},
    {"index", "idx_statement_lines_account_date", "3b6c1ca5dccafe8aa5f91b8dfe02df5e"},
    {"index", "idx_statement_lines_matched", "baad9876e5fe5fa65b913d08e63f34ee"},
    {"index", "idx_statement_lines_statement", "d73e4d65b90ded398392268cdedc4385"},
    {"index", "idx_tool_allocation_entries_voucher", "8d7830d3744d1bde2437ca9f8c2f025e"},
    {"index", "idx_vat_filed_declarations_chain", "8293d1915f208cb3ed44fc9d0d515f76"},
    {"index", "idx_vat_invoices_period", "86479c36559edd8f3a0bc91d93f35ccd"},
    {"index", "idx_vat_invoices_related", "cfe506e0c7a1fa4af8d1dad8d15a91f2"},
    {"index", "idx_vat_invoices_voids", "425fbb828428e2dfa8eb9cd9ccb65470"},
    {"index", "idx_vat_invoices_voucher", "3463e792f940b1d7343d951b8b956756"},
    {"index", "idx_vouchers_adjusted", "024bf039157aee0c28b0e7249f0e4e53"},
    {"index", "idx_vouchers_date", "f700cc181d13fb7ea7a5ac5d3e6896d9"},
    {"index", "idx_vouchers_invoice_digits", "df1fedd942b0f1e8a67f42052205371e"},
    {"index", "idx_vouchers_no", "76ffe9cc0b2bc538d632e0270ac9b38e"},
    {"index", "idx_vouchers_operation", "4aa0cb45c9447afea3d25de5799014ec"},
    {"index", "idx_vouchers_partner_date", "dd679db397acb29872f3311ff9d1e862"},
    {"index", "idx_vouchers_type_date", "1287929350448dab2922b122e24aa1b4"},
    {"index", "idx_vouchers_type_description", "1228e8358d18b508c1be66c116f5ac3c"},
    {"index", "idx_vouchers_voided", "4c8a51398c37a916cf1bf8f2d5734de3"},
    {"trigger", "trg_inventory_moves_totals_delete", "733090ca726b03efec146d73d88aaf20"},
    {"trigger", "trg_inventory_moves_totals_insert", "597e2af70ec027345d0dc8c895523a56"},
    {"trigger", "trg_inventory_moves_totals_update", "dd4b1011df2327ef8c0b07a93a9e35ec"},
    {"trigger", "trg_journal_lines_date_insert", "061cfce1873a7f5c852dc01450868ce4"},
    {"trigger", "trg_journal_lines_date_update", "d98e918b7371707b218d04ef73c79cf2"},
    {"trigger", "trg_journal_lines_partner_totals_delete", "358dd06b8c61ffbbc761ac67caec3b43"},
    {"trigger", "trg_journal_lines_partner_totals_insert", "68f325d026a9f34d0954e2597efcd89c"},
    {"trigger", "trg_journal_lines_partner_totals_update", "a1379e799fec4ddf34054996cb7d8c54"},
    {"trigger", "trg_journal_lines_round_insert", "e7140365aab3925caebd3676b94f9045"},
    {"trigger", "trg_journal_lines_round_update", "f6772895a8bf0c90563c30b9ccdd3f7b"},
    {"trigger", "trg_journal_lines_totals_delete", "dd98b31ee3d38e9c6cf34be0addf571b"},
    {"trigger", "trg_journal_lines_totals_insert", "a3e1b40c0731a8ef901e7719b41a4531"},
    {"trigger", "trg_journal_lines_totals_update", "14259309ef6fcd25e1d247bc9682c3df"},
    {"trigger", "trg_vat_invoices_totals_delete", "bd3b25521a192e65b09be9ec9b155fbe"},
    {"trigger", "trg_vat_invoices_totals_insert", "0c1840f98b69db569f8eb191c888966f"},
    {"trigger", "trg_vat_invoices_totals_update", "686f44cb7f48ae48087aab41e031e419"},
    {"trigger", "trg_vouchers_audit_delete", "266f69c20e1f870409f93d54667b9740"},
    {"trigger", "trg_vouchers_audit_insert", "a5b6f43763181348dadb2ac24290a4ce"},
    {"trigger", "trg_vouchers_conversion_delete", "c563907613e0de131a2c1a8f34328f3e"},
    {"trigger", "trg_vouchers_conversion_void", "3404ed774ebc14627e21a1113609ca37"},
    {"trigger", "trg_vouchers_date_lines", "ced8fd8726c7301b35a1ea70bc7595b2"},
    {"trigger", "trg_vouchers_disposal_delete", "04afbb17dd1dfe90832a89e3f293ff4c"},
    {"trigger", "trg_vouchers_finished_goods_delete", "c5c1c5aedc6439b88a7351ef0e4bf453"},
    {"trigger", "trg_vouchers_handover_delete", "8bf80352ba1653fbb4376b4673d540af"},
    {"trigger", "trg_vouchers_purchase_cost_delete", "54e533b1920ce489dc4feaebc2cbe839"},
    {"trigger", "trg_vouchers_totals_delete", "527b2609c0e17a654e7db30bda0988af"},
    {"trigger", "trg_vouchers_totals_partner", "21415663e4b1166bea8e785389254818"},
    {"trigger", "trg_vouchers_vat_invoices", "5c12c076c455a42139bf8d78004bc033"},
};
// Oldest first. A release adds its line here and its objects above.
struct Release {
    const char* version;
    std::span<const Made> objects;
};
const Release RECORDED[] = {
    {"1.2.19", MADE_BY_1_2_19},
    {"1.2.20", MADE_BY_1_2_20},
    {"1.2.21", MADE_BY_1_2_21},
    {"1.2.22", MADE_BY_1_2_22},
};

QString statement_hash(const QString& sql) {
    return QString::fromLatin1(QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QString key_of(const QString& type, const QString& name, const QString& hash) {
    return type + QLatin1Char('\n') + name + QLatin1Char('\n') + hash;
}

}  // namespace

std::optional<QString> made_by(const QString& type, const QString& name, const QString& sql) {
    static const QHash<QString, QString> newest = [] {
        QHash<QString, QString> out;
        for (const Release& release : RECORDED)
            for (const Made& made : release.objects)
                out.insert(key_of(QString::fromLatin1(made.type), QString::fromLatin1(made.name),
                                  QString::fromLatin1(made.statement)),
                           QString::fromLatin1(release.version));
        return out;
    }();
    const auto it = newest.constFind(key_of(type, name, statement_hash(sql)));
    if (it == newest.constEnd()) return std::nullopt;
    return *it;
}

QStringList releases() {
    QStringList out;
    for (const Release& release : RECORDED) out << QString::fromLatin1(release.version);
    return out;
}

QString record_line(const QString& type, const QString& name, const QString& sql) {
    return QStringLiteral("    {\"%1\", \"%2\", \"%3\"},").arg(type, name, statement_hash(sql));
}

}  // namespace release_objects
