/*
 * Turns an invoice described in plain strings into the authority's XML and puts it on disk, bare
 * or inside a ZIP archive. A test fills an `Invoice` with its `Line` and `RateGroup` entries,
 * `xml` renders it as UTF-8 bytes, and `write` or `write_zip` stores those bytes. Amounts, dates
 * and rates stay text all the way and are only escaped, never checked or computed, so totals need
 * not agree with the lines. Both writers throw `std::runtime_error` when they report a failure.
 */
#pragma once
// Invoice files for the e-invoice tests: XML in the tax authority's format,
// and ZIP archives written with libzip. Header-only so that the logic tests
// and the screen tests both use it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace einvoice_files {

struct Line {
    QString name;
    QString unit;
    QString quantity;
    QString unit_price;
    QString rate;  // as the file writes it: "10%", "KCT"
    QString amount;
    QString nature = QStringLiteral("1");  // TChat: 1 goods, 2 promotion, 3 trade discount, 4 note
};

struct RateGroup {
    QString rate;
    QString amount;
    QString tax;
};

// An invoice of the authority's format; empty texts leave their element out.
struct Invoice {
    // The header and the two parties start filled, while lines, summary and totals start empty: a
    // default `Invoice` renders an empty DSHHDVu and no TgTTTBSo.
    QString number = QStringLiteral("0000123");
    QString serial = QStringLiteral("C25TAA");
    QString date = QStringLiteral("2025-03-05");
    QString seller_name = QStringLiteral("Công ty TNHH Minh Phát");
    QString seller_tax_code = QStringLiteral("0101234567");
    QString seller_address = QStringLiteral("12 Láng Hạ, Hà Nội");
    QString buyer_name = QStringLiteral("Công ty Cổ phần An Bình");
    QString buyer_tax_code = QStringLiteral("0309876543");
    QString buyer_address = QStringLiteral("5 Lê Lợi, TP HCM");
    std::vector<Line> lines;
    std::vector<RateGroup> summary;
    QString total;
    QString goods_total;                            // TgTCThue
    QString vat_total;                              // TgTThue
    QString words;                                  // TgTTTBChu
    QString currency;                               // DVTTe
    QString rate;                                   // TGia
    std::vector<std::pair<QString, QString>> fees;  // DSLPhi: (TLPhi, TPhi)
};

// Only `text` is escaped; `name` goes into both tags as given, so it must already be a valid
// element name.
inline QString element(const QString& name, const QString& text) {
    if (text.isEmpty()) return QString();
    QString t = text;
    // The ampersand must be replaced first: "a<b" becomes "a&lt;b", whereas escaping it last would
    // turn that into "a&amp;lt;b".
    t.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    return "<" + name + ">" + t + "</" + name + ">";
}

// The containers written as literals here appear even with nothing in them; leaves made by
// `element` vanish when their text is empty.
inline QByteArray xml(const Invoice& inv) {
    QString s = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                "<HDon><DLHDon><TTChung><PBan>2.0.1</PBan><KHMSHDon>1</KHMSHDon>";
    s += element("KHHDon", inv.serial) + element("SHDon", inv.number) + element("NLap", inv.date) +
         element("DVTTe", inv.currency) + element("TGia", inv.rate);
    s += "</TTChung><NDHDon><NBan>" + element("Ten", inv.seller_name) + element("MST", inv.seller_tax_code) +
         element("DChi", inv.seller_address) + "</NBan><NMua>" + element("Ten", inv.buyer_name) +
         element("MST", inv.buyer_tax_code) + element("DChi", inv.buyer_address) + "</NMua><DSHHDVu>";
    // STT is the position in `inv.lines`, from 1, and counts notes and discounts like goods.
    int stt = 0;
    for (const Line& l : inv.lines)
        s += "<HHDVu>" + element("TChat", l.nature) + "<STT>" + QString::number(++stt) + "</STT>" +
             element("THHDVu", l.name) + element("DVTinh", l.unit) + element("SLuong", l.quantity) +
             element("DGia", l.unit_price) + element("TSuat", l.rate) + element("ThTien", l.amount) + "</HHDVu>";
    s += "</DSHHDVu><TToan><THTTLTSuat>";
    for (const RateGroup& g : inv.summary)
        s +=
            "<LTSuat>" + element("TSuat", g.rate) + element("ThTien", g.amount) + element("TThue", g.tax) + "</LTSuat>";
    s += "</THTTLTSuat>" + element("TgTCThue", inv.goods_total) + element("TgTThue", inv.vat_total);
    // Unlike the other lists, the fee list has no empty form: without fees DSLPhi is absent.
    if (!inv.fees.empty()) {
        s += "<DSLPhi>";
        for (const auto& [name, amount] : inv.fees)
            s += "<LPhi>" + element("TLPhi", name) + element("TPhi", amount) + "</LPhi>";
        s += "</DSLPhi>";
    }
    s += element("TgTTTBSo", inv.total) + element("TgTTTBChu", inv.words) + "</TToan></NDHDon></DLHDon></HDon>";
    return s.toUtf8();
}

inline void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    // An existing file is truncated. Comparing the count with the size catches both an error (-1)
    // and a short write.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("cannot write test file");
}

// An archive whose members, in this order, hold the given bytes.
inline void write_zip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
    int error = 0;
    // ZIP_TRUNCATE drops the contents of an archive already at `path`, so it ends with just
    // `members`.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create test zip");
    for (const auto& [name, data] : members) {
        // The bytes stay in `members` until the archive is written.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        // On success the archive owns `source`; on failure it is still the caller's and must be
        // freed before the archive is discarded.
        if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add test zip member");
        }
    }
    // libzip reads the buffers and writes the file only on closing, so disk errors surface here.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write test zip");
}

}  // namespace einvoice_files
