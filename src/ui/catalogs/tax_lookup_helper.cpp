/*
 * Runs a tax code lookup for a partner form and merges the answer into the form's fields. The
 * options are read from the settings on each lookup, so a changed address applies to the next one
 * without a restart.
 */
#include "ui/catalogs/tax_lookup_helper.h"

#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QLineEdit>

namespace ui {

tax_lookup::Options tax_lookup_options(db::Connection& conn) {
    tax_lookup::Options options;
    const std::optional<QString> stored = db::get_setting(conn, QLatin1String(tax_lookup::LOOKUP_URL_SETTING));
    // A stored value of blanks counts as not set and leaves the template that Options starts with.
    if (stored && !stored->trimmed().isEmpty()) options.url_template = stored->trimmed();
    return options;
}

std::optional<tax_lookup::TaxCodeInfo> fill_from_tax_code(db::Connection& conn, QWidget* parent, QLineEdit* tax_input,
                                                          QLineEdit* name_input, QLineEdit* address_input) {
    const QString typed = tax_input->text();
    const tax_lookup::Options options = tax_lookup_options(conn);
    // Override cursors form a stack, so each way out of the lookup has to pop this one exactly
    // once. The failure path does so before its warning opens, or the dialog would show under the
    // wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tax_lookup::TaxCodeInfo info;
    try {
        info = tax_lookup::lookup(typed, options);
    } catch (const tax_lookup::LookupError_& e) {
        QApplication::restoreOverrideCursor();
        prompts().warning(parent, QStringLiteral("Tra cứu mã số thuế"), e.message());
        return std::nullopt;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();

    // An answer without a tax code falls back to the typed text, normalised.
    tax_input->setText(info.tax_code.isEmpty() ? tax_lookup::normalize_tax_code(typed) : info.tax_code);
    // A name field holding two spaces is filled from the answer, while one holding "ABC" keeps it.
    if (name_input->text().trimmed().isEmpty()) name_input->setText(info.name);
    if (address_input->text().trimmed().isEmpty()) address_input->setText(info.address);
    if (!info.active)
        prompts().warning(parent, QStringLiteral("Lưu ý: doanh nghiệp không còn hoạt động"),
                          QStringLiteral("Theo dữ liệu Tổng cục Thuế, mã số thuế này đang ở trạng thái: %1.\n\n"
                                         "Hóa đơn đầu vào từ đơn vị này có thể không hợp lệ để khấu trừ thuế - hãy "
                                         "cân nhắc trước khi giao dịch.")
                              .arg(info.status));
    return info;
}

}  // namespace ui
