// The client of the Viettel S-Invoice service.
#include "einvoice/viettel_einvoice.h"

#include "core/http_request.h"
#include "core/json_keys.h"
#include "core/outside_text.h"
#include "core/vat_invoices.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <map>
#include <mutex>
#include <utility>

namespace viettel_einvoice {

using nlohmann::ordered_json;

namespace {

const QString TLS_MISSING_MESSAGE = QStringLiteral(
    "Máy chưa cài thư viện mã hóa kết nối HTTPS (OpenSSL) mà tính năng phát hành hóa đơn điện tử cần. Hãy cài "
    "đặt bằng lệnh: sudo apt-get install libssl3 rồi mở lại phần mềm.");

std::mutex override_mutex;
std::optional<bool> dependencies_override;

std::string utf8(const QString& text) { return text.toStdString(); }

// The characters of an answer's body a message shows: the login's, the
// create call's.
constexpr qsizetype LOGIN_BODY_SHOWN = 300;
constexpr qsizetype CREATE_BODY_SHOWN = 500;

// A member that is there and says something: not null, not false, not 0,
// not an empty text, list or object.
const ordered_json* present(const ordered_json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return nullptr;
    const ordered_json& v = *found;
    if (v.is_null()) return nullptr;
    if (v.is_boolean() && !v.get<bool>()) return nullptr;
    if (v.is_number() && v.get<double>() == 0) return nullptr;
    // empty() of the library is false for every string, "" included.
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return nullptr;
    if ((v.is_array() || v.is_object()) && v.empty()) return nullptr;
    return &v;
}

// A member that is text; no value for any other kind (a number, a list).
std::optional<QString> text_of(const ordered_json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

QString without_trailing_slashes(QString base) {
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString connection_message(const QString& address, const QString& reason) {
    return QStringLiteral("Không kết nối được tới ") + address + QStringLiteral(": ") + reason;
}

// A POST of a JSON body; ViettelEInvoiceError (OutcomeUnknown when
// `unknown_if_unanswered` and the request may have left) without an answer.
http_request::Response post_json(http_request::Session& session, const QString& address, const QByteArray& body,
                                 std::vector<std::pair<QByteArray, QByteArray>> headers, int timeout_ms,
                                 bool unknown_if_unanswered) {
    http_request::Request request;
    request.method = "POST";
    request.url = QUrl(address, QUrl::StrictMode);
    headers.insert(headers.begin(), {"Content-Type", "application/json"});
    request.headers = std::move(headers);
    request.body = body;
    request.timeout_ms = timeout_ms;
    request.max_body_bytes = MAX_ANSWER_BYTES;
    http_request::Response answer = http_request::send(session, request);
    if (answer.answered()) return answer;
    const QString message = connection_message(address, answer.error);
    if (unknown_if_unanswered && answer.failure == http_request::Response::Failure::no_answer)
        throw OutcomeUnknown(message);
    throw ViettelEInvoiceError(message);
}

// The body as JSON; no value when it is none. A body nested deeper than
// any answer of the service, or giving a key twice, says nothing sure: its
// description (json_keys::excess) is thrown as `Refusal`, the body's first
// `shown` characters quoted, before anything is built of it.
template <class Refusal>
std::optional<ordered_json> parse(const QString& text, const QString& what, qsizetype shown) {
    const QByteArray bytes = text.toUtf8();
    if (const std::optional<QString> excess = json_keys::excess(bytes))
        throw Refusal(what + QStringLiteral(" không đọc được chắc chắn (") + *excess + QStringLiteral("): ") +
                      outside_text::first_chars(text, shown));
    ordered_json doc = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

}  // namespace

// ================================================================ the document

double tax_percentage(const EInvoiceLine& line) {
    if (line.vat_mark == vat_invoices::NOT_TAXED) return NOT_TAXED_PERCENTAGE;
    if (line.vat_mark == vat_invoices::NOT_DECLARED) return NOT_DECLARED_PERCENTAGE;
    return line.vat_rate;
}

ordered_json _tax_breakdowns(const std::vector<EInvoiceLine>& lines) {
    std::map<double, std::pair<double, double>> groups;  // tax percentage -> (taxable, tax)
    for (const EInvoiceLine& line : lines) {
        auto& group = groups.try_emplace(tax_percentage(line), 0.0, 0.0).first->second;
        group.first += line.amount_before_tax;
        group.second += line.vat_amount;
    }
    ordered_json out = ordered_json::array();
    for (const auto& [rate, sums] : groups)
        out.push_back({{"taxPercentage", rate}, {"taxableAmount", sums.first}, {"taxAmount", sums.second}});
    return out;
}

ordered_json build_invoice_payload(const db::Row& voucher, const std::vector<EInvoiceLine>& lines,
                                   const db::CompanyInfo& company_info, const CustomerInfo& customer_info,
                                   const QString& template_code, const QString& invoice_series,
                                   const QString& invoice_type, const QString& currency,
                                   const QString& payment_method_name, const std::optional<QString>& transaction_uuid) {
    // Plain sums from 0; no lines leave the integer 0.
    ordered_json total_before = 0, total_tax = 0, total_after = 0;
    if (!lines.empty()) {
        double before = 0, tax = 0, after = 0;
        for (const EInvoiceLine& line : lines) {
            before += line.amount_before_tax;
            tax += line.vat_amount;
            after += line.amount_after_tax;
        }
        total_before = before;
        total_tax = tax;
        total_after = after;
    }
    const QString uuid = transaction_uuid && !transaction_uuid->isEmpty()
                             ? *transaction_uuid
                             : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString note =
        voucher.has(QStringLiteral("description")) ? voucher.text(QStringLiteral("description")) : QString();

    ordered_json items = ordered_json::array();
    for (const EInvoiceLine& line : lines)
        items.push_back({{"selection", 1},
                         {"itemCode", utf8(line.item_code)},
                         {"itemName", utf8(line.item_name)},
                         {"unitName", utf8(line.unit_name)},
                         {"unitPrice", line.unit_price},
                         {"quantity", line.quantity},
                         {"itemTotalAmountWithoutTax", line.amount_before_tax},
                         {"taxPercentage", tax_percentage(line)},
                         {"taxAmount", line.vat_amount},
                         {"itemTotalAmountWithTax", line.amount_after_tax}});

    ordered_json doc = ordered_json::object();
    doc["generalInvoiceInfo"] = {{"invoiceType", utf8(invoice_type)},
                                 {"templateCode", utf8(template_code)},
                                 {"invoiceSeries", utf8(invoice_series)},
                                 {"currencyCode", utf8(currency)},
                                 {"adjustmentType", "1"},
                                 {"paymentStatus", true},
                                 {"transactionUuid", utf8(uuid)},
                                 {"invoiceNote", utf8(note)}};
    doc["sellerInfo"] = {{"sellerLegalName", utf8(company_info.company_name)},
                         {"sellerTaxCode", utf8(company_info.tax_code)},
                         {"sellerAddressLine", utf8(company_info.address)}};
    doc["buyerInfo"] = {
        {"buyerLegalName", utf8(customer_info.name)},      {"buyerTaxCode", utf8(customer_info.tax_code)},
        {"buyerAddressLine", utf8(customer_info.address)}, {"buyerPhoneNumber", utf8(customer_info.phone)},
        {"buyerEmail", utf8(customer_info.email)},         {"buyerNotGetInvoice", 0}};
    ordered_json payment = ordered_json::object();
    payment["paymentMethodName"] = utf8(payment_method_name);
    doc["payments"] = ordered_json::array({payment});
    doc["itemInfo"] = std::move(items);
    doc["taxBreakdowns"] = _tax_breakdowns(lines);
    doc["summarizeInfo"] = {{"totalAmountWithoutTax", total_before},
                            {"totalTaxAmount", total_tax},
                            {"totalAmountWithTax", total_after},
                            {"totalAmountAfterDiscount", total_before},
                            {"discountAmount", 0}};
    return doc;
}

// ================================================================ the service

bool dependencies_available() {
    {
        const std::lock_guard lock(override_mutex);
        if (dependencies_override) return *dependencies_override;
    }
    return http_request::tls_available();
}

QString missing_dependencies_message() { return TLS_MISSING_MESSAGE; }

void _set_dependencies_available(std::optional<bool> available) {
    const std::lock_guard lock(override_mutex);
    dependencies_override = available;
}

QString login(http_request::Session& session, const QString& base_url, const QString& username,
              const QString& password) {
    const QString address = without_trailing_slashes(base_url) + QLatin1String(AUTH_PATH);
    const ordered_json body = {{"username", utf8(username)}, {"password", utf8(password)}};
    const http_request::Response answer =
        post_json(session, address, QByteArray::fromStdString(body.dump()), {}, LOGIN_TIMEOUT_MS, false);
    return _login_answer(answer.status, answer.text());
}

QString _login_answer(int status, const QString& text) {
    if (status != 200)
        throw ViettelEInvoiceError(QStringLiteral("Đăng nhập Viettel S-Invoice thất bại (HTTP %1): ").arg(status) +
                                   outside_text::first_chars(text, LOGIN_BODY_SHOWN));
    const std::optional<ordered_json> doc =
        parse<ViettelEInvoiceError>(text, QStringLiteral("Phản hồi đăng nhập"), LOGIN_BODY_SHOWN);
    if (!doc || !doc->is_object())
        throw ViettelEInvoiceError(QStringLiteral("Phản hồi đăng nhập không phải JSON hợp lệ: ") +
                                   outside_text::first_chars(text, LOGIN_BODY_SHOWN));
    for (const char* key : {"access_token", "accessToken", "token"})
        if (const ordered_json* token = present(*doc, key)) {
            if (const std::optional<QString> given = text_of(token)) return *given;
            throw ViettelEInvoiceError(
                QStringLiteral("Phản hồi đăng nhập có mã truy cập không phải chuỗi ký tự: ") +
                outside_text::first_chars(text, LOGIN_BODY_SHOWN));
        }
    throw ViettelEInvoiceError(
        QStringLiteral("Đăng nhập thành công nhưng không tìm thấy access_token trong phản hồi: ") +
        outside_text::first_chars(text, LOGIN_BODY_SHOWN));
}

EInvoiceResult create_invoice(http_request::Session& session, const QString& base_url, const QString& access_token,
                              const QString& supplier_tax_code, const ordered_json& payload) {
    // The tax code is one segment of the path, whatever it holds.
    QString path = QLatin1String(CREATE_INVOICE_PATH_TMPL);
    path.replace(QLatin1String("{supplier_tax_code}"), QString::fromLatin1(QUrl::toPercentEncoding(supplier_tax_code)));
    const QString address = without_trailing_slashes(base_url) + path;

    QByteArray body;
    try {
        body = QByteArray::fromStdString(payload.dump());
    } catch (const nlohmann::json::exception& e) {
        throw ViettelEInvoiceError(connection_message(address, QString::fromUtf8(e.what())));
    }
    const QByteArray token = access_token.toUtf8();
    if (token.contains('\r') || token.contains('\n'))
        throw ViettelEInvoiceError(connection_message(address, QStringLiteral("mã truy cập không hợp lệ")));
    const http_request::Response answer =
        post_json(session, address, body, {{"Cookie", "access_token=" + token}, {"Authorization", "Bearer " + token}},
                  CREATE_TIMEOUT_MS, true);
    return _create_answer(answer.status, answer.text());
}

EInvoiceResult _create_answer(int status, const QString& text) {
    // A gateway in front of the service answered: the service behind it
    // may have made the invoice all the same.
    if (status == 502 || status == 503 || status == 504)
        throw OutcomeUnknown(QStringLiteral("Cổng kết nối tới Viettel S-Invoice báo lỗi (HTTP %1): ").arg(status) +
                             outside_text::first_chars(text, CREATE_BODY_SHOWN));
    // An answer that says two things about the invoice, or that cannot be
    // read whole, leaves its outcome unknown.
    const std::optional<ordered_json> doc = parse<OutcomeUnknown>(
        text, QStringLiteral("Phản hồi lập hóa đơn của Viettel S-Invoice (HTTP %1)").arg(status), CREATE_BODY_SHOWN);
    // A success that cannot be read (no JSON, cut short, a list, a page)
    // may have made the invoice all the same; any other status said no.
    if (!doc || !doc->is_object()) {
        if (status >= 200 && status <= 299)
            throw OutcomeUnknown(
                QStringLiteral("Viettel S-Invoice báo thành công (HTTP %1) nhưng phản hồi không đọc được: ")
                    .arg(status) +
                outside_text::first_chars(text, CREATE_BODY_SHOWN));
        throw ViettelEInvoiceError(QStringLiteral("Lập hóa đơn thất bại (HTTP %1), phản hồi %2: ")
                                       .arg(status)
                                       .arg(doc ? QStringLiteral("không hợp lệ") : QStringLiteral("không phải JSON")) +
                                   outside_text::first_chars(text, CREATE_BODY_SHOWN));
    }

    const ordered_json* found = present(*doc, "result");
    const ordered_json result = found && found->is_object() ? *found : ordered_json::object();
    // A code of the invoice is text: a number in its place (a long one read
    // as 1.2345678901234568e+22) is no number the invoice bears.
    const auto field = [&](std::initializer_list<const char*> keys) -> std::optional<QString> {
        for (const char* key : keys)
            if (const ordered_json* v = present(result, key)) {
                if (const std::optional<QString> given = text_of(v)) return given;
                throw OutcomeUnknown(
                    QStringLiteral("Viettel S-Invoice trả lời \"%1\" không phải chuỗi ký tự: ").arg(QLatin1String(key)) +
                    outside_text::first_chars(text, CREATE_BODY_SHOWN));
            }
        return std::nullopt;
    };
    EInvoiceResult out;
    out.invoice_no = field({"invoiceNo"}).value_or(QString());
    out.transaction_id = field({"transactionID", "transactionId"}).value_or(QString());
    out.reservation_code = field({"reservationCode"}).value_or(QString());
    out.code_of_tax = field({"codeOfTax"});
    // What is recorded of the invoice is a code, on one line: an answer
    // holding anything else says nothing sure of the invoice made.
    for (const QString* code :
         {&out.invoice_no, &out.transaction_id, &out.reservation_code, out.code_of_tax ? &*out.code_of_tax : nullptr})
        if (code && (code->size() > outside_text::MAX_CODE || outside_text::has_control_or_format(*code)))
            throw OutcomeUnknown(
                QStringLiteral("Viettel S-Invoice trả lời một mã hóa đơn không hợp lệ (quá dài hoặc có ký tự điều "
                               "khiển): ") +
                outside_text::quoted(*code));

    // The service's codes: "code" 200 (or none) and no "errorCode" say
    // success; so do the success values some gateways write ("200", "0",
    // "00", as text or number).
    const auto says_success = [](const ordered_json& v) {
        if (v.is_null()) return true;
        if (v.is_number()) return v.get<double>() == 200 || v.get<double>() == 0;
        if (!v.is_string()) return false;
        const std::string& said = v.get_ref<const std::string&>();
        return said.empty() || said == "200" || said == "0" || said == "00";
    };
    const auto code = doc->find("code");
    const ordered_json* error_code = present(*doc, "errorCode");
    const bool code_refuses =
        code != doc->end() && !code->is_null() && !(code->is_number() && code->get<double>() == 200);
    const bool success_said = status >= 200 && status <= 299 && (code == doc->end() || says_success(*code)) &&
                              (!error_code || says_success(*error_code));
    // A refusal quotes the service's own text, or else the body's first
    // characters: a value of another kind is never written out again.
    const auto said = [&](std::initializer_list<const char*> keys) -> std::optional<QString> {
        for (const char* key : keys)
            if (const std::optional<QString> given = text_of(present(*doc, key))) return given;
        return std::nullopt;
    };
    const auto refusal = [&](std::initializer_list<const char*> keys) {
        if (const std::optional<QString> given = said(keys)) return ViettelEInvoiceError(outside_text::quoted(*given));
        return ViettelEInvoiceError(QStringLiteral("Lập hóa đơn thất bại (HTTP %1): ").arg(status) +
                                    outside_text::first_chars(text, CREATE_BODY_SHOWN));
    };

    // An answer naming an invoice (its number or the transaction) tells
    // that one was made, or may have been: never a failure, so that a
    // second publication makes no second invoice. It is a success only when
    // nothing in it says otherwise.
    if (!out.invoice_no.isEmpty() || !out.transaction_id.isEmpty()) {
        if (success_said) return out;
        QStringList named;
        if (!out.invoice_no.isEmpty()) named << QStringLiteral("số hóa đơn ") + out.invoice_no;
        if (!out.transaction_id.isEmpty()) named << QStringLiteral("mã giao dịch ") + out.transaction_id;
        const std::optional<QString> words = said({"description", "message", "errorCode", "data"});
        throw OutcomeUnknown(
            QStringLiteral("Viettel S-Invoice trả lời (HTTP %1) có %2 nhưng kèm mã lỗi hoặc thông báo khác thành công")
                .arg(status)
                .arg(named.join(QStringLiteral(", "))) +
            (words ? QStringLiteral(" (") + outside_text::quoted(*words) + QStringLiteral(")") : QString()) +
            QStringLiteral(": ") + outside_text::first_chars(text, CREATE_BODY_SHOWN));
    }
    // A success whose codes say success too, naming no invoice, may have
    // made one all the same (below): never a failure.
    if (code_refuses && !success_said) throw refusal({"message", "data"});
    if (error_code && !success_said) throw refusal({"description", "errorCode"});
    // An answer the service did not mean as a success is never recorded as
    // published.
    if (status < 200 || status > 299)
        throw ViettelEInvoiceError(QStringLiteral("Lập hóa đơn thất bại (HTTP %1): ").arg(status) +
                                   outside_text::first_chars(text, CREATE_BODY_SHOWN));
    // Without a number or a transaction identifier nothing tells which
    // invoice, if any, the service made.
    throw OutcomeUnknown(QStringLiteral("Viettel S-Invoice trả lời không kèm số hóa đơn lẫn mã giao dịch: ") +
                         outside_text::first_chars(text, CREATE_BODY_SHOWN));
}

EInvoiceResult publish_sales_invoice(const db::Row& voucher, const std::vector<EInvoiceLine>& lines,
                                     const db::CompanyInfo& company_info, const CustomerInfo& customer_info,
                                     const db::ViettelSettings& settings, const std::function<void()>& before_create) {
    if (!dependencies_available()) throw ViettelEInvoiceError(TLS_MISSING_MESSAGE);
    QStringList missing;
    const std::pair<const QString*, const char*> required[] = {
        {&settings.username, "Tên đăng nhập"},          {&settings.password, "Mật khẩu"},
        {&settings.supplier_tax_code, "MST người bán"}, {&settings.template_code, "Ký hiệu mẫu hóa đơn"},
        {&settings.invoice_series, "Ký hiệu hóa đơn"},
    };
    for (const auto& [value, label] : required)
        if (value->isEmpty()) missing << QString::fromUtf8(label);
    if (!missing.isEmpty())
        throw ViettelEInvoiceError(
            QStringLiteral("Chưa cấu hình đủ thông tin kết nối Viettel S-Invoice (menu Hệ thống → Quản trị hệ thống → "
                           "Hóa đơn điện tử Viettel): thiếu ") +
            missing.join(QStringLiteral(", ")) + QStringLiteral("."));

    http_request::Session session;
    const QString token = login(session, settings.base_url, settings.username, settings.password);
    const ordered_json document = build_invoice_payload(voucher, lines, company_info, customer_info,
                                                        settings.template_code, settings.invoice_series);
    if (before_create) before_create();
    return create_invoice(session, settings.base_url, token, settings.supplier_tax_code, document);
}

}  // namespace viettel_einvoice
