// The addresses network peers may be sent to.
#include "core/service_address.h"

#include <QHostAddress>

namespace service_address {

bool allowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

}  // namespace service_address
