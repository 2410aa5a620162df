#pragma once
// Outgoing mail: the sender's configuration, the MIME message and its
// delivery over SMTP.
//
// Nothing here keeps state between calls or touches the database or a
// widget: every send reads the configuration again, builds one message,
// opens one connection and closes it. The functions may run on any thread;
// the login dialog calls them from its worker thread.
//
// The password of the sender account goes only to the server's login step,
// and only over a connection upgraded with STARTTLS (certificate and host
// name checked), except to a loopback host with TLS switched off in the
// configuration. It never appears in a message, a log or an error text.

#include "core/errors.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace email_utils {

// No usable sender configuration: no source at all, or no password. Its
// message is ready to be shown to the user.
PALVERO_REFUSAL_TYPE(EmailNotConfigured);

// Any other failure of a send: a configuration file that cannot be read or
// is not a JSON object, a missing or invalid value, an attachment that
// cannot be read, an invalid address.
PALVERO_REFUSAL_TYPE(EmailError);

// A failure reported by the connection or the server (host not found,
// connection refused, time-out, STARTTLS missing or failing, login or
// recipient refused). The message is the SMTP client's own text.
class SmtpError : public EmailError {
public:
    SmtpError(const QString& message, int curl_code, long response_code)
        : EmailError(message), curl_code_(curl_code), response_code_(response_code) {}
    // The libcurl result code (CURLcode).
    int curl_code() const noexcept { return curl_code_; }
    // The last SMTP reply code of the server, 0 when none was received.
    long response_code() const noexcept { return response_code_; }

private:
    int curl_code_;
    long response_code_;
};

// The send was stopped by its caller (SendControl::cancel) before the
// server accepted the message.
class MailCancelled : public EmailError {
public:
    using EmailError::EmailError;
};

// ---------------------------------------------------------------- settings

// Host used when the installed sender settings name none.
inline const QString DEFAULT_SMTP_HOST = QStringLiteral("smtp.gmail.com");
inline constexpr int DEFAULT_SMTP_PORT = 587;
// Where the mail provider issues application passwords (named in the
// "no password" message).
inline const QString APP_PASSWORD_URL = QStringLiteral("https://myaccount.google.com/apppasswords");
// Longest wait of each blocking network step, in seconds.
inline constexpr int NETWORK_TIMEOUT_SECONDS = 15;
// Longest time of one whole mail, from the connection to the server's reply
// to its end (QUIT): a server that answers each step just within the step's
// wait still ends the mail then.
inline constexpr int MAIL_DEADLINE_SECONDS = 60;

// How a send may end before its deadline: `cancel`, polled at least once a
// second while the mail is under way (set from another thread), and a
// deadline shorter than MAIL_DEADLINE_SECONDS.
struct SendControl {
    const std::atomic<bool>* cancel = nullptr;
    int deadline_seconds = MAIL_DEADLINE_SECONDS;
};

// File name of the installed sender settings, beside the program.
inline const QString SECRETS_FILE_NAME = QStringLiteral("email_secrets.json");

// %1: the configuration file.
inline const QString MSG_CONFIG_NOT_OURS = QStringLiteral(
    "File cấu hình email %1 không được dùng: file này (hoặc thư mục chứa nó) không thuộc tài khoản đang chạy "
    "chương trình, hoặc một tài khoản khác trên máy có thể ghi vào đó. Hãy để file trong thư mục chỉ tài khoản "
    "của bạn (hoặc người cài đặt) ghi được, hoặc xóa nó.");

// ---------------------------------------------------------------- configuration

// The sender account. The members are the keys of the configuration file.
// Read from that file, a member the file lacks stays absent; read from the
// installed sender settings, every member is filled (defaults included).
struct EmailConfig {
    std::optional<QString> smtp_host;
    std::optional<int> smtp_port;
    std::optional<bool> use_tls;
    std::optional<QString> smtp_user;
    std::optional<QString> smtp_app_password;  // secret: never log or show
    std::optional<QString> from_name;
};

// The installed sender settings: a JSON object of SMTP_HOST, SMTP_PORT,
// USE_TLS, SMTP_USER, SMTP_APP_PASSWORD and FROM_NAME, in the file
// SECRETS_FILE_NAME beside the program.
QString secrets_path();
// The configuration file: config/email_config.json in the folder above the
// program's folder. A JSON object with the lower-case keys of EmailConfig.
QString config_path();
// Points the two sources elsewhere (tests, other installations); an empty
// text restores the default location of that source.
void set_config_locations(const QString& secrets_file, const QString& config_file);

// The record built from the installed sender settings, with the defaults for
// the values they lack; absent when the settings file does not exist.
// Throws EmailError when it exists but cannot be read or parsed, and
// (MSG_CONFIG_NOT_OURS) when it, a link at its name or its folder could have
// been written by another account (private_files::is_trusted_file); so does
// load_config for the configuration file.
std::optional<EmailConfig> _load_config_from_secrets_module();

// The sender configuration: the installed sender settings when they exist
// (used alone, even with an empty password), else the configuration file.
// Throws EmailNotConfigured when neither exists or the record in use has no
// password; EmailError when the source in use cannot be read or parsed.
EmailConfig load_config();

// Whether `host` names this machine's loopback interface ("localhost",
// 127.0.0.0/8, ::1).
bool is_loopback_host(const QString& host);
// Whether the send must upgrade to TLS before logging in: always, unless the
// configuration switches TLS off and the host is a loopback address.
bool tls_required(const EmailConfig& config);

// ---------------------------------------------------------------- messages

// The message as sent, CRLF line ends: Subject, From, To and the MIME
// headers; the body as base64-encoded UTF-8 plain text, alone or, with
// attachments, as the first part of a multipart/mixed container followed by
// the files in list order. Reads every attachment; throws EmailError when one
// cannot be read or when an address or a header is unusable.
QByteArray build_message(const EmailConfig& config, const QString& to_address, const QString& subject,
                         const QString& body, const QStringList& attachments = {});

// Sends one message to one recipient with the sender of load_config().
// Returns normally only when the server accepted the message. Throws
// EmailNotConfigured, EmailError (configuration file, attachment, address)
// before any connection is opened, SmtpError for what the connection or the
// server reports (the whole mail past its deadline included), MailCancelled
// when `control` cancels it first. Nothing is retried.
void send_email(const QString& to_address, const QString& subject, const QString& body,
                const QStringList& attachments = {}, const SendControl& control = {});

// ---------------------------------------------------------------- the program's mails

// Subject and body of one mail.
struct MailText {
    QString subject;
    QString body;
};

// A user's feedback; every member may be absent.
struct FeedbackInfo {
    std::optional<QString> feedback_type;
    std::optional<QString> content;
    std::optional<QString> contact;
    std::optional<QString> username;
    std::optional<QString> company_name;
    std::optional<QString> app_version;
};

// A debt confirmation letter; every member may be absent (texts count as
// empty, amounts as 0). Amounts are in dong.
struct DebtConfirmationInfo {
    std::optional<QString> company_name;
    std::optional<QString> partner_name;
    std::optional<QString> from_date;
    std::optional<QString> to_date;
    std::optional<double> opening;
    std::optional<double> debit_period;
    std::optional<double> credit_period;
    std::optional<double> closing;
    std::optional<QString> debt_label;
};

MailText reset_code_mail(const QString& code);
MailText feedback_mail(const FeedbackInfo& info, const QStringList& attachments = {});
// Throws EmailError when an amount is not a finite number.
MailText debt_confirmation_mail(const DebtConfirmationInfo& info);

// Each sends its mail through send_email and throws what send_email throws.
void send_reset_code(const QString& to_address, const QString& code);
void send_feedback(const QString& to_address, const FeedbackInfo& info, const QStringList& attachments = {});
// Refuses (RefusalError session::NO_RIGHT_MESSAGE), sending nothing, unless
// the logged-in role is one of session::WRITER_ROLES.
void send_debt_confirmation(const QString& to_address, const DebtConfirmationInfo& info,
                            const SendControl& control = {});

}  // namespace email_utils
