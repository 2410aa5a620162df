// Combo boxes narrowed by their layout, and pop-up lists as wide as their
// widest entry.
#include "ui/widgets/combo_fit.h"

#include "ui/widgets/catalog_refresh.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

namespace {

const QString LONG_ITEM = QStringLiteral("NUOC500 - Nước khoáng thiên nhiên đóng chai loại lớn có ga 500ml (chai)");

// The widest entry the list shows, as its delegate draws it.
int widest_entry(const QAbstractItemView* view) {
    int widest = 0;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        widest = std::max(widest, view->sizeHintForIndex(view->model()->index(r, 0)).width());
    return widest;
}

}  // namespace

TEST(ComboFit, NarrowCombosOpenListsWideEnoughForTheLongestEntry) {
    ui::install_combo_fit();
    QWidget screen;
    auto* layout = new QHBoxLayout(&screen);
    auto* plain = new QComboBox;
    auto* editable = new QComboBox;
    editable->setEditable(true);
    auto* searchable = new QComboBox;
    searchable->setEditable(true);
    for (QComboBox* combo : {plain, editable, searchable}) {
        combo->addItems({QStringLiteral("Nước"), LONG_ITEM});
        layout->addWidget(combo);
    }
    ui::set_contains_completer(searchable, {QStringLiteral("Nước"), LONG_ITEM});
    auto* chosen = new QComboBox;  // a length chosen by its screen stays
    chosen->setMinimumContentsLength(3);
    layout->addWidget(chosen);
    screen.resize(600, 60);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    const int long_text = plain->fontMetrics().horizontalAdvance(LONG_ITEM);
    for (QComboBox* combo : {plain, editable, searchable}) {
        SCOPED_TRACE(combo == plain ? "plain" : combo == editable ? "editable" : "searchable");
        // The layout may narrow it far below its longest entry...
        EXPECT_EQ(combo->minimumContentsLength(), ui::COMBO_MIN_CHARS);
        EXPECT_LT(combo->minimumSizeHint().width(), long_text / 2);
        EXPECT_LT(combo->width(), long_text);
        // ...and its list still shows that entry in full.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible());
        EXPECT_GE(view->viewport()->width(), widest_entry(view));
        combo->hidePopup();
    }
    EXPECT_EQ(chosen->minimumContentsLength(), 3);

    // The completer's list, which the searchable combo opens as the user types.
    QCompleter* completer = searchable->completer();
    completer->setCompletionPrefix(QStringLiteral("khoáng"));
    completer->complete();
    QAbstractItemView* popup = completer->popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_GE(popup->viewport()->width(), widest_entry(popup));
    // Typing on sets the list's geometry to the field's width again.
    popup->setGeometry(popup->x(), popup->y(), searchable->width(), popup->height());
    EXPECT_GE(popup->viewport()->width(), widest_entry(popup));
    popup->hide();
}
