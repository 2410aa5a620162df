// The flow layout: pieces side by side, wrapping onto new rows.
#include "ui/widgets/flow_layout.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A piece of a fixed preferred size.
class Block : public QWidget {
public:
    explicit Block(int width) : width_(width) {}
    QSize sizeHint() const override { return {width_, 20}; }
    QSize minimumSizeHint() const override { return {width_ / 2, 20}; }

private:
    int width_;
};

}  // namespace

TEST(FlowLayout, PiecesWrapOntoRowsAtTheWidthGiven) {
    // Pieces of 100, 200, 150 and 50 pixels, 6 apart, no margins.
    struct Case {
        int width;
        std::vector<QPoint> positions;
    };
    const Case cases[] = {
        {600, {{0, 0}, {106, 0}, {312, 0}, {468, 0}}},  // all on one row
        {400, {{0, 0}, {106, 0}, {0, 26}, {156, 26}}},  // 100+200 | 150+50
        {220, {{0, 0}, {0, 26}, {0, 52}, {156, 52}}},   // one a row, the last two together
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget host;
        auto* flow = new ui::FlowLayout(&host);
        flow->setContentsMargins(0, 0, 0, 0);
        std::vector<Block*> blocks;
        for (int w : {100, 200, 150, 50}) {
            blocks.push_back(new Block(w));
            flow->addWidget(blocks.back());
        }
        EXPECT_EQ(flow->sizeHint(), QSize(100 + 200 + 150 + 50 + 3 * 6, 20));
        EXPECT_EQ(flow->minimumSize(), QSize(100, 20));  // the widest piece's minimum
        flow->setGeometry(QRect(0, 0, c.width, 200));
        for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i]->pos(), c.positions[i]) << i;
        EXPECT_EQ(flow->heightForWidth(c.width), c.positions.back().y() + 20);
    }
}

TEST(FlowLayout, ALabelStaysWithItsField) {
    QWidget host;
    auto* flow = new ui::FlowLayout(&host);
    auto* field = new QLineEdit;
    QWidget* piece = ui::labelled(QStringLiteral("Từ ngày:"), field);
    flow->addWidget(new QPushButton(QStringLiteral("Lọc dữ liệu theo kỳ")));
    flow->addWidget(piece);
    host.resize(flow->minimumSize().width(), 200);  // too narrow for both on one row
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* label = piece->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(field->parentWidget(), piece);
    EXPECT_GT(piece->y(), 0);  // on the second row
    EXPECT_EQ(label->y() + label->height() / 2, field->y() + field->height() / 2);
}
