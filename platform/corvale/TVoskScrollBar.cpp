#include "TVoskScrollBar.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

TVoskScrollBar::TVoskScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void TVoskScrollBar::paintEvent(QPaintEvent* event) {
    // Only an upright bar fills that many rows. While the mouse is over it or holds it, the style
    // draws a hovered or pressed part whose state only the bar itself knows; a style sheet's
    // drawing depends on the widget.
    if (orientation() != Qt::Vertical || height() <= kStrip || underMouse() || isSliderDown() ||
        QGuiApplication::mouseButtons() != Qt::NoButton ||
        style()->inherits("QStyleSheetStyle"))
        return QScrollBar::paintEvent(event);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    QPainter p(this);
    const QRect dirty = event->rect();
    for (int y = 0; y < height(); y += kStrip) {
        const QRect strip = QRect(0, y, width(), kStrip) & dirty;
        if (strip.isEmpty())
            continue;
        p.setClipRect(strip);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, this);
    }
}
