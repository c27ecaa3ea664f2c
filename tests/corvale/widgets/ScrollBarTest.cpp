// The grids' scroll bar paints in strips: pixel for pixel what a plain scroll bar shows, at any
// length, position, state and palette, and for a repaint of a part.
#include "TVoskScrollBar.h"

#include <gtest/gtest.h>

#include <QApplication>

TEST(ScrollBar, PaintsInStripsWhatAPlainScrollBarShows) {
    QPalette odd = QApplication::palette();
    odd.setColor(QPalette::Button, QColor(90, 160, 70));
    odd.setColor(QPalette::Window, QColor(230, 210, 240));
    odd.setColor(QPalette::Highlight, QColor(200, 30, 30));
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        int maximum, value, pageStep;
        bool enabled;
        bool oddPalette;
    } cases[] = {{Qt::Vertical, {16, 411}, 1000, 0, 20, true, false},
                 {Qt::Vertical, {16, 411}, 1000, 997, 20, true, true},
                 // A handle taller than a strip, and ends of strips inside the arrows.
                 {Qt::Vertical, {17, 300}, 10, 4, 30, true, false},
                 {Qt::Vertical, {16, 129}, 5, 2, 5, false, false},
                 {Qt::Vertical, {20, 65}, 100, 50, 10, true, false},
                 {Qt::Vertical, {16, 1000}, 0, 0, 10, true, true},
                 {Qt::Horizontal, {700, 16}, 100, 30, 10, true, false}};
    for (const Case& c : cases) {
        TVoskScrollBar ours(c.orientation);
        QScrollBar plain(c.orientation);
        for (QScrollBar* bar : {static_cast<QScrollBar*>(&ours), &plain}) {
            bar->setRange(0, c.maximum);
            bar->setPageStep(c.pageStep);
            bar->setValue(c.value);
            bar->setEnabled(c.enabled);
            if (c.oddPalette)
                bar->setPalette(odd);
            bar->resize(c.size);
            bar->show();
        }
        QApplication::processEvents();
        const QString what = QStringLiteral("%1 x %2 at %3 of %4%5")
                                 .arg(c.size.width())
                                 .arg(c.size.height())
                                 .arg(c.value)
                                 .arg(c.maximum)
                                 .arg(c.enabled ? QString() : QStringLiteral(", disabled"));
        const QImage a = ours.grab().toImage(), b = plain.grab().toImage();
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b) << qPrintable(what);
        const QRect part(QPoint(0, c.size.height() / 3), QSize(c.size.width(), c.size.height() / 2));
        EXPECT_TRUE(ours.grab(part).toImage() == plain.grab(part).toImage())
            << qPrintable(what) << ", middle part";
    }
}
