// The PDF reader process of the e-invoice import: writes the text of each
// page of one PDF file to its standard output. The import runs it as a
// process of its own under a deadline (einvoice_import::parse_invoice_pdf),
// so that a damaged or hostile file on which the PDF library loops, grows
// without end or crashes costs the program a refusal and nothing more.
//
//   palvero_pdf_text FILE
//
// Exit codes and output (einvoice_import::PdfTextExit):
//   read           the pages' texts, one QDataStream QString each, in order;
//   load_failed    the name of the library's load status, in Latin-1;
//   too_many_pages more than MAX_PDF_PAGES pages (nothing written);
//   too_much_text  the pages' texts past MAX_PDF_TEXT_CHARS (nothing more written).
#include "einvoice/einvoice_import.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QMetaEnum>
#include <QPdfDocument>
#include <QPdfSelection>

#include <sys/resource.h>

#include <cstdio>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PALVERO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PALVERO_SANITIZED 1
#endif

namespace {

using einvoice_import::PdfTextExit;

int finish(PdfTextExit code) { return static_cast<int>(code); }

// The memory the process may take: far above what an invoice needs, far
// below what would hurt the machine. The sanitizers' shadow memory needs
// the address space unbounded.
void bound_memory() {
#ifndef PALVERO_SANITIZED
    constexpr rlim_t LIMIT = 2ULL * 1024 * 1024 * 1024;
    const rlimit limit{LIMIT, LIMIT};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    bound_memory();
    QCoreApplication app(argc, argv);
    if (argc != 2) return finish(PdfTextExit::load_failed);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) return finish(PdfTextExit::load_failed);

    QPdfDocument doc(nullptr);
    const QPdfDocument::Error status = doc.load(QString::fromLocal8Bit(argv[1]));
    if (status != QPdfDocument::Error::None) {
        const char* key = QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(static_cast<int>(status));
        out.write(key ? QByteArray(key) : QByteArray::number(static_cast<int>(status)));
        return finish(PdfTextExit::load_failed);
    }
    if (doc.pageCount() > einvoice_import::MAX_PDF_PAGES) return finish(PdfTextExit::too_many_pages);
    QDataStream stream(&out);
    qint64 chars = 0;
    for (int page = 0; page < doc.pageCount(); ++page) {
        const QString text = doc.getAllText(page).text();
        chars += text.size();
        if (chars > einvoice_import::MAX_PDF_TEXT_CHARS) return finish(PdfTextExit::too_much_text);
        stream << text;
    }
    out.flush();
    return finish(PdfTextExit::read);
}
