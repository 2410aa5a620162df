#pragma once
// Every message box, yes/no question, text question and file dialog of the
// program goes through prompts(). The default shows the Qt dialogs; tests
// install a ScriptedPrompts that answers from a script and records what was
// asked, so that any screen can be driven headless.
//
// Texts are shown as plain text: a message quoting a server's answer, a
// file or a name in the books shows any markup in it as written, never as
// formatting or as a link that opens.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace ui {

// A button of a question with buttons of its own. The buttons stand in the
// order given (the order the question's text names them in); the one "no"
// button also answers Esc and the closing of the box.
enum class ChoiceRole { action, yes, no };
struct ChoiceButton {
    QString text;
    ChoiceRole role = ChoiceRole::action;
};

// A question box in full: besides its buttons, a secondary text under the
// main one and, where the box informs rather than asks, the information icon.
struct ChoiceBox {
    QString title;
    QString text;
    QString informative;
    bool information_icon = false;
    std::vector<ChoiceButton> buttons;
    int default_index = -1;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes/No question; true for "Có". `default_yes` picks the default button.
    virtual bool question(QWidget* parent, const QString& title, const QString& text, bool default_yes = false) = 0;
    // A question with the buttons given, in their order, `default_index`
    // being the default one; answers the index of the button chosen (the
    // "no" button on Esc or close, -1 when there is none).
    int choose(QWidget* parent, const QString& title, const QString& text, const std::vector<ChoiceButton>& buttons,
               int default_index) {
        return choose(parent, ChoiceBox{title, text, QString(), false, buttons, default_index});
    }
    virtual int choose(QWidget* parent, const ChoiceBox& box);
    // An information too long for a message box (a list): a window that fits
    // the screen, the text scrolling inside it (ui/widgets/text_window.h).
    virtual void long_information(QWidget* parent, const QString& title, const QString& text);
    // A line of text; no value when cancelled.
    virtual std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                        const QString& initial = QString()) = 0;
    // File dialogs; the empty text when cancelled.
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& path, const QString& filter) = 0;
    virtual QString directory(QWidget* parent, const QString& caption, const QString& dir) = 0;
};

// The prompts in force; the Qt dialogs unless a test installed others.
Prompts& prompts();
// Installs `p` (not owned) or, with nullptr, the Qt dialogs again.
void set_prompts(Prompts* p);

// Answers from a script, records every prompt. An information, warning or
// critical box needs no answer. A question, text or file dialog takes the
// next scripted answer; with none left, a question answers `default_answer`
// (No unless changed), a text or file dialog counts as cancelled. A choice
// takes the button's text or index, and with none left its default button.
class ScriptedPrompts : public Prompts {
public:
    struct Asked {
        QString kind;  // "information", "warning", "critical", "question", "text", "open_file", ...
        QString title;
        QString text;
        QString informative = {};  // of a choice box
    };

    ScriptedPrompts();   // installs itself
    ~ScriptedPrompts();  // puts the Qt dialogs back

    void answer(const QVariant& value) { answers_.push_back(value); }
    bool default_answer = false;
    std::vector<Asked> asked;

    // The last prompt of a kind, or all of them.
    std::optional<Asked> last(const QString& kind = QString()) const;
    int count(const QString& kind) const;
    void clear() { asked.clear(); }

    void information(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    void critical(QWidget*, const QString& title, const QString& text) override;
    bool question(QWidget*, const QString& title, const QString& text, bool default_yes) override;
    using Prompts::choose;
    int choose(QWidget*, const ChoiceBox& box) override;
    // Recorded as "long_information".
    void long_information(QWidget*, const QString& title, const QString& text) override;
    std::optional<QString> text(QWidget*, const QString& title, const QString& label, const QString& initial) override;
    QString open_file(QWidget*, const QString& caption, const QString& dir, const QString& filter) override;
    QStringList open_files(QWidget*, const QString& caption, const QString& dir, const QString& filter) override;
    QString save_file(QWidget*, const QString& caption, const QString& path, const QString& filter) override;
    QString directory(QWidget*, const QString& caption, const QString& dir) override;

private:
    std::optional<QVariant> next();
    std::deque<QVariant> answers_;
};

}  // namespace ui
