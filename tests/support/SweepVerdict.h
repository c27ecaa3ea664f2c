#pragma once
// What a connection-loss sweep checks after each cut: the user was told what the database holds.

#include <FaultProxy.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <functional>

namespace testsupport {

// What told() says once it says anything, waiting up to ms for the notice to come.
inline QString WaitForNotice(const std::function<QString()>& told, int ms) {
    QString notice;
    for (int waited = 0; waited < ms && notice.isEmpty(); waited += 10) {
        QCoreApplication::processEvents();
        notice = told();
        if (notice.isEmpty())
            QThread::msleep(10);
    }
    return notice;
}

// told is what the user heard at the cut, saidLost whether that said nothing was done, stored
// whether the write is in the database. An unknown fate happens only while the server stays away
// and is told later (later waits for that notice and gives it, empty otherwise); any other
// message says "not stored" exactly when nothing is. Returns the later notice.
inline QString ExpectFateTold(TAway away, int stored, const QString& told, bool saidLost,
                              const std::function<QString()>& later) {
    if (!told.contains(QStringLiteral("nicht bekannt"))) {
        EXPECT_EQ(saidLost, stored == 0) << qPrintable(told);
        return {};
    }
    EXPECT_NE(away, TAway::Back) << qPrintable(told);
    const QString notice = later();
    EXPECT_TRUE(notice.contains(stored ? QStringLiteral("wurde gespeichert")
                                       : QStringLiteral("wurde nicht gespeichert")))
        << stored << qPrintable(told + u'\n' + notice);
    return notice;
}

} // namespace testsupport
