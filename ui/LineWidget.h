// A straight line between two points of the parent, in any direction, that can be
// shown and hidden like any other control. It never takes a mouse click.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

namespace zelno {
inline namespace ui {

class LineWidget : public QWidget {
    Q_OBJECT
public:
    explicit LineWidget(QWidget *parent = nullptr);

    // a and b in parent coordinates; the widget covers the line plus half the pen width.
    void setLine(QPoint a, QPoint b, QColor color, int width);

    QPoint p1() const { return a_; }
    QPoint p2() const { return b_; }
    QColor lineColor() const { return color_; }
    int lineWidth() const { return width_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint a_, b_;
    QColor color_ = Qt::black;
    int width_ = 1;
};

} // namespace ui
} // namespace zelno
