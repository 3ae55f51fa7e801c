// Every widget carries its name twice: as objectName for the program and as
// accessibleDescription, which assistive tools see. Labels always show plain text.
#pragma once

#include <QLabel>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zelno {

inline void nameWidget(QObject *o, const QString &n)
{
    o->setObjectName(n);
    if (auto *w = qobject_cast<QWidget *>(o))
        w->setAccessibleDescription(n);
}

inline QLabel *makeLabel(QWidget *parent, const QString &n, const QString &text, QRect r,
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

} // namespace zelno
