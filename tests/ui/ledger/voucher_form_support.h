/*
 * Gives the voucher tests two ways to create data on one connection: set_line types into the
 * widgets of a form's line grid, while partner and post write to the database without a form. What
 * is posted that way shows in a list only after its next load. The grid helpers rely on fixed
 * column positions: combo boxes in 0, 1 and 3, the amount box in 2 and the note in 4. A derived
 * fixture that overrides SetUp or TearDown must call the ones here, or it loses the clock, the
 * user and the attachments folder.
 */
#pragma once
// Shared fixture of the voucher form and list tests: a database with a fixed
// clock (2 May 2024), a logged-in user, a temporary attachments folder,
// scripted prompts, and helpers that fill grid lines and post vouchers.

#include "core/app_clock.h"
#include "core/db.h"
#include "ledger/attachments.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "table_texts.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QTableWidget>

namespace testing_support {

class VoucherFormTest : public DbTest {
protected:
    void SetUp() override {
        // Numbers given to new vouchers follow this date: the first PKT voucher saved in a form is
        // PKT2405001.
        app_clock::set_now(QDateTime(QDate(2024, 5, 2), QTime(9, 30)));
        db::set_current_username(conn, QStringLiteral("ketoan1"));
        attachments::set_attachments_dir(tmp.path(QStringLiteral("attachments")));
    }
    // The folder setting is not tied to the connection and would outlast the test, so it is reset.
    void TearDown() override { attachments::set_attachments_dir(QString()); }

    static QComboBox* combo(const ui::VoucherFormTab& f, int row, int column) {
        // Gives null if the cell holds no combo box; the callers dereference the result unchecked,
        // so row and column must be right.
        return qobject_cast<QComboBox*>(f.lines_table->cellWidget(row, column));
    }
    static ui::AmountBox* amount(const ui::VoucherFormTab& f, int row) {
        return qobject_cast<ui::AmountBox*>(f.lines_table->cellWidget(row, 2));
    }
    // Fills grid row `row` (adding lines as needed).
    static void set_line(ui::VoucherFormTab& f, int row, const QString& debit, const QString& credit, double value,
                         const QString& note = QString()) {
        while (f.lines_table->rowCount() <= row) f.add_line();
        // On an editable combo box this sets the text as typed; on a fixed one it only selects an
        // existing entry and otherwise changes nothing.
        combo(f, row, 0)->setCurrentText(debit);
        combo(f, row, 1)->setCurrentText(credit);
        amount(f, row)->setValue(value);
        // An empty note leaves the cell as it was, so a note set earlier cannot be cleared this
        // way.
        if (!note.isEmpty()) f.lines_table->item(row, 4)->setText(note);
    }
    static QStringList line_texts(const ui::VoucherFormTab& f, int row) {
        return {combo(f, row, 0)->currentText(), combo(f, row, 1)->currentText(),
                QString::number(amount(f, row)->value(), 'f', 0), combo(f, row, 3)->currentText(),
                f.lines_table->item(row, 4) ? f.lines_table->item(row, 4)->text() : QStringLiteral("<none>")};
    }

    qint64 partner(const QString& code, const QString& name, const QString& tax_code = QString(),
                   const QString& address = QString()) {
        // Empty tax code and address are stored as NULL, not as empty text.
        db::exec(conn, "INSERT INTO partners (code, name, tax_code, address) VALUES (?, ?, ?, ?)",
                 {code, name, tax_code.isEmpty() ? QVariant() : QVariant(tax_code),
                  address.isEmpty() ? QVariant() : QVariant(address)});
        return db::last_insert_id(conn);
    }
    qint64 post(const QString& no, const QString& date, const std::vector<voucher_approval::PostingLine>& lines,
                const std::optional<QString>& description = std::nullopt,
                std::optional<qint64> partner_id = std::nullopt, const QString& type = QStringLiteral("PKT"),
                const voucher_approval::VoucherExtras& extras = {}) {
        // Without an explicit partner, one is worked out from the lines by partner_for, so passing
        // nullopt does not mean that the voucher is posted without one.
        return voucher_approval::submit_or_post(conn, type, no, date, description,
                                                partner_id ? partner_id : testing_support::partner_for(conn, lines),
                                                lines, QStringLiteral("ketoan1"), extras)
            .voucher_id;
    }
    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    // A source file to attach, written into the test's folder.
    QString source_file(const QString& name, const QByteArray& content = "scan") {
        const QString path = tmp.path(name);
        QFile f(path);
        // WriteOnly truncates, so a second call with the same name replaces the content. The file
        // is closed when f goes out of scope, so it is complete once the caller has the path.
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        // The qualification is needed: inside the class the plain name finds this member, which
        // hides the free function.
        testing_support::expect_prompt(prompts, kind, title, text);
    }

    ui::ScriptedPrompts prompts;
};

}  // namespace testing_support
