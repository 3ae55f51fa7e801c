// The two connection symbols right of "connection state": a red unplugged connector
// and a green plugged one, 63 x 20 pixels, drawn in code.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace zelno {
inline namespace ui {

// The symbol bitmap: plugged = green connector in its socket, else red, pulled out.
QPixmap connectorPixmap(bool plugged);

class ConnectionPicture : public QWidget {
    Q_OBJECT
public:
    ConnectionPicture(bool plugged, QWidget *parent = nullptr);
    bool plugged() const { return plugged_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool plugged_;
    QPixmap pixmap_;
};

} // namespace ui
} // namespace zelno
