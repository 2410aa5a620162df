#pragma once
// Opening a file with the application the desktop associates with its type,
// or an https address in the browser.
// Screens go through file_opener(); the default hands the file to the desktop
// and returns at once, without waiting for the application. Tests install a
// RecordingFileOpener, which only records what was to be opened.

#include <QString>
#include <QStringList>

namespace ui {

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // False when the desktop refused to open the file.
    virtual bool open(const QString& path) = 0;
};

// The opener in force; the desktop's unless a test installed another.
FileOpener& file_opener();
// Installs `opener` (not owned) or, with nullptr, the desktop's again.
void set_file_opener(FileOpener* opener);

// Records the paths and opens nothing; installs itself for its lifetime.
class RecordingFileOpener : public FileOpener {
public:
    RecordingFileOpener();
    ~RecordingFileOpener() override;
    bool open(const QString& path) override;

    QStringList opened;
    bool succeed = true;
};

}  // namespace ui
