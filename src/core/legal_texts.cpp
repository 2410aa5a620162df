/*
 * Holds the feedback form's Vietnamese consent wording; the check box text speaks of the
 * information "above", so it depends on the note's list.
 */
#include "core/legal_texts.h"

namespace legal_texts {

const QString FEEDBACK_CONSENT_NOTE = QStringLiteral(
    "Khi gửi, các thông tin sau được gửi tới PALVERO để xử lý phản hồi: nội dung bạn nhập, loại phản hồi, "
    "phiên bản phần mềm, tên đăng nhập, tên đơn vị, thông tin liên hệ và ảnh chụp (nếu có). "
    "Hãy che thông tin nhạy cảm trên ảnh chụp.");

const QString FEEDBACK_CONSENT_CHECK = QStringLiteral("Tôi đồng ý gửi các thông tin trên tới PALVERO");

}  // namespace legal_texts
