#include "ui/ConnectionPicture.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace zelno::inline ui {

namespace {
constexpr int kWidth = 63;
constexpr int kHeight = 20;

// A picture to assistive tools; its words are the accessible name the window gives it.
QAccessibleInterface *pictureAccessible(const QString &className, QObject *object)
{
    if (object && object->isWidgetType()
        && className == QLatin1String(ConnectionPicture::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}
} // namespace

QPixmap connectorPixmap(bool plugged)
{
    QPixmap pm(kWidth, kHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor body = plugged ? QColor(0, 160, 0) : QColor(220, 0, 0);
    const QColor dark = plugged ? QColor(0, 90, 0) : QColor(130, 0, 0);

    // Socket on the right: a D-shaped shell with its pins.
    QPainterPath socket;
    socket.moveTo(44, 3);
    socket.lineTo(60, 3);
    socket.lineTo(60, 17);
    socket.lineTo(44, 17);
    socket.closeSubpath();
    p.setPen(QPen(dark, 1));
    p.setBrush(QColor(200, 200, 200));
    p.drawPath(socket);

    // Plug with cable on the left; pulled out it leaves a gap to the socket.
    const int shift = plugged ? 0 : -10;
    p.setPen(QPen(body, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(2, 10, 24 + shift, 10);                 // cable
    p.setPen(QPen(dark, 1));
    p.setBrush(body);
    p.drawRect(QRectF(24 + shift, 4, 12, 12));         // plug housing
    p.drawRect(QRectF(36 + shift, 6, 8, 8));           // plug tongue
    p.setPen(QPen(dark, 1));
    for (int y : {8, 12})
        p.drawLine(QPointF(37 + shift, y), QPointF(43 + shift, y));

    if (!plugged) {
        // A small break mark between plug and socket.
        p.setPen(QPen(body, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(36, 4, 40, 8);
        p.drawLine(36, 16, 40, 12);
    }
    return pm;
}

ConnectionPicture::ConnectionPicture(bool plugged, QWidget *parent)
    : QWidget(parent), plugged_(plugged), pixmap_(connectorPixmap(plugged))
{
    setFixedSize(kWidth, kHeight);
    static const bool factoryInstalled = (QAccessible::installFactory(pictureAccessible), true);
    Q_UNUSED(factoryInstalled);
}

void ConnectionPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, pixmap_);
}

} // namespace zelno::ui
