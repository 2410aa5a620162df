#include "ui/widgets/table_printer.h"

#include "core/cell_wrap.h"
#include "core/pdf_export.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

namespace {

// Every length below is in points (1/72 inch); the drawing is done at
// RESOLUTION dots per inch.
constexpr int RESOLUTION = 1200;
constexpr double MARGIN_LEFT = 40;
constexpr double MARGIN_RIGHT = 28;
constexpr double MARGIN_TOP = 30;
constexpr double MARGIN_BOTTOM = 40;
constexpr double PAGE_NUMBER_FROM_BOTTOM = 22;
constexpr double PAD_X = 3;
constexpr double PAD_Y = 2;
constexpr double BODY_PT = 9;
constexpr double HEADING_PT = 9.5;
constexpr double TITLE_PT = 14;
constexpr double SUBTITLE_PT = 10;
constexpr double SIGN_PT = 10;
constexpr double PAGE_NUMBER_PT = 8;
// A text column keeps at least this share of the line (or its widest text
// when narrower); its longest word counts at most MAX_WORD_SHARE of the line.
constexpr double FAIR_SHARE = 0.2;
constexpr double MAX_WORD_SHARE = 0.3;
// A text column holding less than this share of the text of the fullest
// one keeps no fair share, only its longest word.
constexpr double SPARSE_SHARE = 0.1;
// The blank lines where a signature goes.
constexpr int SIGN_BLANK_LINES = 4;

QString plain_hint() {
    QString hint = QString::fromUtf8(pdf_export::MISSING_COMPANY_HINT);
    hint.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return hint;
}

// The cell wrapping of core/cell_wrap on a font's advances.
QStringList wrap(const QString& text, const QFontMetricsF& fm, double width) {
    // a word measured as wide as its column fits, whatever the rounding
    return cell_wrap::wrap(text, width + 0.5, [&fm](const QString& piece) { return fm.horizontalAdvance(piece); });
}

// The width of the longest word, and the word.
std::pair<double, QString> longest_word(const QString& text, const QFontMetricsF& fm) {
    std::pair<double, QString> longest{0, QString()};
    for (const QString& line : text.split(QChar('\n')))
        for (const QString& word : line.split(QChar(' '), Qt::SkipEmptyParts))
            if (const double w = fm.horizontalAdvance(word); w > longest.first) longest = {w, word};
    return longest;
}

double widest_line(const QString& text, const QFontMetricsF& fm) {
    double w = 0;
    for (const QString& line : text.split(QChar('\n'))) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

bool one_line(const export_files::ExportCell& cell) {
    return cell.span <= 1 && (cell.right_aligned || export_files::keeps_one_line(cell.text));
}

struct Fonts {
    QFont body, body_bold, body_italic, body_bold_italic, header, heading, heading_bold, title, subtitle, sign,
        sign_bold, sign_hint, page_number;
    const QFont& of(const export_files::ExportCell& cell) const {
        if (cell.bold) return cell.italic ? body_bold_italic : body_bold;
        return cell.italic ? body_italic : body;
    }
    // By look() of a cell; HEADER_LOOK for the column header.
    const QFont& of_look(int look) const {
        switch (look) {
            case 0:
                return body;
            case 1:
                return body_bold;
            case 2:
                return body_italic;
            case 3:
                return body_bold_italic;
            default:
                return header;
        }
    }
};

// The type of a cell: 0 plain, 1 bold, 2 italic, 3 both.
constexpr int HEADER_LOOK = 4;
int look(const export_files::ExportCell& cell) { return (cell.bold ? 1 : 0) + (cell.italic ? 2 : 0); }

Fonts make_fonts(double scale) {
    Fonts f;
    auto sized = [&](double pt, bool bold, bool italic) {
        QFont font;
        font.setPointSizeF(pt * scale);
        font.setBold(bold);
        font.setItalic(italic);
        font.setKerning(false);  // words measured one by one line up as drawn
        return font;
    };
    f.body = sized(BODY_PT, false, false);
    f.body_bold = sized(BODY_PT, true, false);
    f.body_italic = sized(BODY_PT, false, true);
    f.body_bold_italic = sized(BODY_PT, true, true);
    f.header = sized(BODY_PT, true, false);
    f.heading = sized(HEADING_PT, false, false);
    f.heading_bold = sized(HEADING_PT, true, false);
    f.title = sized(TITLE_PT, true, false);
    f.subtitle = sized(SUBTITLE_PT, false, true);
    f.sign = sized(SIGN_PT, false, false);
    f.sign_bold = sized(SIGN_PT, true, false);
    f.sign_hint = sized(BODY_PT, false, true);
    f.page_number = sized(PAGE_NUMBER_PT, false, false);
    return f;
}

// One page: the rows [first_row, end_row); the first of them shown from
// `first_offset` down (a row run on from the page before), the last cut
// after `last_shown` of its height when it runs on (negative: whole).
struct Page {
    qint64 first_row = 0;
    qint64 end_row = 0;
    double first_offset = 0;
    double last_shown = -1;
    bool closing = false;  // the footer, date line and signatures end it
    bool header = true;    // the column header on top
};

// One block of wrapped lines.
struct TextBlock {
    QStringList lines;
    QFont font;
    Qt::Alignment align = Qt::AlignLeft;
    QColor color = Qt::black;
};

}  // namespace

using Row = std::vector<export_files::ExportCell>;

struct TablePrint::Impl {
    const export_files::ExportTable* table = nullptr;  // the whole table, when given at once
    QStringList headers;
    QString footer;
    QString title, subtitle, mau_so;
    db::CompanyInfo company;
    QDate today;
    PrintFrame frame;

    // Measuring device: never painted on.
    QBuffer sink;
    std::unique_ptr<QPdfWriter> measure;

    bool laid_out = false;
    bool across = false;
    double scale = 1;                // of every type size
    double dpp = RESOLUTION / 72.0;  // device dots per point
    Fonts fonts;
    std::vector<double> widths;  // points, one per column
    std::vector<bool> wraps;     // text columns
    std::vector<bool> figures;   // columns whose cells are all right-aligned figures
    std::vector<float> heights;  // points, one per row
    double header_h = 0;
    double heading_h = 0;
    double closing_h = 0;
    std::vector<Page> pages;

    // The first pass: what the columns' cells need at type scale 1.
    std::vector<double> one, word, natural, head;
    std::vector<double> load;  // the width of all the text a wrapping column holds
    // The texts that set `one` and `word` of each column, with their look().
    struct Widest {
        QString text;
        int look = 0;
    };
    std::vector<Widest> one_text, word_text;
    bool measured = false;
    std::vector<QFontMetricsF> base_body;  // the body types at scale 1, by look()
    // The second pass: where the next row goes.
    qint64 placed = 0;
    double y = 0;
    // The third: the file being drawn, the next row and its page.
    std::unique_ptr<QTemporaryDir> temp;
    QString target, temp_path;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    qint64 drawn = 0;
    size_t page_at = 0;  // the page being drawn
    bool page_open = false;
    double page_y = 0;

    double page_w() const { return across ? 841.89 : 595.28; }
    double page_h() const { return across ? 595.28 : 841.89; }
    double line_w() const { return page_w() - MARGIN_LEFT - MARGIN_RIGHT; }
    double bottom() const { return page_h() - MARGIN_BOTTOM; }

    // Metrics in points of a font on the PDF device.
    struct Metrics {
        QFontMetricsF fm;
        double k;
        double adv(const QString& s) const { return fm.horizontalAdvance(s) / k; }
        double line() const { return fm.lineSpacing() / k; }
        double ascent() const { return fm.ascent() / k; }
    };
    Metrics metrics(const QFont& font) const { return {QFontMetricsF(font, measure.get()), dpp}; }

    QStringList wrap_pt(const QString& text, const QFont& font, double width) const {
        return wrap(text, QFontMetricsF(font, measure.get()), width * dpp);
    }
    double lines_h(const QStringList& lines, const QFont& font) const { return lines.size() * metrics(font).line(); }

    int columns() const { return static_cast<int>(headers.size()); }
    bool fixed_shares() const { return !frame.shares.empty() && static_cast<int>(frame.shares.size()) == columns(); }

    std::vector<TextBlock> heading_left() const {
        const double w = line_w() * 0.55;
        std::vector<TextBlock> blocks;
        if (!frame.company_heading) return blocks;
        if (company.company_name.isEmpty()) {
            blocks.push_back(
                {wrap_pt(plain_hint(), fonts.heading, w), fonts.heading, Qt::AlignLeft, QColor(0x99, 0x99, 0x99)});
            return blocks;
        }
        blocks.push_back({wrap_pt(company.company_name, fonts.heading_bold, w), fonts.heading_bold});
        if (!company.address.isEmpty()) blocks.push_back({wrap_pt(company.address, fonts.heading, w), fonts.heading});
        if (frame.tax_code && !company.tax_code.isEmpty())
            blocks.push_back({wrap_pt(QStringLiteral("MST: ") + company.tax_code, fonts.heading, w), fonts.heading});
        return blocks;
    }
    std::vector<TextBlock> heading_right() const {
        const double w = line_w() * 0.43;
        std::vector<TextBlock> blocks;
        if (!frame.company_heading) return blocks;
        if (!mau_so.isEmpty())
            blocks.push_back({wrap_pt(mau_so, fonts.heading_bold, w), fonts.heading_bold, Qt::AlignHCenter});
        for (const QString& line : frame.regulation)
            blocks.push_back({wrap_pt(line, fonts.heading, w), fonts.heading, Qt::AlignHCenter});
        return blocks;
    }
    std::vector<TextBlock> titles() const {
        std::vector<TextBlock> blocks;
        blocks.push_back({wrap_pt(title, fonts.title, line_w()), fonts.title, Qt::AlignHCenter});
        if (!subtitle.isEmpty())
            blocks.push_back({wrap_pt(subtitle, fonts.subtitle, line_w()), fonts.subtitle, Qt::AlignHCenter});
        for (const PrintLine& line : frame.intro) blocks.push_back(line_block(line));
        return blocks;
    }
    TextBlock line_block(const PrintLine& line) const {
        const QFont& font = line.bold ? fonts.sign_bold : line.italic ? fonts.subtitle : fonts.sign;
        return {wrap_pt(line.text, font, line_w()), font, line.align};
    }
    double blocks_h(const std::vector<TextBlock>& blocks) const {
        double h = 0;
        for (const auto& b : blocks) h += lines_h(b.lines, b.font);
        return h;
    }

    using Signer = PrintSigner;
    std::vector<Signer> signers() const {
        if (!frame.signatures) return {};
        if (!frame.signers.empty()) return frame.signers;
        return {{QStringLiteral("NGƯỜI LẬP BIỂU"), QStringLiteral("(Ký, họ tên)"), company.accountant},
                {QStringLiteral("KẾ TOÁN TRƯỞNG"), QStringLiteral("(Ký, họ tên)"), company.chief_accountant},
                {QStringLiteral("GIÁM ĐỐC"), QStringLiteral("(Ký, họ tên, đóng dấu)"), company.director}};
    }
    // The blocks of one signer, and the blank space where the signature goes.
    std::vector<TextBlock> signer_top(const Signer& s, double w) const {
        return {{wrap_pt(s.role, fonts.sign_bold, w), fonts.sign_bold, Qt::AlignHCenter},
                {wrap_pt(s.hint, fonts.sign_hint, w), fonts.sign_hint, Qt::AlignHCenter}};
    }
    double sign_space() const { return frame.signatures ? SIGN_BLANK_LINES * metrics(fonts.sign).line() : 0; }
    TextBlock signer_name(const Signer& s, double w) const {
        return {s.name.isEmpty() ? QStringList() : wrap_pt(s.name, fonts.sign_bold, w), fonts.sign_bold,
                Qt::AlignHCenter};
    }
    std::vector<TextBlock> footer_blocks() const {
        std::vector<TextBlock> blocks;
        if (!footer.isEmpty()) blocks.push_back({wrap_pt(footer, fonts.body, line_w()), fonts.body});
        for (const PrintLine& line : frame.closing) blocks.push_back(line_block(line));
        return blocks;
    }
    TextBlock date_block() const {
        return {wrap_pt(pdf_export::date_line(today), fonts.sign, line_w()), fonts.subtitle, Qt::AlignRight};
    }

    // -------------------------------------------------------------- widths

    void begin_measure() {
        const int n = columns();
        one.assign(n, 0);
        word.assign(n, 0);
        natural.assign(n, 0);
        load.assign(n, 0);
        wraps.assign(n, false);
        figures.assign(n, true);
        const Fonts base = make_fonts(1);
        const QFontMetricsF fh(base.header, measure.get());
        head.assign(n, 0);
        one_text.assign(n, {});
        word_text.assign(n, {});
        for (int c = 0; c < n && frame.column_header; ++c) {
            const auto [w, longest] = longest_word(headers.at(c), fh);
            word[c] = w / dpp;
            word_text[c] = {longest, HEADER_LOOK};
            head[c] = widest_line(headers.at(c), fh) / dpp;
        }
        base_body.clear();
        for (const QFont* font : {&base.body, &base.body_bold, &base.body_italic, &base.body_bold_italic})
            base_body.emplace_back(*font, measure.get());
        measured = true;
    }

    void measure_row(const Row& row) {
        if (!measured) begin_measure();
        for (int c = 0; c < columns() && c < static_cast<int>(row.size()); ++c) {
            const auto& cell = row[static_cast<size_t>(c)];
            if (cell.text.isEmpty()) continue;
            if (cell.span > 1) {  // wraps within the columns it covers
                c += cell.span - 1;
                continue;
            }
            if (!cell.right_aligned) figures[c] = false;
            const QFontMetricsF& fm = base_body[static_cast<size_t>(look(cell))];
            if (one_line(cell)) {
                if (const double w = widest_line(cell.text, fm) / dpp; w > one[c]) {
                    one[c] = w;
                    one_text[c] = {cell.text, look(cell)};
                }
            } else {
                wraps[c] = true;
                if (const auto [w, longest] = longest_word(cell.text, fm); w / dpp > word[c]) {
                    word[c] = w / dpp;
                    word_text[c] = {longest, look(cell)};
                }
                const double widest = widest_line(cell.text, fm) / dpp;
                natural[c] = std::max(natural[c], widest);
                load[c] += widest;
            }
        }
    }

    // Chooses the page and the type size from what the cells need; the
    // widths of the columns follow.
    void end_measure() {
        if (!measured) begin_measure();
        const int n = columns();
        if (fixed_shares()) {
            // A column of figures is as wide as its widest figure (or its
            // header on one line), so that no figure is ever broken; the
            // wrapping columns share what is left in proportion to their
            // shares, each keeping at least its longest word (or its share,
            // when less). The type shrinks where even that does not fit.
            across = false;
            double fixed_sum = 0, floor_sum = 0, share_sum = 0;
            std::vector<double> need(n, 0);
            for (int c = 0; c < n; ++c) {
                const double share = frame.shares[static_cast<size_t>(c)];
                wraps[c] = !figures[c];
                if (!wraps[c]) {
                    need[c] = std::max(one[c], head[c]) + 2 * PAD_X;
                    fixed_sum += need[c];
                } else {
                    floor_sum += std::min(word[c] + 2 * PAD_X, share * line_w());
                    share_sum += share;
                }
            }
            scale = fixed_sum + floor_sum > line_w() ? line_w() / (fixed_sum + floor_sum) : 1.0;
            const double rest = line_w() / scale - fixed_sum;  // at type scale 1
            widths.assign(n, 0);
            for (int c = 0; c < n; ++c) {
                const double share = frame.shares[static_cast<size_t>(c)];
                widths[c] = !wraps[c] ? need[c] : share_sum > 0 ? rest * share / share_sum : 0;
            }
            if (share_sum <= 0 && fixed_sum > 0)  // no text column: the figures fill the line
                for (double& x : widths) x *= line_w() / scale / fixed_sum;
            for (double& x : widths) x *= scale;
            fonts = make_fonts(type_scale());
            begin_place();
            return;
        }
        // A text column holding little of the table's text (a note on a few
        // of its rows) keeps no fair share of the line: only its longest
        // word, so that the columns that hold the text get the room.
        double most_load = 0;
        for (int c = 0; c < n; ++c)
            if (wraps[c]) most_load = std::max(most_load, load[c]);
        auto sparse = [&](int c) { return load[c] < SPARSE_SHARE * most_load; };
        // What the columns need at type scale 1 on a line `w` wide.
        auto needs = [&](double w, std::vector<double>* fixed_out, std::vector<double>* low_out,
                         std::vector<double>* high_out) {
            double sum = 0;
            for (int c = 0; c < n; ++c) {
                const double fixed = std::max(one[c], word[c]) + 2 * PAD_X;
                double low = fixed, high = fixed;
                if (wraps[c]) {
                    const double min_word = std::min(std::max(one[c], word[c]), w * MAX_WORD_SHARE) + 2 * PAD_X;
                    high = std::max({natural[c], one[c], word[c]}) + 2 * PAD_X;
                    low = sparse(c) ? min_word : std::max(min_word, std::min(high, w * FAIR_SHARE));
                }
                if (fixed_out) (*fixed_out)[c] = fixed;
                if (low_out) (*low_out)[c] = low;
                if (high_out) (*high_out)[c] = high;
                sum += low;
            }
            return sum;
        };
        across = false;
        if (needs(line_w(), nullptr, nullptr, nullptr) > line_w()) across = true;
        // The floors are taken on the printed line and kept when the type
        // shrinks: a floor that grew with the wider line at the smaller type
        // would again add up to more than the line.
        std::vector<double> fixed(n), low(n), high(n);
        const double need = needs(line_w(), &fixed, &low, &high);
        scale = need > line_w() ? line_w() / need : 1.0;
        const double w = std::max(line_w(), need);  // the line at type scale 1
        widths = low;
        double left = w;
        for (double x : widths) left -= x;
        // What is left goes to the columns below `target`, each up to it,
        // in parts as their weights.
        auto fill = [&](const std::vector<double>& target, const std::vector<double>& weight) {
            for (;;) {
                std::vector<int> open;
                double weights = 0;
                for (int c = 0; c < n; ++c)
                    if (widths[c] + 1e-6 < target[c] && weight[c] > 0) {
                        open.push_back(c);
                        weights += weight[c];
                    }
                if (open.empty() || left <= 1e-6) break;
                double given = 0;
                for (int c : open) {
                    const double add = std::min(left * weight[c] / weights, target[c] - widths[c]);
                    widths[c] += add;
                    given += add;
                }
                left -= given;
                if (given <= 1e-9) break;
            }
        };
        // First to the text columns up to their widest text, as much to
        // each as the text it holds (a column of a few notes takes little
        // from the descriptions), then in equal parts to the columns whose
        // header would wrap, up to the header on one line.
        std::vector<double> text_target(n), header_target(n), text_weight(n), equal(n, 1.0);
        for (int c = 0; c < n; ++c) {
            text_target[c] = wraps[c] ? high[c] : 0;
            text_weight[c] = wraps[c] ? std::max(load[c], 1e-3) : 0;
            header_target[c] = head[c] + 2 * PAD_X;
        }
        fill(text_target, text_weight);
        fill(header_target, equal);
        // Then to every column in proportion, so that the table fills the line.
        if (left > 1e-6) {
            double sum = 0;
            for (double x : widths) sum += x;
            if (sum > 0)
                for (double& x : widths) x += left * x / sum;
        }
        for (double& x : widths) x *= scale;
        fonts = make_fonts(type_scale());
        begin_place();
    }

    // The type of a smaller print: the widths were measured at scale 1, and
    // type does not shrink quite in proportion (its advances are rounded at
    // each size), so it is measured again on the texts that set the widths
    // and made smaller still where one of them would outgrow its column.
    double type_scale() const {
        if (scale >= 1) return 1;
        const Fonts base = make_fonts(1);
        double type = scale;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const Fonts shrunk = make_fonts(type);
            double worst = 1;
            for (const auto* texts : {&one_text, &word_text})
                for (const Widest& t : *texts) {
                    if (t.text.isEmpty()) continue;
                    const double at_one = widest_line(t.text, QFontMetricsF(base.of_look(t.look), measure.get()));
                    const double now = widest_line(t.text, QFontMetricsF(shrunk.of_look(t.look), measure.get()));
                    if (at_one > 0) worst = std::max(worst, now / (at_one * scale));
                }
            if (worst <= 1) return type;
            type = type / worst * 0.998;
        }
        return type;
    }

    // -------------------------------------------------------------- rows

    struct RowLines {
        std::vector<QStringList> cells;
        double height = 0;
    };
    // The columns a cell starting at column `c` covers, and their width.
    int span_of(const export_files::ExportCell& cell, int c) const { return std::clamp(cell.span, 1, columns() - c); }
    double span_w(int c, int span) const {
        double w = 0;
        for (int k = c; k < c + span; ++k) w += widths[k];
        return w;
    }

    // Every line of a row is one body line high, whatever its type.
    RowLines row_lines(const std::vector<export_files::ExportCell>& row) const {
        RowLines r;
        const Metrics m = metrics(fonts.body);
        r.cells.resize(static_cast<size_t>(columns()));
        int most = 1;
        for (int c = 0; c < columns() && c < static_cast<int>(row.size()); ++c) {
            const auto& cell = row[static_cast<size_t>(c)];
            const int span = span_of(cell, c);
            if (!cell.text.isEmpty()) {
                if (span == 1 && (!wraps[c] || (!fixed_shares() && one_line(cell))))
                    r.cells[c] = cell.text.split(QChar('\n'));
                else
                    r.cells[c] =
                        wrap(cell.text, metrics(fonts.of(cell)).fm, (span_w(c, span) - 2 * PAD_X * scale) * dpp);
                most = std::max(most, static_cast<int>(r.cells[c].size()));
            }
            c += span - 1;
        }
        r.height = most * m.line() + 2 * PAD_Y * scale;
        return r;
    }
    RowLines header_lines() const {
        RowLines r;
        const Metrics m = metrics(fonts.header);
        int most = 1;
        for (int c = 0; c < columns(); ++c) {
            r.cells.push_back(wrap(headers.at(c), m.fm, (widths[c] - 2 * PAD_X * scale) * dpp));
            most = std::max(most, static_cast<int>(r.cells.back().size()));
        }
        r.height = most * m.line() + 2 * PAD_Y * scale;
        return r;
    }

    double closing_height() const {
        double h = 8;
        h += blocks_h(footer_blocks());
        h += frame.date_line ? 10 + lines_h(date_block().lines, date_block().font) + 4 : 10;
        const double w = line_w() / 3;
        double tops = 0, names = 0;
        for (const auto& s : signers()) {
            tops = std::max(tops, blocks_h(signer_top(s, w)));
            names = std::max(names, blocks_h({signer_name(s, w)}));
        }
        return h + tops + sign_space() + names;
    }

    double line() const { return metrics(fonts.body).line(); }
    double room_full() const { return bottom() - MARGIN_TOP - header_h; }

    void begin_place() {
        header_h = frame.column_header ? header_lines().height : 0;
        heading_h = std::max(blocks_h(heading_left()), blocks_h(heading_right())) + 12 + blocks_h(titles()) + 10;
        closing_h = closing_height();
        heights.clear();
        pages.assign(1, Page{});
        placed = 0;
        y = MARGIN_TOP + heading_h + header_h;
    }

    void new_page(qint64 first) {
        Page p;
        p.first_row = first;
        p.end_row = first;
        pages.push_back(p);
        y = MARGIN_TOP + header_h;
    }

    void place_row(const Row& row) {
        const qint64 i = placed++;
        const double h = row_lines(row).height;
        heights.push_back(static_cast<float>(h));
        Page* page = &pages.back();
        // A row that fits a page is moved whole to the next page; one
        // taller than a page starts where it is.
        if (y + h > bottom() && page->end_row > page->first_row && h <= room_full()) {
            new_page(i);
            page = &pages.back();
        }
        if (y + h <= bottom() || h <= room_full()) {
            if (y + h > bottom()) {  // the first page's room under the heading is too short
                new_page(i);
                page = &pages.back();
            }
            page->end_row = i + 1;
            y += h;
            return;
        }
        // Taller than a page: runs on, cut between its lines.
        if (bottom() - y < 3 * line() + 2 * PAD_Y * scale && page->end_row > page->first_row) {
            new_page(i);
            page = &pages.back();
        }
        double offset = 0;
        page->end_row = i + 1;
        while (h - offset > bottom() - y) {
            // whole lines on each page; the top padding on the first
            const double pad = offset == 0 ? PAD_Y * scale : 0;
            const double room = bottom() - y - pad;
            const double shown = std::max(line(), std::floor(room / line()) * line()) + pad;
            pages.back().last_shown = shown;
            offset += shown;
            new_page(i);
            pages.back().end_row = i + 1;
            pages.back().first_offset = offset;
        }
        y += h - offset;
    }

    // The closing block goes with the last rows.
    void end_place() {
        Page& last = pages.back();
        if (y + closing_h <= bottom()) {
            last.closing = true;
        } else if (last.end_row - last.first_row >= 2 && last.last_shown < 0 &&
                   MARGIN_TOP + header_h + heights[static_cast<size_t>(last.end_row - 1)] + closing_h <= bottom()) {
            const qint64 moved = last.end_row - 1;
            last.end_row = moved;
            new_page(moved);
            pages.back().end_row = moved + 1;
            pages.back().closing = true;
        } else {
            Page p;
            p.first_row = p.end_row = placed;
            p.closing = true;
            p.header = false;
            pages.push_back(p);
        }
        laid_out = true;
    }

    // -------------------------------------------------------------- drawing

    double draw_blocks(QPainter& p, const std::vector<TextBlock>& blocks, double x, double y, double w) const {
        for (const auto& b : blocks) y = draw_block(p, b, x, y, w);
        return y;
    }
    double draw_block(QPainter& p, const TextBlock& b, double x, double y, double w) const {
        p.setFont(b.font);
        p.setPen(b.color);
        const Metrics m = metrics(b.font);
        for (const QString& line : b.lines) {
            double lx = x;
            if (b.align & Qt::AlignHCenter) lx = x + (w - m.adv(line)) / 2;
            if (b.align & Qt::AlignRight) lx = x + w - m.adv(line);
            p.drawText(QPointF(lx * dpp, (y + m.ascent()) * dpp), line);
            y += m.line();
        }
        return y;
    }

    // One row of cells at `y`, shown from `offset` down for `shown` of its
    // height (whole when negative).
    void draw_row(QPainter& p, const RowLines& r, const std::vector<export_files::ExportCell>* cells, bool header,
                  double y, double offset, double shown) const {
        const double h = shown >= 0 ? shown : r.height - offset;
        const QRectF clip(MARGIN_LEFT * dpp, y * dpp, line_w() * dpp, h * dpp);
        const double step = metrics(header ? fonts.header : fonts.body).line();
        if (header) p.fillRect(clip, QColor(0xee, 0xee, 0xee));
        p.save();
        p.setClipRect(clip);
        p.setPen(Qt::black);
        // The column boundaries inside a cell that covers several columns
        // are not drawn.
        std::vector<bool> inner(static_cast<size_t>(columns() + 1), false);
        double x = MARGIN_LEFT;
        for (int c = 0; c < columns(); ++c) {
            const export_files::ExportCell* cell =
                cells && c < static_cast<int>(cells->size()) ? &(*cells)[static_cast<size_t>(c)] : nullptr;
            const int span = cell ? span_of(*cell, c) : 1;
            for (int k = c + 1; k < c + span; ++k) inner[static_cast<size_t>(k)] = true;
            const double w = span_w(c, span);
            const bool right = cell && cell->right_aligned;
            const QFont& font = header ? fonts.header : cell ? fonts.of(*cell) : fonts.body;
            const Metrics m = metrics(font);
            p.setFont(font);
            double ly = y - offset + PAD_Y * scale;
            for (const QString& line : r.cells[c]) {
                if (ly + step > y + 0.5 && ly < y + h - 0.5) {  // lines cut by a page break go on the next
                    double lx = x + PAD_X * scale;
                    if (header)
                        lx = x + (w - m.adv(line)) / 2;
                    else if (right)
                        lx = x + w - PAD_X * scale - m.adv(line);
                    p.drawText(QPointF(lx * dpp, (ly + m.ascent()) * dpp), line);
                }
                ly += step;
            }
            x += w;
            c += span - 1;
        }
        p.restore();
        QPen pen(Qt::black);
        pen.setWidthF(0.5 * dpp);
        p.setPen(pen);
        x = MARGIN_LEFT;
        p.drawLine(QPointF(x * dpp, y * dpp), QPointF((x + line_w()) * dpp, y * dpp));
        p.drawLine(QPointF(x * dpp, (y + h) * dpp), QPointF((x + line_w()) * dpp, (y + h) * dpp));
        for (int c = 0; c <= columns(); ++c) {
            if (!inner[static_cast<size_t>(c)]) p.drawLine(QPointF(x * dpp, y * dpp), QPointF(x * dpp, (y + h) * dpp));
            if (c < columns()) x += widths[c];
        }
    }

    void draw_closing(QPainter& p, double y) const {
        y += 8;
        y = draw_blocks(p, footer_blocks(), MARGIN_LEFT, y, line_w());
        y = frame.date_line ? draw_block(p, date_block(), MARGIN_LEFT, y + 10, line_w()) + 4 : y + 10;
        const double w = line_w() / 3;
        // The names stand on one line, under the tallest title.
        double tops = 0;
        for (const auto& s : signers()) tops = std::max(tops, blocks_h(signer_top(s, w)));
        double x = MARGIN_LEFT;
        for (const auto& s : signers()) {
            draw_blocks(p, signer_top(s, w), x, y, w);
            draw_block(p, signer_name(s, w), x, y + tops + sign_space(), w);
            x += w;
        }
    }

    void begin_write(const QString& path) {
        target = path;
        temp = std::make_unique<QTemporaryDir>();
        if (!temp->isValid())
            throw export_files::ExportWriteError(export_files::write_error_message(path, temp->errorString()));
        temp_path = temp->filePath(QStringLiteral("bao_cao.pdf"));
        writer = std::make_unique<QPdfWriter>(temp_path);
        writer->setResolution(RESOLUTION);
        writer->setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), across ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer->setTitle(title);
        writer->setCreator(QStringLiteral("PALVERO"));
        if (!painter.begin(writer.get()))
            throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
        drawn = 0;
        page_at = 0;
        page_open = false;
    }

    void open_page() {
        const Page& page = pages[page_at];
        if (page_at > 0) writer->newPage();
        double top = MARGIN_TOP;
        if (page_at == 0) {
            const double left_h = draw_blocks(painter, heading_left(), MARGIN_LEFT, top, line_w() * 0.55);
            const double right_x = MARGIN_LEFT + line_w() * 0.57;
            const double right_h = draw_blocks(painter, heading_right(), right_x, top, line_w() * 0.43);
            top = std::max(left_h, right_h) + 12;
            top = draw_blocks(painter, titles(), MARGIN_LEFT, top, line_w()) + 10;
        }
        if (page.header && frame.column_header && columns() > 0) {
            const RowLines h = header_lines();
            draw_row(painter, h, nullptr, true, top, 0, -1);
            top += h.height;
        }
        page_y = top;
        page_open = true;
    }

    void close_page() {
        if (pages[page_at].closing) draw_closing(painter, page_y);
        const TextBlock number{
            {QStringLiteral("Trang %1/%2").arg(page_at + 1).arg(pages.size())}, fonts.page_number, Qt::AlignHCenter};
        draw_block(painter, number, MARGIN_LEFT, page_h() - PAGE_NUMBER_FROM_BOTTOM, line_w());
        page_open = false;
        ++page_at;
    }

    // The pages that hold no row before the next row (or the end).
    void draw_empty_pages() {
        while (page_at < pages.size() && pages[page_at].first_row == pages[page_at].end_row &&
               (pages[page_at].first_row == drawn || drawn >= placed)) {
            open_page();
            close_page();
        }
    }

    void draw_next_row(const Row& cells) {
        const qint64 i = drawn;
        draw_empty_pages();
        const RowLines r = row_lines(cells);
        // A row taller than a page is drawn on each of its pages in turn.
        while (page_at < pages.size() && pages[page_at].first_row <= i && i < pages[page_at].end_row) {
            const Page& page = pages[page_at];
            if (!page_open) open_page();
            const double offset = i == page.first_row ? page.first_offset : 0;
            const double shown = i + 1 == page.end_row ? page.last_shown : -1;
            draw_row(painter, r, &cells, false, page_y, offset, shown);
            page_y += shown >= 0 ? shown : r.height - offset;
            if (i + 1 < page.end_row) break;
            close_page();
            if (page_at >= pages.size() || pages[page_at].first_row != i) break;
        }
        ++drawn;
    }

    bool end_write(const std::function<bool()>& go_on) {
        draw_empty_pages();
        if (page_open) close_page();
        if (!painter.end()) throw export_files::ExportWriteError(export_files::write_error_message(target, QString()));
        writer.reset();
        const bool kept = !go_on || go_on();
        if (kept) export_files::move_into_place(temp_path, target);
        temp.reset();
        return kept;
    }

    // Stops a file being drawn: nothing is written.
    void abandon() {
        if (painter.isActive()) painter.end();
        writer.reset();
        temp.reset();
    }
};

TablePrint::TablePrint(const QStringList& headers, const QString& footer, const QString& title, const QString& subtitle,
                       const db::CompanyInfo& company, const QString& mau_so, const QDate& today,
                       const PrintFrame& frame)
    : d(std::make_unique<Impl>()) {
    d->frame = frame;
    d->headers = headers;
    d->footer = footer;
    d->title = title;
    d->subtitle = subtitle;
    d->company = company;
    d->mau_so = mau_so;
    d->today = today;
    d->sink.open(QIODevice::WriteOnly);
    d->measure = std::make_unique<QPdfWriter>(&d->sink);
    d->measure->setResolution(RESOLUTION);
    d->fonts = make_fonts(1);
}

TablePrint::TablePrint(const export_files::ExportTable& table, const QString& title, const QString& subtitle,
                       const db::CompanyInfo& company, const QString& mau_so, const QDate& today,
                       const PrintFrame& frame)
    : TablePrint(table.headers, table.footer, title, subtitle, company, mau_so, today, frame) {
    d->table = &table;
}

TablePrint::~TablePrint() { d->abandon(); }

void TablePrint::measure(const std::vector<export_files::ExportCell>& row) { d->measure_row(row); }

void TablePrint::place(const std::vector<export_files::ExportCell>& row) {
    if (d->pages.empty()) d->end_measure();
    d->place_row(row);
}

void TablePrint::end_placing() {
    if (d->pages.empty()) d->end_measure();
    d->end_place();
}

void TablePrint::begin_write(const QString& path) { d->begin_write(path); }

void TablePrint::draw(const std::vector<export_files::ExportCell>& row) { d->draw_next_row(row); }

int TablePrint::pages_drawn() const { return static_cast<int>(d->page_at); }

bool TablePrint::end_write(const std::function<bool()>& go_on) { return d->end_write(go_on); }

void TablePrint::abandon() { d->abandon(); }

bool TablePrint::lay_out(const ExportProgress& progress) {
    const auto& rows = d->table->rows;
    const qint64 total = 2 * static_cast<qint64>(rows.size()) + 1;
    qint64 done = 0;
    auto go_on = [&] { return !progress || (++done & 1023) != 0 || progress(done, total); };
    for (const auto& row : rows) {
        measure(row);
        if (!go_on()) return false;
    }
    d->end_measure();
    for (const auto& row : rows) {
        d->place_row(row);
        if (!go_on()) return false;
    }
    d->end_place();
    return !progress || progress(total, total);
}

int TablePrint::page_count() const { return static_cast<int>(d->pages.size()); }

bool TablePrint::landscape() const { return d->across; }

bool TablePrint::write(const QString& path, const ExportProgress& progress) {
    if (!d->laid_out && !lay_out({})) return false;
    begin_write(path);
    int told = 0;
    for (const auto& row : d->table->rows) {
        draw(row);
        if (progress && pages_drawn() > told) {
            told = pages_drawn();
            if (!progress(told, page_count())) {
                d->abandon();
                return false;
            }
        }
    }
    end_write();
    return true;
}

}  // namespace ui
