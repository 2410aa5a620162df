/*
 * Lays out the feedback form and sends what it holds. send() validates the input, posts the text,
 * mails the screenshot if one was chosen, and reports the two results separately: the post alone
 * decides whether the dialog closes as accepted. Picking a screenshot stores only its path, which
 * is handed to the mail at sending time. Optional user fields travel as std::optional, where an
 * empty optional means the field is left out, as opposed to sent blank.
 */
#include "ui/admin/feedback_dialog.h"

#include "admin/feedback.h"
#include "admin/update_check.h"
#include "core/app_branding.h"
#include "core/email_utils.h"
#include "core/errors.h"
#include "core/legal_texts.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

// The row is copied into the dialog, but the connection is kept by reference and must outlive it.
FeedbackDialog::FeedbackDialog(db::Connection& conn, const db::Row& user, QWidget* parent)
    : QDialog(parent), conn(conn), user(user) {
    setWindowTitle(QStringLiteral("Gửi góp ý / báo lỗi"));
    resize(480, 420);
    auto* layout = new QVBoxLayout(this);

    auto* hint = new QLabel(
        QStringLiteral("Mô tả càng chi tiết càng giúp xử lý nhanh: đang ở màn hình nào, đã bấm gì, kết quả mong đợi "
                       "là gì và kết quả thực tế là gì. Có thể đính kèm 1 ảnh chụp màn hình."));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* type_row = new QHBoxLayout;
    type_row->addWidget(new QLabel(QStringLiteral("Loại phản hồi:")));
    type_combo = new QComboBox;
    // These texts are also the keys of LOAI_MAP, so a type added to one needs an entry in the
    // other; without it send() falls back to the code "khac".
    type_combo->addItems(FEEDBACK_TYPES);
    type_row->addWidget(type_combo, 1);
    layout->addLayout(type_row);

    content_input = new QPlainTextEdit;
    content_input->setPlaceholderText(QStringLiteral("Nội dung góp ý/báo lỗi..."));
    layout->addWidget(content_input, 1);

    auto* contact_row = new QHBoxLayout;
    contact_row->addWidget(new QLabel(QStringLiteral("Liên hệ (tùy chọn):")));
    contact_input = new QLineEdit;
    contact_input->setPlaceholderText(QStringLiteral("Email/SĐT để được phản hồi lại, nếu muốn"));
    contact_row->addWidget(contact_input, 1);
    layout->addLayout(contact_row);

    auto* attach_row = new QHBoxLayout;
    attach_label = new QLabel(QStringLiteral("Chưa đính kèm ảnh nào."));
    // The label later shows a file path. Left on automatic detection, Qt could render a path that
    // looks like markup as rich text.
    attach_label->setTextFormat(Qt::PlainText);
    attach_row->addWidget(attach_label, 1);
    auto* attach = new QPushButton(QStringLiteral("Đính kèm ảnh chụp màn hình..."));
    connect(attach, &QPushButton::clicked, this, [this] { choose_attachment(); });
    attach_row->addWidget(attach);
    layout->addLayout(attach_row);

    auto* note = new QLabel(legal_texts::FEEDBACK_CONSENT_NOTE);
    note->setWordWrap(true);
    layout->addWidget(note);
    // Starts unticked, and send() refuses to go on until the user ticks it.
    consent_check = new QCheckBox(legal_texts::FEEDBACK_CONSENT_CHECK);
    layout->addWidget(consent_check);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* send_button = new QPushButton(QStringLiteral("Gửi"));
    connect(send_button, &QPushButton::clicked, this, [this] { send(); });
    buttons->addWidget(send_button);
    auto* close_button = new QPushButton(QStringLiteral("Đóng"));
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
}

// Gives no value both for a column the row lacks and for one that is null. A caller that must tell
// the two apart asks user.has() first, as send() does.
std::optional<QString> FeedbackDialog::user_field(const QString& name) const {
    if (!user.has(name)) return std::nullopt;
    // Without this test a null would turn into an empty text through toString() and be sent as a
    // blank field.
    if (user[name].isNull()) return std::nullopt;
    return user[name].toString();
}

void FeedbackDialog::choose_attachment() {
    const QString path = prompts().open_file(this, QStringLiteral("Chọn ảnh chụp màn hình"), QString(),
                                             QStringLiteral("Hình ảnh (*.png *.jpg *.jpeg)"));
    // An empty path means the user cancelled; returning here leaves the stored path and the label
    // agreeing with each other.
    if (path.isEmpty()) return;
    // There is room for one picture: choosing again replaces the earlier path.
    attachment_path = path;
    attach_label->setText(QStringLiteral("Đính kèm: ") + path);
}

void FeedbackDialog::send() {
    try {
        // Trimmed before the test, so a text of spaces and line breaks counts as empty and is
        // refused.
        const QString content = content_input->toPlainText().trimmed();
        if (content.isEmpty()) {
            prompts().warning(this, QStringLiteral("Thiếu nội dung"),
                              QStringLiteral("Vui lòng nhập nội dung góp ý/báo lỗi."));
            return;
        }
        if (!consent_check->isChecked()) {
            prompts().warning(this, QStringLiteral("Cần đồng ý"),
                              QStringLiteral("Vui lòng tích chọn đồng ý gửi thông tin phản hồi tới PALVERO trước khi "
                                             "gửi."));
            return;
        }
        const QString type = type_combo->currentText();
        const QString contact = contact_input->text().trimmed();
        // A record without the field sends an empty text; a field without a
        // value (no company name) is left out.
        const std::optional<QString> username =
            user.has(QStringLiteral("username")) ? user_field(QStringLiteral("username")) : QString();
        // The bare QString() becomes an optional that holds an empty text, not an empty optional.
        // So a row without the column gives "", a null value gives no value, and "ABC" gives
        // "ABC".
        const std::optional<QString> company =
            user.has(QStringLiteral("company_name")) ? user_field(QStringLiteral("company_name")) : QString();
        const feedback::Form form{{QStringLiteral("san_pham"), QStringLiteral("PALVERO")},
                                  {QStringLiteral("loai"), LOAI_MAP.value(type, QStringLiteral("khac"))},
                                  {QStringLiteral("noi_dung"), content},
                                  {QStringLiteral("phien_ban"), app_branding::APP_VERSION},
                                  {QStringLiteral("nguoi_gui"), username},
                                  {QStringLiteral("lien_he"), contact},
                                  {QStringLiteral("may_tinh"), company}};
        // Read ahead of the post because both the mail and the failure message need it. If reading
        // it throws, the outer catch reports that with nothing posted yet.
        const QString address = feedback::feedback_email(conn);
        const feedback::PostOutcome outcome =
            feedback::post_feedback(feedback::feedback_api_url(update_check::site(conn)), form);

        // Stays empty when there is no screenshot or its mail went out; any other text is the
        // reason the mail failed.
        QString attachment_error;
        if (attachment_path) {
            email_utils::FeedbackInfo info;
            info.feedback_type = type;
            info.content = content;
            info.contact = contact;
            info.username = username;
            info.company_name = company;
            info.app_version = app_branding::APP_VERSION;
            // On a worker, the window drawing meanwhile: one mail, within its deadline.
            attachment_error = read_off_gui_thread([&] {
                // Caught inside the worker's function and turned into a text. If the exception
                // reached the outer catch, the user would read that nothing was sent even where
                // the post had been delivered.
                try {
                    email_utils::send_feedback(address, info, {*attachment_path});
                    return QString();
                } catch (const std::exception& e) {
                    return error_text(e);
                }
            });
        }

        // The dialog stays open with everything the user typed, so sending can be tried again, and
        // the message gives the mail address as another way.
        if (!outcome.delivered) {
            prompts().warning(this, QStringLiteral("Không gửi được"),
                              QStringLiteral("Không kết nối được máy chủ (") + outcome.error +
                                  QStringLiteral(").\n\nBạn có thể liên hệ trực tiếp qua email: ") + address);
            return;
        }
        // Reached only after a delivered post, so a failed screenshot changes the wording and not
        // the success.
        if (attachment_path && !attachment_error.isEmpty())
            prompts().information(
                this, QStringLiteral("Đã gửi"),
                QStringLiteral("Đã gửi nội dung góp ý/báo lỗi, cảm ơn bạn! Riêng ảnh chụp màn hình gửi kèm bị lỗi (") +
                    attachment_error + QStringLiteral("), bạn có thể gửi lại ảnh qua email ") + address +
                    QStringLiteral(" nếu cần."));
        else
            prompts().information(this, QStringLiteral("Đã gửi"),
                                  QStringLiteral("Cảm ơn bạn đã góp ý! Chúng tôi sẽ xem xét sớm."));
        // Closes the form for both messages above, including the one about a screenshot that
        // failed.
        accept();
    } catch (const std::exception& e) {
        // Reading a setting failed: reported, the form kept.
        prompts().warning(this, QStringLiteral("Không gửi được"), error_text(e));
    }
}

}  // namespace ui
