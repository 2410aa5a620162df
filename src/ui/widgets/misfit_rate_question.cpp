// The question about VAT lines whose rate does not give their VAT.
#include "ui/widgets/misfit_rate_question.h"

#include "ui/widgets/prompts.h"

namespace ui {

bool confirm_misfit_rates(QWidget* parent, const QStringList& misfits) {
    if (misfits.isEmpty()) return true;
    return prompts().question(
        parent, QStringLiteral("Thuế suất không khớp tiền thuế"),
        misfits.join(QLatin1Char('\n')) +
            QStringLiteral("\n\nBảng kê hóa đơn GTGT và tờ khai sẽ ghi đúng thuế suất, giá trị chưa thuế và tiền thuế "
                           "như đã nhập. Hãy kiểm tra lại với hóa đơn. Vẫn lưu chứng từ?"));
}

}  // namespace ui
