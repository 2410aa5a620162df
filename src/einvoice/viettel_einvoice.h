#pragma once
// Publishing a booked sales invoice through the Viettel S-Invoice service.
//
// One publication is a login (POST <base>/auth/login, user name and password
// as JSON, 60 s) that yields an access token, then the create-invoice call
// (POST <base>/services/.../createInvoice/<seller's tax code>, 90 s) with the
// invoice document, the token sent as a cookie and as a bearer token. The
// service signs and issues the invoice on its side and answers with its
// number and the transaction's codes. Only that server-signed flow is
// supported.
//
// The unit holds no connection and no state: the caller reads the settings
// (db::get_viettel_einvoice_settings), hands them in and stores the result
// (db::mark_voucher_einvoice_published). Every refusal is a
// ViettelEInvoiceError carrying the message to show; its OutcomeUnknown kind
// says that the create call left without an answer that tells its outcome,
// so the service may or may not hold the invoice. The calls go through http_request: https, plain
// http only to this machine.

#include "core/db.h"
#include "core/db_company.h"
#include "core/db_credentials.h"
#include "core/errors.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace http_request {
class Session;
}

namespace viettel_einvoice {

PALVERO_ERROR_KIND(ViettelEInvoiceError);
// The create call was sent, or perhaps sent, and what came back does not
// tell whether the invoice was made: no whole answer (time-out, connection
// lost), a gateway's error (HTTP 502, 503, 504), a success (any 2xx) whose
// body cannot be read as one JSON object, a success that names neither
// an invoice number nor a transaction, or an answer that names one beside
// an error code, another status or a "code" other than a success ("200",
// "0", "00"): an answer naming an invoice is never a failure.
class OutcomeUnknown : public ViettelEInvoiceError {
public:
    using ViettelEInvoiceError::ViettelEInvoiceError;
};

inline constexpr const char* AUTH_PATH = "/auth/login";
inline constexpr const char* CREATE_INVOICE_PATH_TMPL =
    "/services/einvoiceapplication/api/InvoiceAPI/InvoiceWS/createInvoice/{supplier_tax_code}";
inline constexpr const char* DEFAULT_INVOICE_TYPE = "1";
inline constexpr const char* DEFAULT_CURRENCY = "VND";
inline constexpr const char* DEFAULT_PAYMENT_METHOD = "Tiền mặt/Chuyển khoản";  // UTF-8
inline constexpr int LOGIN_TIMEOUT_MS = 60000;
inline constexpr int CREATE_TIMEOUT_MS = 90000;
// The longest answer the service is read to (a login, a created invoice):
// a longer one fails the call.
inline constexpr qint64 MAX_ANSWER_BYTES = 4LL * 1024 * 1024;

// One goods line of the invoice as it is sent.
struct EInvoiceLine {
    QString item_code;
    QString item_name;
    QString unit_name;
    double quantity = 0;
    double unit_price = 0;
    double vat_rate = 0;  // percent
    double amount_before_tax = 0;
    double vat_amount = 0;
    double amount_after_tax = 0;
    // The mark the line is invoiced at in place of a rate of 0: "KCT" (not
    // subject to VAT) or "KKKNT" (not declared); empty for a rate.
    QString vat_mark = QString();
};

// The buyer; empty texts go out as empty texts.
struct CustomerInfo {
    QString name;
    QString tax_code;
    QString address;
    QString phone;
    QString email;
};

struct EInvoiceResult {
    QString invoice_no;  // empty when the service numbers the invoice later
    QString transaction_id;
    QString reservation_code;
    std::optional<QString> code_of_tax;
};

// ---------------------------------------------------------------- the document

// The create-invoice document: seven members in their order
// (generalInvoiceInfo, sellerInfo, buyerInfo, payments, itemInfo,
// taxBreakdowns, summarizeInfo), amounts exactly as the lines hold them.
// Of `voucher` only its description is read. A new random UUID is drawn for
// the transaction unless one is given.
nlohmann::ordered_json build_invoice_payload(
    const db::Row& voucher, const std::vector<EInvoiceLine>& lines, const db::CompanyInfo& company_info,
    const CustomerInfo& customer_info, const QString& template_code, const QString& invoice_series,
    const QString& invoice_type = QLatin1String(DEFAULT_INVOICE_TYPE),
    const QString& currency = QLatin1String(DEFAULT_CURRENCY),
    const QString& payment_method_name = QString::fromUtf8(DEFAULT_PAYMENT_METHOD),
    const std::optional<QString>& transaction_uuid = std::nullopt);

// What the service's format writes as a line's tax percentage: its rate,
// or NOT_TAXED_PERCENTAGE for "KCT" and NOT_DECLARED_PERCENTAGE for "KKKNT"
// (a rate of 0 is an export at 0 %).
inline constexpr double NOT_TAXED_PERCENTAGE = -2;
inline constexpr double NOT_DECLARED_PERCENTAGE = -1;
double tax_percentage(const EInvoiceLine& line);

// One group per distinct tax percentage of the lines, by ascending
// percentage (not taxed, not declared, then the rates), with its taxable
// amount and tax summed.
nlohmann::ordered_json _tax_breakdowns(const std::vector<EInvoiceLine>& lines);

// ---------------------------------------------------------------- the service

// Whether publication can work: the TLS library the https calls need is
// installed.
bool dependencies_available();
// What to tell when it is not: the library and the command that installs it.
QString missing_dependencies_message();
// Tests pretend the TLS library is there or missing; no value: ask the
// system again.
void _set_dependencies_available(std::optional<bool> available);

// The access token of the account.
QString login(http_request::Session& session, const QString& base_url, const QString& username,
              const QString& password);
// The reading of the login's answer (its status and body): the token, or
// ViettelEInvoiceError.
QString _login_answer(int status, const QString& text);

// Sends the document; the service's answer as a result, or its refusal
// (OutcomeUnknown when the answer does not tell whether the invoice was
// made).
EInvoiceResult create_invoice(http_request::Session& session, const QString& base_url, const QString& access_token,
                              const QString& supplier_tax_code, const nlohmann::ordered_json& payload);
// The reading of the create call's answer (its status and body), as above.
EInvoiceResult _create_answer(int status, const QString& text);

// The whole publication from the settings: refuses without the TLS library
// or with a required setting empty, before anything is sent; then logs in,
// builds the document under a new transaction UUID, runs `before_create`
// (the caller marks the voucher as being sent; an error of it ends the
// publication before the invoice is sent) and creates the invoice.
EInvoiceResult publish_sales_invoice(const db::Row& voucher, const std::vector<EInvoiceLine>& lines,
                                     const db::CompanyInfo& company_info, const CustomerInfo& customer_info,
                                     const db::ViettelSettings& settings,
                                     const std::function<void()>& before_create = {});

}  // namespace viettel_einvoice
