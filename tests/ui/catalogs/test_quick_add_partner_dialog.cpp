/*
 * Drives the dialog that adds a partner on the spot, from the proposed code through the refusals
 * and the duplicate question to the stored row. The fixture puts existing partners straight into
 * the database, opens the dialog without blocking, fills its fields and presses its real buttons.
 * Messages are caught by scripted prompts, so a question must have its answer set before OK is
 * pressed. Each outcome is checked in three places: the message, whether the dialog stays open,
 * and what the partners table and new_partner_id hold afterwards.
 */
#include "catalogs/partners.h"
#include "support.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using testing_support::DbTest;

const QString MISSING_CODE_NAME = QStringLiteral("Vui lòng nhập Mã và Tên đối tượng.");
// One message covers both fields, so it also appears when only the address or only the tax code is
// missing.
const QString QUICK_ADD_MISSING_ADDRESS_TAX = QStringLiteral(
    "Mã số thuế và Địa chỉ là bắt buộc (khách cá nhân không có MST: tích 'Cá nhân, không có MST'). Có thể bấm 'Tra "
    "cứu MST' để điền tự động.");

// The dialog takes the fixture's connection, so rows added by a test are visible to it at once,
// and count() sees what it wrote.
class QuickAddPartner : public DbTest {
protected:
    // Writes past the dialog's checks. Every row gets the type customer whatever its code says,
    // and an empty tax code becomes NULL, so partners without one never look alike to the
    // duplicate check through an empty text.
    void add(const QString& code, const QString& name, const QString& tax = QString()) {
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type, address, tax_code) VALUES (?, ?, 'customer', "
                 "'HN', ?)",
                 {code, name, tax.isEmpty() ? QVariant() : QVariant(tax)});
    }
    // Without a type the dialog falls back on its own default, so the two constructor calls are
    // kept apart. show() returns at once, unlike a modal run, and the test can go on working with
    // the open dialog.
    std::unique_ptr<ui::QuickAddPartnerDialog> open(const QString& name = QString(),
                                                    const std::optional<QString>& type = std::nullopt) {
        auto d = type ? std::make_unique<ui::QuickAddPartnerDialog>(conn, name, *type)
                      : std::make_unique<ui::QuickAddPartnerDialog>(conn, name);
        d->show();
        return d;
    }
    // Leaves the code alone, so the proposed one stays unless a test sets its own.
    static void fill(ui::QuickAddPartnerDialog& d, const QString& name, const QString& address, const QString& tax) {
        d.name_input->setText(name);
        d.address_input->setText(address);
        d.tax_input->setText(tax);
    }
    static void ok(ui::QuickAddPartnerDialog& d) {
        QTest::mouseClick(d.button_box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    int count() { return db::scalar(conn, "SELECT COUNT(*) FROM partners").toInt(); }

    ui::ScriptedPrompts prompts;
};

TEST_F(QuickAddPartner, ProposesTheCodeOfTheTypeAndFollowsItUntilTheUserEditsTheCode) {
    // Both rows are stored as customers, so the proposals below follow the letters of the code and
    // not the stored type: NCC011 leads to NCC012 and KH009 to KH010.
    add("NCC011", "A");
    add("KH009", "B");
    auto d = open();
    EXPECT_EQ(d->windowTitle(), "Thêm mới đối tượng công nợ");
    EXPECT_EQ(d->type_input->currentText(), "Nhà cung cấp");
    EXPECT_EQ(d->code_input->text(), "NCC012");
    EXPECT_EQ(d->code_input->placeholderText(), "Mã (vd: NCC001)");
    EXPECT_EQ(d->parentWidget(), nullptr);
    EXPECT_EQ(d->tax_input->text(), "");
    EXPECT_FALSE(d->individual_check->isChecked());

    QStringList followed;
    // Customer comes up twice to show that going back to a type brings its proposal again.
    // Employee and other have no stored codes and start at 001.
    for (const QString key : {"customer", "employee", "other", "supplier", "customer"}) {
        d->type_input->setCurrentIndex(d->type_input->findData(key));
        followed << d->code_input->text();
    }
    EXPECT_EQ(followed, (QStringList{"KH010", "NV001", "DT001", "NCC012", "KH010"}));

    // One character changed by the user: the code stays as typed from then on.
    d->code_input->setFocus();
    // Moves the cursor to the end without selecting, so Backspace removes one character only:
    // KH010 becomes KH01, and the 7 makes it KH017.
    d->code_input->end(false);
    QTest::keyClick(d->code_input, Qt::Key_Backspace);
    QTest::keyClick(d->code_input, Qt::Key_7);
    d->type_input->setCurrentIndex(d->type_input->findData("supplier"));
    EXPECT_EQ(d->code_input->text(), "KH017");
    // Emptying the field is an edit too. The next change of type must not fill it again, and OK
    // then refuses the missing code although the other fields are complete.
    d->code_input->selectAll();
    QTest::keyClick(d->code_input, Qt::Key_Delete);
    d->type_input->setCurrentIndex(d->type_input->findData("other"));
    EXPECT_EQ(d->code_input->text(), "");
    fill(*d, "Công ty A", "Hà Nội", "0101243150");
    ok(*d);
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, MISSING_CODE_NAME);
    EXPECT_TRUE(d->isVisible());

    // A type the dialog does not know is treated as customer, which differs from the supplier
    // shown when no type is passed at all. The code is still KH010 because nothing has been saved
    // so far.
    for (const char* type : {"customer", "no such type"}) {
        auto other = open(QString(), QString::fromLatin1(type));
        EXPECT_EQ(other->type_input->currentText(), "Khách hàng") << type;
        EXPECT_EQ(other->code_input->text(), "KH010") << type;
    }
}

TEST_F(QuickAddPartner, RefusalsComeInOrderAndWriteNothing) {
    // Both placeholders are replaced in one pass: %2 receives the accepted form, and %1 is
    // replaced by the text "%1" itself. That leaves one placeholder open for the tax code of each
    // case below.
    const QString TAX_FORM = QStringLiteral("Mã số thuế '%1' không đúng dạng (%2).").arg("%1", partners::TAX_CODE_FORM);
    add("KH001", "Có sẵn");
    struct Case {
        const char* code;
        const char* name;
        const char* address;
        const char* tax;
        const char* title;
        QString text;
    };
    // The rows follow the order of the checks: missing code or name, code already taken, missing
    // address or tax code, then the form of the tax code. The third row also lacks address and tax
    // code, yet the taken code is reported first.
    const Case cases[] = {
        {"", "Tên", "", "", "Thiếu dữ liệu", MISSING_CODE_NAME},
        {"KH001", "  ", "", "", "Thiếu dữ liệu", MISSING_CODE_NAME},
        {" KH001 ", "Tên", "", "", "Đã tồn tại", QStringLiteral("Mã 'KH001' đã có trong danh mục.")},
        {"KH002", "Tên", "", "0101243150", "Thiếu dữ liệu", QUICK_ADD_MISSING_ADDRESS_TAX},
        {"KH002", "Tên", "Huế", "  ", "Thiếu dữ liệu", QUICK_ADD_MISSING_ADDRESS_TAX},
        // A tax code has its form: "0101243150" that lost its leading zero.
        {"KH002", "Tên", "Huế", "101243150", "Mã số thuế không hợp lệ", TAX_FORM.arg("101243150")},
        // A person's 12 digits, as typed with the blanks of the card.
        {"KH002", "Tên", "Huế", "001 080 001 234", "Mã số thuế không hợp lệ", TAX_FORM.arg("001 080 001 234")},
    };
    // One dialog serves all cases, which also shows that a refusal leaves it usable for the next
    // attempt.
    auto d = open(QString(), QStringLiteral("customer"));
    for (const Case& c : cases) {
        d->code_input->setText(QString::fromUtf8(c.code));
        fill(*d, QString::fromUtf8(c.name), QString::fromUtf8(c.address), QString::fromUtf8(c.tax));
        ok(*d);
        // Stops the test here if nothing was shown, because the lines below dereference the
        // message.
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, "warning");
        EXPECT_EQ(prompts.last()->title, c.title) << c.code;
        EXPECT_EQ(prompts.last()->text, c.text) << c.code;
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->name_input->text(), QString::fromUtf8(c.name));  // fields stay as typed
    }
    // Seven cases and seven warnings, so each attempt stopped at its first failure and no second
    // message followed.
    EXPECT_EQ(prompts.count("warning"), 7);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(d->new_partner_id);
}

// The box for individuals stays unticked: twelve digits without blanks are a valid tax code of
// their own. The column holds text, so the leading zeros survive.
TEST_F(QuickAddPartner, AHouseholdBusinessIsSavedWithItsTwelveDigits) {
    auto d = open(QString(), QStringLiteral("supplier"));
    d->code_input->setText(QStringLiteral("NCC009"));
    fill(*d, QStringLiteral("Hộ kinh doanh Lê Văn Tám"), QStringLiteral("Chợ Đồng Xuân"),
         QStringLiteral("001080001234"));
    ok(*d);
    EXPECT_EQ(prompts.asked.size(), 0u);
    ASSERT_TRUE(d->new_partner_id);
    EXPECT_EQ(db::scalar(conn, "SELECT tax_code FROM partners WHERE id = ?", {*d->new_partner_id}).toString(),
              "001080001234");
}

TEST_F(QuickAddPartner, SavesTrimmedWithANullTaxCodeForAnIndividualAndCommitsBeforeAccepting) {
    add("KH001", "Có sẵn");
    auto d = open(QString(), QStringLiteral("customer"));
    d->code_input->setText(QStringLiteral("  kh001 "));  // another letter case: a new code
    fill(*d, QStringLiteral(" Anh Bình "), QStringLiteral(" Phố Huế "), QStringLiteral(" "));
    // With this box ticked the blank tax code is allowed, and it is stored as NULL instead of an
    // empty text.
    d->individual_check->setChecked(true);

    // Seen from another connection when the dialog reports success.
    auto other = db::get_connection();
    std::optional<int> committed_rows;
    // The slot runs while OK is still being handled, and another connection sees committed rows
    // only. Counting two rows there proves that the commit came before the accepted signal, so a
    // form reacting to the signal can rely on the new partner.
    QObject::connect(d.get(), &QDialog::accepted,
                     [&] { committed_rows = db::scalar(*other, "SELECT COUNT(*) FROM partners").toInt(); });
    ok(*d);
    EXPECT_EQ(prompts.asked.size(), 0u);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(committed_rows, 2);
    ASSERT_TRUE(d->new_partner_id);
    const db::Row row = *db::query_one(conn, "SELECT * FROM partners WHERE id = ?", {*d->new_partner_id});
    EXPECT_EQ(row.text("code"), "kh001");
    EXPECT_EQ(row.text("name"), "Anh Bình");
    EXPECT_EQ(row.text("address"), "Phố Huế");
    EXPECT_EQ(row.text("partner_type"), "customer");
    EXPECT_TRUE(row.is_null("tax_code"));
    // Group and credit limit are stored as NULL and not as an empty text or zero, which would read
    // as values someone had set.
    EXPECT_TRUE(row.is_null("group_code"));
    EXPECT_TRUE(row.is_null("credit_limit"));
}

TEST_F(QuickAddPartner, TheDuplicateQuestionDecides) {
    // The name differs from the one typed below, and the stored type is customer while the dialog
    // is set to supplier. The tax code alone must therefore raise the question.
    add("NCC001", "  công ty abc ", "0101243150");
    auto d = open();
    // The blanks around the tax code are cut off before comparing; otherwise it would not match
    // the stored one.
    fill(*d, QStringLiteral("Tên khác"), QStringLiteral("HN"), QStringLiteral(" 0101243150 "));
    d->individual_check->setChecked(true);  // a tax code typed anyway still counts
    prompts.answer(false);
    ok(*d);
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(prompts.last()->title, "Có thể đã trùng lặp");
    // The stored name is quoted exactly as it is in the database, with its blanks.
    EXPECT_TRUE(prompts.last()->text.startsWith("Đã có đối tượng '  công ty abc ' (mã 'NCC001')"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->new_partner_id);
    EXPECT_EQ(count(), 1);

    // The fields are still filled after the No, so OK alone repeats the attempt. Yes stores a
    // second partner with the same tax code; only the code has to be unique.
    prompts.answer(true);
    ok(*d);
    EXPECT_EQ(prompts.count("question"), 2);
    ASSERT_TRUE(d->new_partner_id);
    EXPECT_EQ(db::scalar(conn, "SELECT tax_code FROM partners WHERE id = ?", {*d->new_partner_id}).toString(),
              "0101243150");
    EXPECT_EQ(count(), 2);
}

TEST_F(QuickAddPartner, APartnerNoLongerFollowedIsStillFoundAndSaidToBeSo) {
    add("KH001", "Công ty ABC", "0101243150");
    // A partner that is no longer followed keeps its row and still takes part in the duplicate
    // check. The question then adds how to take it up again, so the user need not create a second
    // one.
    db::exec(conn, "UPDATE partners SET active = 0 WHERE code = 'KH001'");
    auto d = open(QString(), QStringLiteral("customer"));
    fill(*d, QStringLiteral("Công ty khác"), QStringLiteral("HN"), QStringLiteral("0101243150"));
    prompts.answer(false);
    ok(*d);
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(prompts.last()->text.toStdString(),
              "Đã có đối tượng 'Công ty ABC' (mã 'KH001') trùng TÊN hoặc MÃ SỐ THUẾ với thông tin bạn vừa nhập "
              "trong danh mục; đối tượng này đang ngừng theo dõi (chọn nó trong danh mục đối tượng rồi bấm 'Theo "
              "dõi lại' để dùng lại).\n\nBạn có chắc chắn muốn thêm thành 1 đối tượng mới (không gộp vào đối "
              "tượng đã có)?");
    EXPECT_FALSE(d->new_partner_id);
    EXPECT_EQ(count(), 1);
}

TEST_F(QuickAddPartner, CancelWritesNothing) {
    auto d = open(QStringLiteral("Công ty mới"));
    EXPECT_EQ(d->name_input->text(), "Công ty mới");
    // The fields are complete and valid, so OK would have saved them. Only the way the dialog is
    // closed keeps the table empty.
    fill(*d, QStringLiteral("Công ty mới"), QStringLiteral("HN"), QStringLiteral("0101243150"));
    QTest::mouseClick(d->button_box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->new_partner_id);

    // Escape must act like the Cancel button: the dialog closes and no id is left behind.
    auto escaped = open();
    fill(*escaped, QStringLiteral("Công ty mới"), QStringLiteral("HN"), QStringLiteral("0101243150"));
    QTest::keyClick(escaped.get(), Qt::Key_Escape);
    EXPECT_FALSE(escaped->isVisible());
    EXPECT_FALSE(escaped->new_partner_id);
    EXPECT_EQ(count(), 0);
}

}  // namespace
