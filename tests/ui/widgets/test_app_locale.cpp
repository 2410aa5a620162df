// The program's language and numbers whatever the machine's locale. These
// tests also run under LANG=vi_VN.UTF-8 and LANG=en_US.UTF-8 (CMakeLists.txt).
#include "core/numtext.h"
#include "modal_watcher.h"
#include "ui/widgets/app_locale.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <memory>

namespace {

// Words of Qt's own English texts. Vietnamese written without accents never
// uses them, so any of them on screen is a Qt text left untranslated.
const QStringList ENGLISH_WORDS = {
    "look",    "file",      "files",     "name",   "type",        "save",     "open",     "cancel",  "back",
    "forward", "parent",    "directory", "folder", "new",         "create",   "list",     "detail",  "view",
    "copy",    "paste",     "undo",      "redo",   "cut",         "delete",   "select",   "all",     "yes",
    "ok",      "help",      "size",      "kind",   "date",        "modified", "recent",   "places",  "computer",
    "show",    "hidden",    "rename",    "remove", "choose",      "scroll",   "here",     "top",     "bottom",
    "page",    "left",      "right",     "edge",   "step",        "up",       "down",     "close",   "apply",
    "reset",   "retry",     "ignore",    "abort",  "discard",     "restore",  "defaults", "details", "insert",
    "control", "character", "sidebar",   "drive",  "unknown",     "bytes",    "replace",  "exists",  "enter",
    "value",   "about",     "want",      "sure",   "spreadsheet", "document", "text",     "unicode",
};

// The texts of `texts` holding a word of ENGLISH_WORDS.
QStringList english_in(const QStringList& texts) {
    // With Unicode properties \w takes in accented letters. Without them "tệp" would break into
    // "t" and "p", and such pieces could be mistaken for English words.
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    for (const QString& text : texts) {
        // The mnemonic mark goes first, or "Fi&le" would be read as the two words "Fi" and "le".
        // It is removed from a copy, so the text reported keeps it.
        auto it = word.globalMatch(QString(text).remove(QLatin1Char('&')));
        while (it.hasNext())
            if (ENGLISH_WORDS.contains(it.next().captured().toLower())) {
                // The whole text is reported, once, however many English words it holds; a failure
                // then shows where the word stands.
                found << text;
                break;
            }
    }
    return found;
}

// Goes down into submenus by calling itself. Separators and actions without text add empty
// strings, which the callers either remove or pass to english_in, where they match nothing.
QStringList action_texts(const QWidget* w) {
    QStringList out;
    for (const QAction* a : w->actions()) {
        out << a->text() << a->toolTip();
        if (a->menu()) out << action_texts(a->menu());
    }
    return out;
}

// Every text a user can read in `top` and the widgets inside it: titles,
// labels, buttons and their tool tips, the actions of context menus, place
// holders, combo entries, and the headers and top rows of item views.
QStringList readable_texts(QWidget* top) {
    QStringList out{top->windowTitle()};
    // findChildren reaches nested widgets at every depth but leaves out `top` itself, so that one
    // is put in front.
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->toolTip().isEmpty()) out << w->toolTip();
        out << action_texts(w);
        if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) out << button->text();
        if (auto* line = qobject_cast<QLineEdit*>(w)) out << line->placeholderText();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        // A view may have no model yet, and the counts below would then follow a null pointer.
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* m = view->model();
            // Counted under the view's root index, because a file list is rooted at the folder it
            // shows; under an invalid index the model would answer for its top level instead.
            for (int c = 0; c < m->columnCount(view->rootIndex()); ++c) {
                out << m->headerData(c, Qt::Horizontal).toString();
                for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
                    out << m->index(r, c, view->rootIndex()).data().toString();
            }
        }
    }
    // A null QString equals an empty one, so this removes both kinds.
    out.removeAll(QString());
    return out;
}

// The texts of the context menu `w` opens on a right click.
QStringList context_menu_texts(QWidget* w) {
    QStringList texts;
    // Queued before the event is sent: a menu run with exec() blocks sendEvent in its own event
    // loop, and the timer fires inside that loop, reads the menu and closes it. The lambda holds a
    // reference to `texts`, so it has to run before this function returns.
    QTimer::singleShot(0, w, [&texts] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            texts = action_texts(menu);
            menu->close();
        }
    });
    // The event carries the same point twice, inside the widget and on the screen, since menus are
    // placed by the screen position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), w->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(w, &event);
    texts.removeAll(QString());
    return texts;
}

TEST(AppLocale, DateBoxesShowDigitsAndAVietnameseCalendarFromMonday) {
    // The 5th of January tells the order of day and month apart, and both need their leading zero.
    // The box has no parent, so the unique_ptr owns it.
    std::unique_ptr<QDateEdit> day(ui::date_box(QDate(2026, 1, 5), 115));
    std::unique_ptr<QDateEdit> month(ui::month_box(QDate(2026, 12, 17)));
    EXPECT_EQ(day->text(), "05/01/2026");
    EXPECT_EQ(day->maximumWidth(), 115);
    EXPECT_EQ(month->text(), "12/2026");
    for (QDateEdit* box : {day.get(), month.get()}) {
        ASSERT_TRUE(box->calendarPopup());
        QCalendarWidget* calendar = box->calendarWidget();
        ASSERT_TRUE(calendar);
        EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
        // The calendar keeps its day names in row 0 of an inner table, so they are read as cell
        // data and not as a header.
        const auto* grid = calendar->findChild<QTableView*>();
        ASSERT_TRUE(grid);
        QStringList weekdays;
        for (int c = 0; c < grid->model()->columnCount(); ++c) weekdays << grid->model()->index(0, c).data().toString();
        weekdays.removeAll(QString());  // above the week numbers
        EXPECT_EQ(weekdays.join(" "), "Th 2 Th 3 Th 4 Th 5 Th 6 Th 7 CN");
        const auto* month_button = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_TRUE(month_button);
        // Checks just the start of the text and ignores case, so the month's number or name and a
        // capital letter do not matter.
        EXPECT_TRUE(month_button->text().startsWith(QStringLiteral("tháng"), Qt::CaseInsensitive))
            << month_button->text().toStdString();
    }
    // A day picked in the pop-up is the box's date.
    emit month->calendarWidget()->clicked(QDate(2027, 3, 9));
    // The date takes the picked day, the 9th, although the text shows only month and year.
    EXPECT_EQ(month->date(), QDate(2027, 3, 9));
    EXPECT_EQ(month->text(), "03/2027");
}

TEST(AppLocale, NumbersShowCommaGroupsAndPointDecimals) {
    QDoubleSpinBox grouped;
    // The range comes before the value: a new QDoubleSpinBox stops at 99.99 and would cut
    // 1234567.5 down to that.
    grouped.setRange(0, 1e12);
    grouped.setDecimals(2);
    grouped.setGroupSeparatorShown(true);
    grouped.setValue(1234567.5);
    EXPECT_EQ(grouped.text(), "1,234,567.50");
    // Writes into the spin box's inner editor, as typing would; interpretText() then turns the
    // text into the value. With comma groups and a point for decimals, "2,500.25" has to be read
    // as 2500.25.
    grouped.findChild<QLineEdit*>()->setText(QStringLiteral("2,500.25"));
    grouped.interpretText();
    EXPECT_EQ(grouped.value(), 2500.25);

    QDoubleSpinBox plain;
    plain.setRange(0, 1e12);
    plain.setDecimals(2);
    plain.setValue(1234.5);
    // Groups appear only where a box asks for them, while the decimals are still filled up to two
    // places.
    EXPECT_EQ(plain.text(), "1234.50");

    // A default-constructed QLocale is the application's default locale, so this fails if that was
    // left to the machine's settings.
    EXPECT_EQ(QLocale().toString(1234567.5, 'f', 1), "1,234,567.5");
    EXPECT_EQ(numtext::money(1234567), "1,234,567");
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 2.5);  // the C library's numbers, as libraries write them
    // A C locale with decimal commas would print "2,5" here.
    EXPECT_STREQ(printed, "2.5");
}

TEST(AppLocale, StandardButtonsAndTextMenusAreVietnamese) {
    ASSERT_TRUE(ui::install_app_locale());  // again: harmless, and the translation is built in

    const std::pair<QDialogButtonBox::StandardButton, const char*> buttons[] = {
        {QDialogButtonBox::Ok, "Đồng ý"},     {QDialogButtonBox::Cancel, "Hủy"},
        {QDialogButtonBox::Save, "Lưu"},      {QDialogButtonBox::Open, "Mở"},
        {QDialogButtonBox::Close, "Đóng"},    {QDialogButtonBox::Yes, "&Có"},
        {QDialogButtonBox::No, "&Không"},     {QDialogButtonBox::Apply, "Áp dụng"},
        {QDialogButtonBox::Help, "Trợ giúp"}, {QDialogButtonBox::Discard, "Không lưu"},
    };
    QDialogButtonBox box;
    // The texts are compared with their mnemonic marks, so a lost or moved "&" fails too.
    for (const auto& [which, text] : buttons) EXPECT_EQ(box.addButton(which)->text(), QString::fromUtf8(text));

    QLineEdit line(QStringLiteral("abc"));
    std::unique_ptr<QMenu> line_menu(line.createStandardContextMenu());
    QStringList line_texts;
    // Separators are skipped, and each text is cut at the tab character, after which Qt writes the
    // shortcut.
    for (const QAction* a : line_menu->actions())
        if (!a->isSeparator()) line_texts << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(line_texts.join(" | "), "&Hoàn tác | &Làm lại | Cắ&t | &Sao chép | &Dán | Xóa | Chọn tất cả");

    QTextEdit text(QStringLiteral("abc"));
    std::unique_ptr<QMenu> text_menu(text.createStandardContextMenu());
    const QString text_menu_texts = action_texts(text_menu.get()).join(" | ");
    EXPECT_EQ(english_in(action_texts(text_menu.get())).join(" | "), "") << text_menu_texts.toStdString();
    // A positive check beside the English one: an empty menu would pass that without showing
    // anything.
    EXPECT_TRUE(text_menu_texts.contains(QStringLiteral("&Sao chép"))) << text_menu_texts.toStdString();

    // The spin box and the scroll bar build their menus on the right click.
    QDoubleSpinBox spin;
    QScrollBar bar(Qt::Vertical);
    for (QWidget* w : std::initializer_list<QWidget*>{&spin, &bar}) {
        w->show();
        // Waits until the widget is on screen, because context_menu_texts sends it a right click
        // and expects a pop-up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QStringList texts = context_menu_texts(w);
        // An empty list would pass the check for English words, so a menu that did not open has to
        // fail here.
        EXPECT_FALSE(texts.isEmpty()) << w->metaObject()->className();
        EXPECT_EQ(english_in(texts).join(" | "), "") << w->metaObject()->className();
    }
}

// The save dialog, its question before writing over a file, and a yes/no
// question, as the user meets them through ui::prompts().
TEST(AppLocale, SaveDialogAndQuestionsShowOnlyVietnamese) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("thu_muc"));
    // With the Excel type chosen first, the list holds the folder and bao_cao.xlsx, which are the
    // two rows waited for below; the other two names belong to types not shown.
    for (const char* name : {"bao_cao.xlsx", "so_quy.pdf", "ghi_chu.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    std::vector<QStringList> seen;  // the texts of each dialog, in order
    QStringList file_dialog_labels;
    // Set up before the prompts are called, since each call blocks until its dialog is closed. The
    // overwrite question opens while the save dialog is still being handled, so this function is
    // entered again for it.
    testing_support::ModalWatcher watcher([&](QWidget* w) {
        if (auto* file_dialog = qobject_cast<QFileDialog*>(w)) {
            auto* view = file_dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            // Leaves before the null view is used. The failure expression has type void, so a
            // lambda without a result can return it.
            if (!view) return ADD_FAILURE() << "no file list";
            // The folder is read in the background: wait for the folder and the
            // file of the first type.
            EXPECT_TRUE(QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) == 2; }));
            // Recorded before accept() below, which opens the overwrite question; this keeps
            // `seen` in the order the dialogs appear.
            seen.push_back(readable_texts(file_dialog) + context_menu_texts(view->viewport()));
            for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Accept,
                               QFileDialog::Reject})
                file_dialog_labels << file_dialog->labelText(label);
            // Saving over a file asks first; that question is answered "no".
            file_dialog->selectFile(dir.filePath(QStringLiteral("bao_cao.xlsx")));
            // The cast is to reach the public QDialog::accept(). The call is virtual, so the file
            // dialog's own accept still runs and asks its question.
            static_cast<QDialog*>(file_dialog)->accept();  // QFileDialog hides it
            // The "no" to overwriting must bring the user back to the save dialog, not close it.
            EXPECT_TRUE(file_dialog->isVisible());
        } else {
            seen.push_back(readable_texts(w));
        }
    });
    const QString chosen =
        ui::prompts().save_file(nullptr, QStringLiteral("Lưu báo cáo"), dir.filePath(QStringLiteral("bao_cao.xlsx")),
                                QStringLiteral("Excel (*.xlsx);;PDF (*.pdf)"));
    // No file was accepted, so an empty name comes back and bao_cao.xlsx is not offered for
    // writing.
    EXPECT_EQ(chosen, QString());
    EXPECT_FALSE(ui::prompts().question(nullptr, QStringLiteral("Xác nhận"), QStringLiteral("Xóa phiếu đã chọn?")));

    // The overwrite question bears the title of the save dialog, which is why that title comes
    // twice.
    EXPECT_EQ(watcher.titles.join(" | "), "Lưu báo cáo | Lưu báo cáo | Xác nhận");
    EXPECT_EQ(file_dialog_labels.join(" | "), "Tìm trong: | Tên tệp: | Loại tệp: | Lưu | Hủy");
    // Stops on a wrong count, as the lines below index all three entries.
    ASSERT_EQ(seen.size(), 3u);
    // Each dialog must also show one known Vietnamese text, so that a dialog read as empty cannot
    // pass. contains() compares whole entries: the overwrite question has "&Có" with its mark, the
    // last question "Không" without one.
    EXPECT_TRUE(seen[0].contains(QStringLiteral("Tên"))) << seen[0].join(" | ").toStdString();
    EXPECT_TRUE(seen[1].contains(QStringLiteral("&Có"))) << seen[1].join(" | ").toStdString();
    EXPECT_TRUE(seen[2].contains(QStringLiteral("Không"))) << seen[2].join(" | ").toStdString();
    for (const QStringList& texts : seen)
        EXPECT_EQ(english_in(texts).join(" | "), "") << texts.join(" | ").toStdString();
}

}  // namespace
