#pragma once
// A PDF page that the library takes seconds to render at any size, for tests of what must not
// wait for a render.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>

namespace heavypdf {

// An A0 page of count translucent curved shapes over each other, over word when one is given
// (found by a search at once).
inline QByteArray TranslucentPlan(int count, const QString& word = QString()) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    w.setPageSize(QPageSize(QPageSize::A0));
    w.setResolution(72);
    w.setPageMargins({});
    QPainter p(&w);
    if (!word.isEmpty()) {
        p.setFont(QFont(QStringLiteral("Sans Serif"), 72));
        p.drawText(QPoint(200, 300), word);
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        path.moveTo((i * 37) % 2384, (i * 53) % 3370);
        for (int k = 0; k < 12; ++k)
            path.cubicTo((i * 11 + k * 97) % 2384, (i * 29 + k * 61) % 3370,
                         (i * 7 + k * 131) % 2384, (i * 17 + k * 43) % 3370,
                         (i * 19 + k * 71) % 2384, (i * 23 + k * 89) % 3370);
        p.setBrush(QColor(i * 47 % 256, i * 91 % 256, i * 13 % 256, 40));
        p.drawPath(path);
    }
    p.end();
    return bytes;
}

} // namespace heavypdf
