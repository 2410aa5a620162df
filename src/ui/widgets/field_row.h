#pragma once
// A row of a form's header: its labels, fields and buttons side by side, as
// a QHBoxLayout lays them out (the stretch factors, the fields' sizes)
// while they fit the width at their smallest; on a narrower width (a small
// screen) the row flows onto more rows instead of widening the form. It
// flows by pieces: a label (or a check box) with the field after it, and
// a button after a field (a "+ mới..." button) with that field, so that
// no label stands apart from its field. On a flowed row each piece keeps
// the width it asks for, the fields that stretch taking what the row
// leaves. A row nested in a row flows the same way in the room it is given.

#include <QHBoxLayout>

namespace ui {

class FieldRow : public QHBoxLayout {
public:
    FieldRow() = default;

    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // Whether `width` (inside the margins) is too narrow for one row.
    bool _flows(int width) const;
    // Places the pieces on rows inside `rect` (only measures when `apply`
    // is false); returns the height used, margins included.
    int _flow(const QRect& rect, bool apply) const;
};

}  // namespace ui
