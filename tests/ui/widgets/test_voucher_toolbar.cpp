// The voucher toolbar: buttons, texts, icons, order of the row, callbacks.
#include "ui/widgets/voucher_toolbar.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QToolButton>

namespace {

// The row as names: button texts, "stretch", "label", or a widget's object name.
QStringList row_of(const ui::VoucherToolBar& bar) {
    QStringList out;
    for (int i = 0; i < bar._row->count(); ++i) {
        QLayoutItem* item = bar._row->itemAt(i);
        // Spacers come first: their widget() is null, and the last branch uses the widget
        // unchecked.
        if (item->spacerItem())
            out << "stretch";
        else if (auto* b = qobject_cast<QToolButton*>(item->widget()))
            out << b->text();
        else if (qobject_cast<QLabel*>(item->widget()))
            out << "label";
        else
            out << item->widget()->objectName();
    }
    return out;
}

}  // namespace

TEST(VoucherToolBar, ButtonsCallTheFormsCallbacks) {
    int news = 0, saves = 0, deletes = 0;
    // The lambdas hold references to the counters, which are declared before the bar and so
    // outlive it.
    ui::VoucherToolBar bar([&] { ++news; }, [&] { ++saves; }, [&] { ++deletes; }, "Đang sửa PT2403001");
    ASSERT_TRUE(bar.delete_btn);
    EXPECT_EQ(row_of(bar), QStringList({"Phiếu mới", "Lưu", "Xóa phiếu", "stretch", "label"}));
    EXPECT_EQ(bar.status_label->text(), "Đang sửa PT2403001");

    QTest::mouseClick(bar.save_btn, Qt::LeftButton);
    // Save is clicked twice so that its count differs from the others; a mix-up with another
    // button would show.
    QTest::mouseClick(bar.save_btn, Qt::LeftButton);
    QTest::mouseClick(bar.new_btn, Qt::LeftButton);
    QTest::mouseClick(bar.delete_btn, Qt::LeftButton);
    EXPECT_EQ(news, 1);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(deletes, 1);
}

TEST(VoucherToolBar, ButtonLook) {
    // The status text is left out here and falls back to its default.
    ui::VoucherToolBar bar([] {}, [] {}, [] {});
    struct Expect {
        QToolButton* button;
        const char* text;
        const char* tooltip;
    };
    const Expect expected[] = {
        {bar.new_btn, "Phiếu mới", "Làm trống form để lập phiếu mới"},
        {bar.save_btn, "Lưu", "Lưu và ghi sổ phiếu"},
        {bar.delete_btn, "Xóa phiếu", "Xóa hẳn phiếu đang sửa trên form (chỉ dùng khi lập sai cần nhập lại)"},
    };
    for (const auto& e : expected) {
        // Names the button in a failure message, as the checks are the same for all three.
        SCOPED_TRACE(e.text);
        EXPECT_EQ(e.button->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(e.button->toolTip(), QString::fromUtf8(e.tooltip));
        EXPECT_EQ(e.button->iconSize(), QSize(16, 16));
        EXPECT_FALSE(e.button->icon().isNull());
        EXPECT_EQ(e.button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_TRUE(e.button->autoRaise());
        // The buttons claim no keys of their own.
        EXPECT_TRUE(e.button->shortcut().isEmpty());
        EXPECT_EQ(e.button->parentWidget(), &bar);
    }
    EXPECT_EQ(bar._row->contentsMargins(), QMargins(4, 2, 4, 2));
    EXPECT_EQ(bar._row->spacing(), 2);
    EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(bar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_TRUE(bar.status_label->styleSheet().contains("color: #1a6fb5"));
}

TEST(VoucherToolBar, WithoutDeleteExtraWidgetsGoBeforeTheStretch) {
    int saves = 0;
    // Without a third callback no delete button is made, and delete_btn stays null.
    ui::VoucherToolBar bar([] {}, [&] { ++saves; });
    EXPECT_EQ(bar.delete_btn, nullptr);
    EXPECT_EQ(bar.status_label->text(), "");
    EXPECT_EQ(row_of(bar), QStringList({"Phiếu mới", "Lưu", "stretch", "label"}));

    // Made without a parent; adding it to the bar makes the bar its parent, which then deletes it.
    auto* import = new QPushButton("Nhập HĐĐT");
    import->setObjectName("import");
    auto* print = new QPushButton("In");
    print->setObjectName("print");
    bar.add_extra_widget(import);
    // Each widget goes in just before the stretch, after those added earlier, so the row keeps the
    // order of the calls.
    bar.add_extra_widget(print);
    EXPECT_EQ(row_of(bar), QStringList({"Phiếu mới", "Lưu", "import", "print", "stretch", "label"}));
    EXPECT_EQ(import->parentWidget(), &bar);

    // A new text keeps the label's style, bold included.
    bar.set_status_text("Phiếu mới");
    EXPECT_EQ(bar.status_label->text(), "Phiếu mới");
    EXPECT_TRUE(bar.status_label->styleSheet().contains("font-weight: bold"));

    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // At 900 pixels the row has room to spare, and the stretch must take it: a gap of over 100
    // pixels before the status text shows that it does.
    bar.resize(900, bar.height());
    // The status text sits at the right end.
    EXPECT_GT(bar.status_label->geometry().left(), print->geometry().right() + 100);
    QTest::mouseClick(bar.save_btn, Qt::LeftButton);
    EXPECT_EQ(saves, 1);
}

TEST(VoucherToolBar, IconButtonMaker) {
    QWidget style_source;
    int clicks = 0;
    // The maker returns a button without a parent, so the caller owns it and the unique_ptr
    // deletes it. The widget passed first does not become its parent.
    std::unique_ptr<QToolButton> b(
        ui::_icon_button(&style_source, QStyle::SP_FileIcon, "Mở", "Mở tệp", [&] { ++clicks; }));
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->text(), "Mở");
    EXPECT_EQ(b->toolTip(), "Mở tệp");
    EXPECT_FALSE(b->icon().isNull());
    QTest::mouseClick(b.get(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
