// The bank map in the upper left of the main window (four block boxes, address labels,
// the red marker path) and the switch table beside it.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

class QWidget;

namespace zelno {
inline namespace ui {

// Creates every widget of the bank map and the switch table as children of the main
// window's client area, at their places in client coordinates. The widgets carry their
// control names as objectName; their states and captions come from the core's control
// model, as the window renders it.
void createBankMap(QWidget *client);

// 0x00BBGGRR as the board program stores colours.
QColor colorFromBgr(uint32_t bgr);

// What a block box says to assistive tools: "Block 2, filled, selected", "Block 1, empty".
// `state` is the box state of the bank map (1 empty, 2 empty and marked, 3 filled,
// 4 filled and marked).
QString blockAccessibleName(int block, int32_t state);

// Background of a bank box; applies to every colour group, since the boxes are disabled.
void setBoxColor(QWidget *box, uint32_t bgr);

} // namespace ui
} // namespace zelno
