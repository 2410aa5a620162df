/*
 * Sends each request through one shared pointer: file_opener() returns the opener it holds, or a
 * desktop opener built on first use while it is null. A RecordingFileOpener sets the pointer when
 * constructed and clears it when destroyed.
 */
#include "ui/widgets/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace ui {
namespace {

class DesktopFileOpener : public FileOpener {
public:
    bool open(const QString& path) override {
        // A web page goes to the browser; anything else names a file.
        if (path.startsWith(QLatin1String("https://"))) return QDesktopServices::openUrl(QUrl(path));
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

// Returned by reference, so that set_file_opener() assigns the same pointer file_opener() reads.
FileOpener*& installed() {
    static FileOpener* opener = nullptr;
    return opener;
}

}  // namespace

FileOpener& file_opener() {
    static DesktopFileOpener desktop;
    return installed() ? *installed() : desktop;
}

void set_file_opener(FileOpener* opener) { installed() = opener; }

RecordingFileOpener::RecordingFileOpener() { set_file_opener(this); }
RecordingFileOpener::~RecordingFileOpener() { set_file_opener(nullptr); }

bool RecordingFileOpener::open(const QString& path) {
    opened << path;
    return succeed;
}

}  // namespace ui
