// The state of every control the logic reads or sets, keyed by the control's name.
// The logic never asks a widget: it changes this model, and the window renders the
// named control whenever the model reports a change.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace zelno {

struct Control {
    bool enabled = true;       // timers: running
    bool visible = true;
    bool checked = false;      // check boxes
    QString text;              // caption / contents
    QString toolTip;
    int32_t index = -1;        // ComboBank: selected entry
    QStringList items;         // ComboBank: entries
    uint32_t color = 0xFFFFFF; // bank boxes: background, 0x00BBGGRR
    int32_t height = 0;        // Form1: outer window height in pixels
};

class Controls {
public:
    // Called with the control's name after each change; the window re-renders it.
    std::function<void(const QString &)> onChange;

    Control &get(const QString &name) { return map_[name]; }
    const Control &value(const QString &name) const
    {
        static const Control none;
        auto it = map_.constFind(name);
        return it == map_.cend() ? none : *it;
    }
    bool contains(const QString &name) const { return map_.contains(name); }
    QStringList names() const { return map_.keys(); }

    bool enabled(const QString &n) const { return value(n).enabled; }
    bool visible(const QString &n) const { return value(n).visible; }
    bool checked(const QString &n) const { return value(n).checked; }
    const QString &text(const QString &n) const { return value(n).text; }
    int32_t index(const QString &n) const { return value(n).index; }

    void setEnabled(const QString &n, bool v) { auto &c = map_[n]; if (c.enabled != v) { c.enabled = v; changed(n); } }
    void setVisible(const QString &n, bool v) { auto &c = map_[n]; if (c.visible != v) { c.visible = v; changed(n); } }
    void setChecked(const QString &n, bool v) { auto &c = map_[n]; if (c.checked != v) { c.checked = v; changed(n); } }
    void setText(const QString &n, const QString &v) { auto &c = map_[n]; if (c.text != v) { c.text = v; changed(n); } }
    void setIndex(const QString &n, int32_t v) { auto &c = map_[n]; if (c.index != v) { c.index = v; changed(n); } }
    void appendText(const QString &n, const QString &v) { if (v.isEmpty()) return; map_[n].text += v; changed(n); }
    void setItems(const QString &n, const QStringList &v) { auto &c = map_[n]; c.items = v; changed(n); }
    void setColor(const QString &n, uint32_t v) { auto &c = map_[n]; if (c.color != v) { c.color = v; changed(n); } }
    void setHeight(const QString &n, int32_t v) { auto &c = map_[n]; if (c.height != v) { c.height = v; changed(n); } }
    void setToolTip(const QString &n, const QString &v) { auto &c = map_[n]; if (c.toolTip != v) { c.toolTip = v; changed(n); } }

private:
    void changed(const QString &n) { if (onChange) onChange(n); }
    QHash<QString, Control> map_;
};

} // namespace zelno
