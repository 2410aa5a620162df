#pragma once
// Bounds that every reader of XML from outside (e-invoices, the parts of a
// workbook) applies to the bytes before the XML reader sees them, in one
// pass linear in the bytes.
//
// What the scan reads must be what the reader reads: a document is taken
// only as UTF-8 (a byte-order mark of UTF-8 allowed), so a document in
// UTF-16 or UTF-32, or declaring another encoding, or holding a byte
// sequence that is no UTF-8 (a NUL byte included), is refused; so is a
// document type declaration (DOCTYPE), whose entities and attribute
// defaults the reader would expand. Then the reader checks each attribute of
// an element against the ones before it, so its time grows with the square
// of the attributes of one element: a document holding an element with more
// than MAX_ATTRIBUTES attributes, or a name or an attribute value longer than
// its bound, is refused before it is parsed. The reader keeps every open
// element and the namespace declarations in force, looking a prefix up
// through all of them for each element: a document nesting elements deeper
// than MAX_DEPTH, or holding more than MAX_OPEN_NAMESPACES declarations in
// force at once (or MAX_NAMESPACES in all), is refused too. An XML
// declaration giving a pseudo-attribute twice (encoding="UTF-8"
// encoding="ISO-8859-1": the scan would take one, the reader the other) is
// refused as a doubtful encoding.
//
// A reader of a workbook part keeps no text longer than a cell: PieceCutter
// drops, as the bytes come, what any one piece of text (the characters
// between two tags) holds past a bound, so that neither the reader nor
// the memory ever holds more of it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace xml_bounds {

inline constexpr int MAX_ATTRIBUTES = 256;     // on one element
inline constexpr qsizetype MAX_NAME = 1024;    // bytes of an element's or an attribute's name
inline constexpr qsizetype MAX_VALUE = 65536;  // bytes of one attribute value
inline constexpr int MAX_DEPTH = 256;          // elements open at once
// Namespace declarations (xmlns, xmlns:x) in force at once, and in the whole
// document: a workbook's or an invoice's parts declare a dozen.
inline constexpr int MAX_OPEN_NAMESPACES = 64;
inline constexpr int MAX_NAMESPACES = 65536;

struct Excess {
    enum class Kind {
        dtd,       // a document type declaration
        encoding,  // not UTF-8, or a declaration the reader may read otherwise
        depth,     // elements nested deeper than MAX_DEPTH
        bound,     // an element, a name, a value or the namespaces beyond their bound
    };
    Kind kind = Kind::bound;
    // In Vietnamese, with the line: "một phần tử XML có hơn 256 thuộc tính
    // (dòng 3)", "tài liệu XML không viết bằng mã UTF-8 (dòng 1)".
    QString description;
};

// The first fault of `data` among those above; no value when it has none.
// A document that is not well-formed otherwise is left to the XML reader to
// describe.
std::optional<Excess> excess(const QByteArray& data);

// Copies XML bytes handed in pieces to `out`, leaving out every character of
// a piece of text past its first `max_chars` (counted as the reader counts
// them: an entity or a character reference is one character, one outside
// the BMP two), whether the piece is plain, in CDATA sections or between
// comments; the markup is copied whole, so that the bytes kept are as
// well-formed as those given. A cell's text of 250 million characters
// becomes one of `max_chars`, which a reader bounding its cells refuses,
// and a formula it skips costs nothing. A CR counts as a character unless an
// LF follows it (the reader makes CR LF one line feed, a lone CR another),
// wherever the bytes were split. Bytes that are no XML or no UTF-8 are copied
// on as they come, for excess() to refuse. The elements (and the comments,
// CDATA sections, instructions and declarations) begun so far are counted,
// for a reader to stop the bytes coming past its bound.
class PieceCutter {
public:
    explicit PieceCutter(qsizetype max_chars) : max_chars_(max_chars) {}
    void feed(const char* data, qsizetype size, QByteArray& out);
    // Copies what is still held (the start of a markup or a reference the
    // bytes ended in).
    void finish(QByteArray& out);
    // The nodes of markup begun so far: each start tag ("<a>", "<a/>"),
    // comment, CDATA section, instruction or declaration; an end tag is none.
    qint64 nodes() const { return nodes_; }

private:
    // opening: after "<"; bang: after "<!", until the markup is told.
    enum class State { text, reference, opening, bang, tag, comment, cdata, processing, declaration };
    void step(char c, QByteArray& out);
    void content(char c, QByteArray& out);  // a byte of a piece's text
    void reference_done(QByteArray& out);
    // A character of `units` UTF-16 units, kept while the piece is within its bound.
    void take(QByteArrayView character, int units, QByteArray& out);
    void opened(State markup, QByteArray& out);

    qsizetype max_chars_;
    State state_ = State::text;
    qsizetype chars_ = 0;      // of the current piece, kept
    bool dropping_ = false;    // the current piece is past its bound
    bool keeping_ = true;      // the current character is kept (for its continuation bytes)
    bool markup_kept_ = true;  // the current comment, section or instruction is copied
    char quote_ = 0;           // within a tag or declaration: the quote open
    int brackets_ = 0;         // within a declaration
    int tail_ = 0;             // of the end of a comment, section or instruction seen so far
    bool after_cr_ = false;    // the last byte gone through was a CR
    qint64 nodes_ = 0;
    QByteArray pending_;  // the start of a markup or a reference not yet told
};

}  // namespace xml_bounds
