#include "ui/LineWidget.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace zelno::inline ui {

namespace {

// The marker lines only draw: assistive tools see separators, which they pass over.
// The bank boxes say in words which blocks are selected.
QAccessibleInterface *decorativeLine(const QString &className, QObject *object)
{
    if (object && object->isWidgetType() && className == QLatin1String(LineWidget::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Separator);
    return nullptr;
}

} // namespace

LineWidget::LineWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    static const bool factoryInstalled = (QAccessible::installFactory(decorativeLine), true);
    Q_UNUSED(factoryInstalled);
}

void LineWidget::setLine(QPoint a, QPoint b, QColor color, int width)
{
    a_ = a;
    b_ = b;
    color_ = color;
    width_ = std::max(1, width);
    // The pen runs along the mathematical line: a 2-pixel rule from y 192 covers rows 191
    // and 192. The widget reaches far enough to hold the pen on every side.
    const int m = (width_ + 1) / 2;
    const QRect box = QRect(a, b).normalized().adjusted(-m, -m, m, m);
    setGeometry(box);
    update();
}

void LineWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QPen pen(color_, width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPoint origin = pos();
    p.drawLine(QPointF(a_ - origin), QPointF(b_ - origin));
}

} // namespace zelno::ui
