// The module that sends desktop notifications over the session bus to the freedesktop
// Notifications service, loaded by the reminder only (calendar/NotifyModule.h).
#include "calendar/NotifyModule.h"

#include "BuildConfig.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace reminder {

namespace {

QString escaped(const QString &s) {
    QString out = s;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

bool send(const QString &title, const QString &body, QString *error) {
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(
            QStringLiteral("nessun bus di sessione D-Bus (%1)").arg(bus.lastError().message()));
    const auto method = [](const QString &name) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                              QStringLiteral("/org/freedesktop/Notifications"),
                                              QStringLiteral("org.freedesktop.Notifications"),
                                              name);
    };
    // A server that reads markup in the body would take "<" in a card's text for a tag.
    const QDBusReply<QStringList> caps =
        bus.call(method(QStringLiteral("GetCapabilities")), QDBus::Block, 10000);
    const bool markup = caps.isValid() && caps.value().contains(QStringLiteral("body-markup"));
    QDBusMessage call = method(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // The installed desktop entry is named after the application id
    // (it.cartuvia.Cartuvia.desktop): the server takes the name and icon from it.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(CARTUVIA_APP_ID));
    call << QStringLiteral("Cartuvia") << uint(0) << QStringLiteral("appointment-soon") << title
         << (markup ? escaped(body) : body) << QStringList() << hints << int(-1);
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 10000);
    if (!reply.isValid())
        return fail(QStringLiteral("il servizio di notifica non risponde (%1)")
                        .arg(reply.error().message()));
    return true;
}

} // namespace

} // namespace reminder

extern "C" Q_DECL_EXPORT int cartuvia_notify(int api, const QString &title, const QString &body,
                                             QString *error) {
    if (api != reminder::kNotifyApi)
        return -1;
    return reminder::send(title, body, error) ? 1 : 0;
}
