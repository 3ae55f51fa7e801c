// Every widget carries its name twice: as objectName for the program and as
// accessibleDescription, which assistive tools see. Labels always show plain text.
#pragma once

#include "app/Controls.h"

#include <QLabel>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zelno {
inline namespace ui {

// A widget's name: a control's (by its handle), or the fixed name of a widget that the
// model does not hold (captions that never change, rules, frames).
struct WidgetName {
    WidgetName(Ctl c) : text(ctlName(c)) {}
    WidgetName(const QString &n) : text(n)
    {
        Q_ASSERT_X(!ctlNamed(n), "WidgetName", "a control is named by its handle");
    }
    QString text;
};

inline void nameWidget(QObject *o, const WidgetName &n)
{
    o->setObjectName(n.text);
    if (auto *w = qobject_cast<QWidget *>(o))
        w->setAccessibleDescription(n.text);
}

// The widget, named: for a widget made and named in one expression.
template <typename W>
W *named(W *w, const WidgetName &n)
{
    nameWidget(w, n);
    return w;
}

inline QLabel *makeLabel(QWidget *parent, const WidgetName &n, const QString &text, QRect r,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto *l = new QLabel(parent);
    nameWidget(l, n);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setAlignment(align);
    l->setGeometry(r);
    return l;
}

} // namespace ui
} // namespace zelno
