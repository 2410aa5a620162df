#include "ui/widgets/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ui {
namespace {

const QString OK_TEXT = QStringLiteral("Đồng ý");

void box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox m(icon, title, text, QMessageBox::Ok, parent);
    m.button(QMessageBox::Ok)->setText(OK_TEXT);
    m.exec();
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
    bool question(QWidget* parent, const QString& title, const QString& text, bool default_yes) override {
        QMessageBox m(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        m.button(QMessageBox::Yes)->setText(QStringLiteral("Có"));
        m.button(QMessageBox::No)->setText(QStringLiteral("Không"));
        m.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
        return m.exec() == QMessageBox::Yes;
    }
    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                const QString& initial) override {
        QInputDialog d(parent);
        d.setWindowTitle(title);
        d.setLabelText(label);
        d.setTextValue(initial);
        d.setOkButtonText(OK_TEXT);
        d.setCancelButtonText(QStringLiteral("Hủy"));
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.textValue();
    }
    QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }
    QString save_file(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, path, filter);
    }
    QString directory(QWidget* parent, const QString& caption, const QString& dir) override {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
};

QtPrompts qt_prompts;

QMessageBox::ButtonRole qt_role(ChoiceRole role) {
    switch (role) {
        case ChoiceRole::yes:
            return QMessageBox::YesRole;
        case ChoiceRole::no:
            return QMessageBox::NoRole;
        case ChoiceRole::action:
            break;
    }
    return QMessageBox::ActionRole;
}
Prompts* current = &qt_prompts;

}  // namespace

int Prompts::choose(QWidget* parent, const QString& title, const QString& text,
                    const std::vector<ChoiceButton>& buttons, int default_index) {
    QMessageBox m(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    std::vector<QPushButton*> added;
    for (const ChoiceButton& b : buttons) added.push_back(m.addButton(b.text, qt_role(b.role)));
    if (default_index >= 0 && default_index < static_cast<int>(added.size())) m.setDefaultButton(added[default_index]);
    m.exec();
    for (size_t i = 0; i < added.size(); ++i)
        if (m.clickedButton() == added[i]) return static_cast<int>(i);
    return -1;
}

Prompts& prompts() { return *current; }
void set_prompts(Prompts* p) { current = p ? p : &qt_prompts; }

// ---------------------------------------------------------------- scripted

ScriptedPrompts::ScriptedPrompts() { set_prompts(this); }
ScriptedPrompts::~ScriptedPrompts() {
    if (current == this) set_prompts(nullptr);
}

std::optional<QVariant> ScriptedPrompts::next() {
    if (answers_.empty()) return std::nullopt;
    QVariant v = answers_.front();
    answers_.pop_front();
    return v;
}

std::optional<ScriptedPrompts::Asked> ScriptedPrompts::last(const QString& kind) const {
    for (auto it = asked.rbegin(); it != asked.rend(); ++it)
        if (kind.isEmpty() || it->kind == kind) return *it;
    return std::nullopt;
}

int ScriptedPrompts::count(const QString& kind) const {
    int n = 0;
    for (const auto& a : asked) n += (a.kind == kind);
    return n;
}

void ScriptedPrompts::information(QWidget*, const QString& title, const QString& text) {
    asked.push_back({QStringLiteral("information"), title, text});
}
void ScriptedPrompts::warning(QWidget*, const QString& title, const QString& text) {
    asked.push_back({QStringLiteral("warning"), title, text});
}
void ScriptedPrompts::critical(QWidget*, const QString& title, const QString& text) {
    asked.push_back({QStringLiteral("critical"), title, text});
}
bool ScriptedPrompts::question(QWidget*, const QString& title, const QString& text, bool) {
    asked.push_back({QStringLiteral("question"), title, text});
    auto a = next();
    return a ? a->toBool() : default_answer;
}
int ScriptedPrompts::choose(QWidget*, const QString& title, const QString& text,
                            const std::vector<ChoiceButton>& buttons, int default_index) {
    asked.push_back({QStringLiteral("choose"), title, text});
    auto a = next();
    if (!a) return default_index;
    if (a->typeId() == QMetaType::QString) {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].text == a->toString()) return static_cast<int>(i);
        return -1;
    }
    return a->toInt();
}
std::optional<QString> ScriptedPrompts::text(QWidget*, const QString& title, const QString& label, const QString&) {
    asked.push_back({QStringLiteral("text"), title, label});
    auto a = next();
    if (!a || a->isNull()) return std::nullopt;
    return a->toString();
}
QString ScriptedPrompts::open_file(QWidget*, const QString& caption, const QString& dir, const QString&) {
    asked.push_back({QStringLiteral("open_file"), caption, dir});
    auto a = next();
    return a ? a->toString() : QString();
}
QStringList ScriptedPrompts::open_files(QWidget*, const QString& caption, const QString& dir, const QString&) {
    asked.push_back({QStringLiteral("open_files"), caption, dir});
    auto a = next();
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
