// Every file the program writes of the books is its owner's alone (0600),
// whatever the umask, and a file it replaces loses any wider mode.
#include "admin/branch_transfer.h"
#include "admin/import_excel.h"
#include "core/excel_export.h"
#include "core/export_files.h"
#include "file_modes.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "tax/vat_report.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::set_mode;

class PrivateExportTest : public testing_support::DbTest {};

TEST_F(PrivateExportTest, EveryExportIsPrivateWhateverTheUmask) {
    voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2024-03-05", QStringLiteral("Chi"), std::nullopt,
                                     {{"642", "1111", 150000}}, QStringLiteral("admin"));
    export_files::ExportTable table;
    table.headers = {"Số CT", "Số tiền"};
    table.rows = {{{"PKT001"}, {"150.000", true}}};
    db::Connection& c = conn;
    const struct {
        const char* name;
        std::function<void(const QString&)> write;
    } writers[] = {
        {"bytes.pdf", [](const QString& p) { export_files::save_bytes(p, "%PDF-1.4"); }},
        {"moved.pdf",
         [this](const QString& p) {
             const QString temp = tmp.path("tam.pdf");
             export_files::save_bytes(temp, "%PDF-1.4");
             export_files::move_into_place(temp, p);
         }},
        {"so_cai.xlsx",
         [&](const QString& p) {
             excel_export::write_table_xlsx(p, table, "SỔ CÁI", "Năm 2024", db::CompanyInfo{}, QString());
         }},
        {"chi_nhanh.json",
         [&](const QString& p) { branch_transfer::export_vouchers(c, "2024-03-01", "2024-03-31", p); }},
        {"mau.csv", [](const QString& p) { import_excel::export_template(p, "accounts"); }},
        {"bang_ke.csv", [](const QString& p) { vat_report::export_csv({}, p); }},
    };
    const ScopedUmask usual(022);
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = tmp.path(w.name);
        w.write(path);
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(mode_of(path), 0600u);
        // Written again over a file that others could read.
        set_mode(path, 0644);
        w.write(path);
        EXPECT_EQ(mode_of(path), 0600u);
    }
}

}  // namespace
