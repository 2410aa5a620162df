/*
 * Shows the program's boxes and file dialogs through Qt, or answers them from a script. Callers
 * reach whichever Prompts object `current` points to; at the start that is the static QtPrompts,
 * and constructing a ScriptedPrompts puts itself there. The Qt side builds each dialog on the
 * stack, sets its Vietnamese button texts, runs it modally and turns the result into a plain
 * value. The scripted side opens nothing: it appends each prompt to `asked`, then takes the next
 * queued answer where one is needed.
 */
#include "ui/widgets/prompts.h"

#include "core/numtext.h"
#include "ui/widgets/text_window.h"

#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace ui {
namespace {

const QString OK_TEXT = QStringLiteral("Đồng ý");

// Every text of a dialog as plain text: what looks like markup (a server's
// answer, a file's content, a name in the books) shows as written, never as
// formatting or a link that opens. Called once the dialog holds its texts.
void plain_texts(QWidget& dialog) {
    if (auto* m = qobject_cast<QMessageBox*>(&dialog)) m->setTextFormat(Qt::PlainText);
    // Reaches the texts that are labels of their own, such as the informative text of a message
    // box. A label made after this call would be missed, which is why choose() sets its
    // informative text first.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

void box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox m(icon, title, text, QMessageBox::Ok, parent);
    m.button(QMessageBox::Ok)->setText(OK_TEXT);
    plain_texts(m);
    m.exec();
}

// The file list of the file dialogs with its size, type and date columns
// written the program's way: Qt writes them in the machine's language
// ("17 Dec 2026", "Excel 2007 spreadsheet", "1 bytes").
class FileListTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // The model under the proxy is the dialog's own QFileSystemModel. File names, other roles
        // such as icons, and any other source model pass through unchanged.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || index.column() == 0 || !files) return QIdentityProxyModel::data(index, role);
        // `index` belongs to the proxy; the file system model may only be asked with an index of
        // its own.
        const QModelIndex source = mapToSource(index);
        const bool folder = files->isDir(source);
        switch (index.column()) {
            // The division is done in integers before the cast: 1 byte gives 1024 / 1024 = 1, 1024
            // bytes give 2047 / 1024 = 1, 1025 bytes give 2048 / 1024 = 2, and an empty file shows
            // 0.
            case 1:  // whole kilobytes, rounded up, as the desktop's file lists show them
                return folder ? QString()
                              : numtext::money(static_cast<double>((files->size(source) + 1023) / 1024)) +
                                    QStringLiteral(" KB");
            case 2: {
                if (folder) return QStringLiteral("Thư mục");
                // Only what follows the last dot counts: "a.tar.gz" shows as "Tệp GZ", and a name
                // without a dot as plain "Tệp".
                const QString suffix = files->fileInfo(source).suffix().toUpper();
                return suffix.isEmpty() ? QStringLiteral("Tệp") : QStringLiteral("Tệp ") + suffix;
            }
            case 3:
                return files->lastModified(source).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
            default:
                return QIdentityProxyModel::data(index, role);
        }
    }
};

// Qt's own file dialog, never the desktop's (whose texts follow the machine's
// language), with its labels in Vietnamese; `mode` AnyFile saves. Answers the
// files chosen, none when cancelled.
QStringList file_dialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                        QFileDialog::FileMode mode) {
    QFileDialog d(parent, caption, path, filter);
    // Has to come before the other settings: the proxy model works only on Qt's own dialog, and a
    // native one would ignore it.
    d.setOption(QFileDialog::DontUseNativeDialog);
    // Owned by the dialog, so it goes away with it when this function returns.
    d.setProxyModel(new FileListTexts(&d));
    const bool save = mode == QFileDialog::AnyFile;
    const bool folder = mode == QFileDialog::Directory;
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(mode);
    if (folder) d.setOption(QFileDialog::ShowDirsOnly);
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Tìm trong:"));
    d.setLabelText(QFileDialog::FileName, folder ? QStringLiteral("Thư mục:") : QStringLiteral("Tên tệp:"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("Loại tệp:"));
    d.setLabelText(QFileDialog::Accept,
                   save ? QStringLiteral("Lưu") : (folder ? QStringLiteral("Chọn") : QStringLiteral("Mở")));
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Hủy"));
    if (d.exec() != QDialog::Accepted) return {};
    return d.selectedFiles();
}

class QtPrompts : public Prompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override {
        box(parent, QMessageBox::Information, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        box(parent, QMessageBox::Warning, title, text);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override {
        box(parent, QMessageBox::Critical, title, text);
    }
    // Only a click on Yes, or Enter while it is the default, gives true; Esc and closing the box
    // count as No, whatever `default_yes` says.
    bool question(QWidget* parent, const QString& title, const QString& text, bool default_yes) override {
        QMessageBox m(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        m.button(QMessageBox::Yes)->setText(QStringLiteral("Có"));
        m.button(QMessageBox::No)->setText(QStringLiteral("Không"));
        m.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
        plain_texts(m);
        return m.exec() == QMessageBox::Yes;
    }
    // An empty line confirmed with OK comes back as an empty string, which callers can tell from
    // the missing value of a cancel.
    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                const QString& initial) override {
        QInputDialog d(parent);
        d.setWindowTitle(title);
        d.setLabelText(label);
        d.setTextValue(initial);
        d.setOkButtonText(OK_TEXT);
        d.setCancelButtonText(QStringLiteral("Hủy"));
        plain_texts(d);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.textValue();
    }
    QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override {
        // value(0) turns the empty list of a cancelled dialog into an empty string, where indexing
        // the list would be out of range.
        return file_dialog(parent, caption, dir, filter, QFileDialog::ExistingFile).value(0);
    }
    QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override {
        return file_dialog(parent, caption, dir, filter, QFileDialog::ExistingFiles);
    }
    QString save_file(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override {
        return file_dialog(parent, caption, path, filter, QFileDialog::AnyFile).value(0);
    }
    QString directory(QWidget* parent, const QString& caption, const QString& dir) override {
        return file_dialog(parent, caption, dir, QString(), QFileDialog::Directory).value(0);
    }
};

QtPrompts qt_prompts;

// Never null: set_prompts() replaces nullptr by the Qt prompts, so prompts() can dereference it
// without a check. The object pointed to is not owned and must outlive its time here.
Prompts* current = &qt_prompts;

}  // namespace

void Prompts::long_information(QWidget* parent, const QString& title, const QString& text) {
    // The window is deleted as soon as it closes, instead of staying with `parent` until that is
    // destroyed.
    std::unique_ptr<QDialog> window(make_text_window(parent, title, text));
    window->exec();
}

int Prompts::choose(QWidget* parent, const ChoiceBox& box) {
    QMessageBox m(box.information_icon ? QMessageBox::Information : QMessageBox::Question, box.title, box.text,
                  QMessageBox::NoButton, parent);
    if (!box.informative.isEmpty()) m.setInformativeText(box.informative);
    // One role for every button, so that the box keeps them in the order
    // given, the order the question's text names them in, whatever the
    // desktop's own order of roles; the "no" button answers Esc.
    std::vector<QPushButton*> added;
    for (const ChoiceButton& b : box.buttons) {
        added.push_back(m.addButton(b.text, QMessageBox::ActionRole));
        if (b.role == ChoiceRole::no) m.setEscapeButton(added.back());
    }
    // An index outside the list, such as the -1 a ChoiceBox starts with, sets no default button
    // here and leaves the matter to Qt.
    if (box.default_index >= 0 && box.default_index < static_cast<int>(added.size()))
        m.setDefaultButton(added[box.default_index]);
    plain_texts(m);
    m.exec();
    // The return value of exec() does not identify buttons added by hand, so the clicked one is
    // looked up by pointer: the second of three buttons gives 1.
    for (size_t i = 0; i < added.size(); ++i)
        if (m.clickedButton() == added[i]) return static_cast<int>(i);
    return -1;
}

Prompts& prompts() { return *current; }
void set_prompts(Prompts* p) { current = p ? p : &qt_prompts; }

// ---------------------------------------------------------------- scripted

ScriptedPrompts::ScriptedPrompts() { set_prompts(this); }
ScriptedPrompts::~ScriptedPrompts() {
    // Resets only while this object is still in force. If A is installed and then B, destroying A
    // leaves B answering; destroying B brings back the Qt dialogs, not A.
    if (current == this) set_prompts(nullptr);
}

// Answers are used up in the order given, whatever kind of prompt takes them, so a script must
// follow the order of the prompts that need one. No value means that the queue is empty, which
// differs from a queued null QVariant.
std::optional<QVariant> ScriptedPrompts::next() {
    if (answers_.empty()) return std::nullopt;
    QVariant v = answers_.front();
    answers_.pop_front();
    return v;
}

std::optional<ScriptedPrompts::Asked> ScriptedPrompts::last(const QString& kind) const {
    // Searched from the newest entry back; an empty `kind` matches the first one met.
    for (auto it = asked.rbegin(); it != asked.rend(); ++it)
        if (kind.isEmpty() || it->kind == kind) return *it;
    return std::nullopt;
}

int ScriptedPrompts::count(const QString& kind) const {
    int n = 0;
    // Compares exactly, so unlike in last() an empty `kind` does not stand for all prompts.
    for (const auto& a : asked) n += (a.kind == kind);
    return n;
}

void ScriptedPrompts::information(QWidget*, const QString& title, const QString& text) {
    asked.push_back({QStringLiteral("information"), title, text});
}
void ScriptedPrompts::long_information(QWidget*, const QString& title, const QString& text) {
    asked.push_back({QStringLiteral("long_information"), title, text});
}
void ScriptedPrompts::warning(QWidget*, const QString& title, const QString& text) {
    asked.push_back({QStringLiteral("warning"), title, text});
}
void ScriptedPrompts::critical(QWidget*, const QString& title, const QString& text) {
    asked.push_back({QStringLiteral("critical"), title, text});
}
// The caller's default button is ignored: without a queued answer the result is `default_answer`,
// even where the real box would preselect Yes.
bool ScriptedPrompts::question(QWidget*, const QString& title, const QString& text, bool) {
    asked.push_back({QStringLiteral("question"), title, text});
    auto a = next();
    return a ? a->toBool() : default_answer;
}
int ScriptedPrompts::choose(QWidget*, const ChoiceBox& box) {
    asked.push_back({QStringLiteral("choose"), box.title, box.text, box.informative});
    auto a = next();
    if (!a) return box.default_index;
    // A string is matched against the button texts and never read as a number: with buttons "Có"
    // and "Không", the answer "Không" gives 1, while the string "1" matches neither and gives -1.
    // An index has to be queued as an integer.
    if (a->typeId() == QMetaType::QString) {
        for (size_t i = 0; i < box.buttons.size(); ++i)
            if (box.buttons[i].text == a->toString()) return static_cast<int>(i);
        return -1;
    }
    return a->toInt();
}
std::optional<QString> ScriptedPrompts::text(QWidget*, const QString& title, const QString& label, const QString&) {
    asked.push_back({QStringLiteral("text"), title, label});
    auto a = next();
    // A queued null QVariant plays the Cancel button, so a script can cancel one text question and
    // still answer later ones. The suggested initial text is not used.
    if (!a || a->isNull()) return std::nullopt;
    return a->toString();
}
QString ScriptedPrompts::open_file(QWidget*, const QString& caption, const QString& dir, const QString&) {
    // For the file dialogs the recorded `text` is the starting folder or path; the filter is not
    // recorded.
    asked.push_back({QStringLiteral("open_file"), caption, dir});
    auto a = next();
    return a ? a->toString() : QString();
}
QStringList ScriptedPrompts::open_files(QWidget*, const QString& caption, const QString& dir, const QString&) {
    asked.push_back({QStringLiteral("open_files"), caption, dir});
    auto a = next();
    // A single queued string also works here, as QVariant converts it to a list of one.
    return a ? a->toStringList() : QStringList();
}
QString ScriptedPrompts::save_file(QWidget*, const QString& caption, const QString& path, const QString&) {
    asked.push_back({QStringLiteral("save_file"), caption, path});
    auto a = next();
    return a ? a->toString() : QString();
}
QString ScriptedPrompts::directory(QWidget*, const QString& caption, const QString& dir) {
    asked.push_back({QStringLiteral("directory"), caption, dir});
    auto a = next();
    return a ? a->toString() : QString();
}

}  // namespace ui
