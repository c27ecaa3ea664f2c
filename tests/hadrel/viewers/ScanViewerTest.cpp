// Scanning into the TIFF viewer (SANE's test device and prepared pages), pages from a bitmap or a
// camera, barcode lists and marks, and the administrator's barcode test.

#include "ViewerFixture.h"

#include <IEAcquire.h>
#include <Korvexutils.Dialogs.h>
#include <ScanPages.h>
#include <TCameraFrame.h>
#include <Uloghelper.h>
#include <view/TAcquireDialog.h>
#include <view/TImageEnVect.h>

#include "../../imaging/TiffPages.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <deque>
#include <functional>

using viewertest::ViewerTest;
using ZXing::BarcodeFormat;

namespace {

QList<TFormFilePreview*> previews() { return viewertest::OpenPreviews(); }

// Answers the scanner's settings dialog once it is open: the scan waits for its helper first and
// lets events through meanwhile, so a timer that fires at once may come before the dialog.
void onSettingsDialog(QObject* context, std::function<void(Imaging::TAcquireDialog*)> answer) {
    auto* poll = new QTimer(context);
    auto* since = new QElapsedTimer;
    since->start();
    QObject::connect(poll, &QTimer::timeout, context, [poll, since, answer] {
        auto* dialog = qobject_cast<Imaging::TAcquireDialog*>(QApplication::activeModalWidget());
        if (!dialog && since->elapsed() < 30000)
            return;
        poll->stop();
        poll->deleteLater();
        delete since;
        if (!dialog) {
            ADD_FAILURE() << "the settings dialog never opened";
            return;
        }
        answer(dialog);
    });
    poll->start(10);
}

void closePreviews() {
    for (TFormFilePreview* p : previews())
        delete p; // without the save question of a closing preview
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QImage codePage(const QString& text, int seed = 1) {
    return scanpages::Page(700, 500, {scanpages::Barcode(text, BarcodeFormat::Code128)}, quint32(seed));
}

class ScanViewerTest : public ViewerTest {
protected:
    static void SetUpTestSuite() {
        scanpages::UseSaneTestBackend();
        ViewerTest::SetUpTestSuite();
    }
    void SetUp() override {
        ViewerTest::SetUp();
        Imaging::TIEAcquire::SetDefaultBackend(nullptr);
        Imaging::TIEAcquire::ClearSessionSettings();
        TLogSink::Clear();
        m_dm.SaveLastVal(QStringLiteral("HintScanDPI"), QStringLiteral("OK"));
    }
    void TearDown() override {
        closePreviews();
        Imaging::TIEAcquire::SetDefaultBackend(nullptr);
        Ashgrove::TCameraFrame::CreateHook.Reset();
        ViewerTest::TearDown();
    }
    // A scan preview of a new document; its viewer.
    TFileViewerFrameTIFF* preview() {
        auto* doc = new TDokument(nullptr);
        TFormFilePreview* dialog = ShowPreview(&m_owner, doc, nullptr, nullptr, QStringLiteral("LS"), QString(),
                                               QString(), true, false, {}, QString());
        return qobject_cast<TFileViewerFrameTIFF*>(dialog->FImagePages);
    }
    std::shared_ptr<Imaging::TMemoryAcquire> memory(QList<QImage> pages) {
        auto m = std::make_shared<Imaging::TMemoryAcquire>();
        m->SetPages(std::move(pages));
        Imaging::TIEAcquire::SetDefaultBackend(m);
        return m;
    }
    static void expectIdle(TFileViewerFrameTIFF* v) {
        EXPECT_FALSE(v->pnShowScan->isVisible());
        EXPECT_TRUE(v->btEditScan->isEnabled());
        EXPECT_TRUE(v->btEditMultiScan->isEnabled());
        EXPECT_TRUE(v->btEditOptions->isEnabled());
    }
    // The stored scanner is the stand-in, which plays play.
    scanpages::TStandInScanner standInScanner(const char* play) {
        m_dm.SaveLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner"), QStringLiteral("standin:0"));
        return scanpages::TStandInScanner(play);
    }
    // What a user does at the open options menu once when holds.
    struct TMenuStep {
        std::function<bool()> when;
        std::function<void()> act;
    };
    // Opens the options menu with a click on its button and takes the steps while it is open,
    // from a beat every 20 ms that runs in whichever event loop turns (the menu's, or that of its
    // wait for the device); then the menu is closed with Escape unless a step closed it. Answers
    // the longest gap between two beats: how long the window stalled.
    static qint64 useOptionsMenu(TFileViewerFrameTIFF* v, const QList<TMenuStep>& steps = {}) {
        QMenu* menu = v->btEditOptionsMenu;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        qsizetype taken = 0;
        bool inStep = false;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
            if (inStep || !menu->isVisible())
                return;
            const QScopedValueRollback busy(inStep, true);
            if (taken == steps.size() || now > 15000)
                QTest::keyClick(menu, Qt::Key_Escape);
            else if (steps[taken].when())
                steps[taken++].act();
        });
        beat.start(20);
        QTest::mouseClick(v->btEditOptions, Qt::LeftButton);
        beat.stop();
        EXPECT_EQ(taken, steps.size()) << "steps taken at the menu";
        return qMax(longest, clock.elapsed() - last);
    }
    // The error form's texts (what a scan that failed says).
    QString errors() const { return m_errors.shown.join(u'|'); }
    QWidget m_owner;
    viewertest::ErrorForms m_errors;
};

TEST_F(ScanViewerTest, MultiScanTakesTheWholeFeederOfTheTestDevice) {
    m_dm.SaveLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner"), QStringLiteral("test:0"));
    TFileViewerFrameTIFF* v = preview();
    v->btEditMultiScan->trigger();
    TPageList* pages = v->imOverviewPages();
    ASSERT_EQ(pages->ImageCount(), 10);
    EXPECT_EQ(pages->ImageInfoText(0), QStringLiteral("Seite 1"));
    EXPECT_EQ(pages->ImageInfoText(9), QStringLiteral("Seite 10"));
    EXPECT_EQ(pages->SelectedImage(), 0);
    EXPECT_EQ(v->Dokument()->InsertData().Source, QStringLiteral("scan"));
    EXPECT_EQ(pages->UserData(3)->FromIndex, -1);
    EXPECT_EQ(pages->Params(3).TIFF_ImageDescription,
              QByteArray("Code-Source: TFileViewerFrameTIFF.btEditScanClick (Scan 3)"));
    // The page as libtiff's own tool reads it: grey JPEG at the resolution the device scans with.
    const QString info = tiffpages::RunTool(QStringLiteral("tiffinfo"), pages->UserData(3)->CurImage);
    EXPECT_TRUE(info.contains(QStringLiteral("JPEG"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Resolution: 300, 300"))) << info.toStdString();
    expectIdle(v);
    EXPECT_TRUE(TLogSink::Contains(QStringLiteral("TFileViewerFrameTIFF.btEditScanClick")));
}

// A scanner that hangs when opened (a network scanner switched off): the window goes on, says
// that it waits for the scanner, and "Abbrechen" ends the wait within a second, the helper gone.
TEST_F(ScanViewerTest, AScannerThatHangsKeepsTheWindowAliveUntilAbbrechen) {
    const scanpages::TStandInScanner scanner = standInScanner("hang-open");
    TFileViewerFrameTIFF* v = preview();
    QElapsedTimer clock;
    clock.start();
    QString shown;
    qint64 clicked = -1;
    pid_t hung = 0;
    QTimer::singleShot(500, v, [&] {
        shown = v->pnShowScan->isVisible() ? v->lbShowScan->text() : QString();
        hung = scanner.HelperPid();
        clicked = clock.elapsed();
        QTest::mouseClick(v->btBreakScan, Qt::LeftButton);
    });
    v->btEditMultiScan->trigger();
    const qint64 ended = clock.elapsed();
    EXPECT_EQ(shown, QStringLiteral("Warte auf den Scanner …"));
    ASSERT_GE(clicked, 0);
    EXPECT_LT(ended - clicked, 1000);
    EXPECT_TRUE(scanpages::ProcessGone(hung));
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 0);
    expectIdle(v);
}

// The same scanner when its settings are asked for: a window says that the program waits, and
// its "Abbrechen" ends the command without a word.
TEST_F(ScanViewerTest, AScannerThatHangsIsLeftOnAbbrechenWhenItsSettingsAreAsked) {
    const scanpages::TStandInScanner scanner = standInScanner("hang-open");
    TFileViewerFrameTIFF* v = preview();
    const scanpages::TAbbrechenLater abbrechen(700, scanner);
    v->btEditOptionsSetting->trigger();
    ASSERT_TRUE(abbrechen.Clicked());
    EXPECT_LT(abbrechen.MsSinceClick(), 1000);
    EXPECT_TRUE(scanpages::ProcessGone(abbrechen.Hung()));
    EXPECT_EQ(errors(), QString());
    expectIdle(v);
}

TEST_F(ScanViewerTest, ABreakOrAFailureLeavesNoPlaceholder) {
    m_dm.SaveLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner"), QStringLiteral("test:0"));
    TFileViewerFrameTIFF* v = preview();
    // The user breaks off while the first sheet is read.
    QTimer::singleShot(0, v->btBreakScan, [v] { v->btBreakScan->click(); });
    v->btEditMultiScan->trigger();
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 0);
    expectIdle(v);
    // The break ended the device's session; the next scan is one of its own, with the test
    // device's feeder full again.
    v->btEditMultiScan->trigger();
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 10);
    v->ClearAllPages();

    // A scan helper that hangs on the third sheet: the watchdog ends it, the two read stay.
    auto hung = std::make_shared<scanpages::THelperStopper>(2, SIGSTOP, Imaging::TScanHelperLimits{1000, 1000});
    Imaging::TIEAcquire::SetDefaultBackend(hung);
    v->btEditMultiScan->trigger();
    EXPECT_EQ(errors(), QStringLiteral("btEditMultiScan: Scannen nicht möglich."));
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 2);
    EXPECT_TRUE(scanpages::ProcessGone(hung->Signalled()));
    EXPECT_TRUE(TLogSink::Contains(QStringLiteral("SANE: Der Scan-Hilfsprozess antwortet seit 1 s nicht.")));
    expectIdle(v);
    v->ClearAllPages();
    m_errors.shown.clear();

    // A device that fails on the third sheet: the two read stay, the user is told.
    auto m = memory({codePage("A"), codePage("B"), codePage("C"), codePage("D")});
    m->SetFailAfter(2);
    v->btEditMultiScan->trigger();
    EXPECT_EQ(errors(), QStringLiteral("btEditMultiScan: Scannen nicht möglich."));
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 2);
    expectIdle(v);

    // An empty feeder.
    m->SetFailAfter(-1);
    m->SetPages({});
    m_errors.shown.clear();
    v->btEditMultiScan->trigger();
    EXPECT_EQ(errors(), QStringLiteral("Scannen nicht möglich."));
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 2);
    expectIdle(v);
}

TEST_F(ScanViewerTest, SingleScanAndRescan) {
    m_dm.SaveLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner"), QStringLiteral("test:1"));
    TFileViewerFrameTIFF* v = preview();
    // Nothing selected: the rescan appends.
    v->btEditRescan->trigger();
    ASSERT_EQ(v->imOverviewPages()->ImageCount(), 1);
    EXPECT_EQ(v->imOverviewPages()->SelectedImage(), 0);

    auto m = memory({codePage("neu")});
    v->btEditRescan->trigger();
    ASSERT_EQ(v->imOverviewPages()->ImageCount(), 1);
    // A landscape sheet is turned upright.
    EXPECT_EQ(TViewerPages::DecodePage(v->imOverviewPages()->UserData(0)->CurImage).size(), QSize(500, 700));
    // The prepared pages are used up: nothing comes.
    v->btEditScan->trigger();
    EXPECT_EQ(errors(), QStringLiteral("Scannen nicht möglich."));
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 1);
    m->AddPage(codePage("zwei"));
    v->btEditScan->trigger();
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 2);
    EXPECT_EQ(v->imOverviewPages()->SelectedImage(), 1);
    expectIdle(v);
}

TEST_F(ScanViewerTest, TheFileTabScansWithTheSettingsDialog) {
    m_dm.SaveLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner"), QStringLiteral("test:0"));
    TFileViewerFrameTIFF* v = preview();
    QString title;
    // The settings dialog is built from the device's options; the user sets 100 dpi.
    onSettingsDialog(v, [&](Imaging::TAcquireDialog* dialog) {
        title = dialog->windowTitle();
        auto* resolution = qobject_cast<QDoubleSpinBox*>(dialog->Editor(QStringLiteral("resolution")));
        ASSERT_TRUE(resolution);
        EXPECT_FALSE(resolution->toolTip().isEmpty());
        resolution->setValue(100);
        dialog->accept();
    });
    v->btFileScan->trigger();
    EXPECT_EQ(title, QStringLiteral("Scanner-Einstellungen: test:0"));
    ASSERT_EQ(v->imOverviewPages()->ImageCount(), 1);
    EXPECT_EQ(v->imOverviewPages()->Params(0).DpiX, 100.0);
    EXPECT_FALSE(v->btEditScanDialog->isChecked()); // back as it was
    expectIdle(v);

    // "Scanner-Einstellungen (temporär)" keeps the values for the session.
    onSettingsDialog(v, [](Imaging::TAcquireDialog* dialog) {
        qobject_cast<QDoubleSpinBox*>(dialog->Editor(QStringLiteral("resolution")))->setValue(120);
        dialog->accept();
    });
    v->btEditOptionsSetting->trigger();
    Imaging::TIEAcquire other;
    ASSERT_TRUE(other.SetSource(Imaging::ieaTWAIN, QStringLiteral("test:0")));
    ASSERT_TRUE(other.SetOption(QStringLiteral("resolution"), 75));
    ASSERT_TRUE(other.SetSource(Imaging::ieaTWAIN, QStringLiteral("test:1")));
    ASSERT_TRUE(other.SetSource(Imaging::ieaTWAIN, QStringLiteral("test:0")));
    EXPECT_EQ(other.XResolution(), 120.0);
}

TEST_F(ScanViewerTest, ScannerChoiceFallsBackOrSaysThereIsNone) {
    m_dm.SaveLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner"), QStringLiteral("gone:3"));
    TFileViewerFrameTIFF* v = preview();
    v->btEditScan->trigger();
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 1);
    EXPECT_TRUE(TLogSink::Contains(QStringLiteral("TWAIN: scanner \"gone:3\" not found")));
    EXPECT_EQ(v->Acquisition().SelectedSource(), QStringLiteral("test:0"));

    auto none = memory({});
    none->SetDevices({});
    m_answers.Expect(QStringLiteral("TWAIN: Kein Scanner gefunden."), Vcl::mrOk);
    v->btEditMultiScan->trigger();
    m_dm.SaveLastValBool(QStringLiteral("TFileViewerFrameTIFF~UseWIA"), true);
    m_answers.Expect(QStringLiteral("WIA: Kein Scanner gefunden."), Vcl::mrOk);
    v->btEditScan->trigger();
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 1);
    expectIdle(v);
}

TEST_F(ScanViewerTest, OptionsMenuDuplexAndBarcodeRange) {
    auto m = memory({codePage("1"), codePage("2")});
    TFileViewerFrameTIFF* v = preview();
    useOptionsMenu(v);
    EXPECT_TRUE(v->btEditOptionsDuplexAuto->isEnabled());
    EXPECT_TRUE(v->btEditOptionsDuplexAuto->isChecked());
    EXPECT_TRUE(v->btEditOptionsUseTWAIN->isChecked());
    EXPECT_TRUE(v->btEditOptionBarcodeFirst->isChecked());

    // "auto" leaves the device as it is set.
    ASSERT_TRUE(v->Acquisition().SetOption(QStringLiteral("source"), QStringLiteral("ADF Duplex")));
    v->btEditOptionsDuplexAuto->trigger();
    EXPECT_EQ(m_dm.LoadLastVal(QStringLiteral("TFileViewerFrameTIFF~Duplex")), QStringLiteral("auto"));
    v->btEditMultiScan->trigger();
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 2);
    EXPECT_TRUE(v->Acquisition().DuplexEnabled());
    v->btEditOptionsDuplexOff->trigger();
    m->AddPage(codePage("3"));
    v->btEditMultiScan->trigger();
    EXPECT_FALSE(v->Acquisition().DuplexEnabled());

    v->btEditOptionBarcodeAll->trigger();
    EXPECT_FALSE(m_dm.LoadLastValBool(QStringLiteral("TFileViewerFrameTIFF~BarcodeFirstOnly"), true));
    // A fixed range ignores the buttons.
    v->SetBarcodeFilter({}, {}, false, 1, foOnlyFirst);
    useOptionsMenu(v);
    EXPECT_FALSE(v->btEditOptionBarcodeFirst->isEnabled());
    EXPECT_TRUE(v->btEditOptionBarcodeFirst->isChecked());
    v->btEditOptionBarcodeFirst->trigger();
    EXPECT_FALSE(m_dm.LoadLastValBool(QStringLiteral("TFileViewerFrameTIFF~BarcodeFirstOnly"), true));

    // The source question stores the choice; cancelled it stores nothing.
    m->SetDevices({QStringLiteral("memory:0"), QStringLiteral("memory:1")});
    m_answers.Expect(QStringLiteral("Welcher Scanner"), Vcl::mrNo);
    v->btEditOptionsUseWIA->trigger();
    EXPECT_EQ(m_dm.LoadLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner")), QStringLiteral("memory:1"));
    EXPECT_TRUE(m_dm.LoadLastValBool(QStringLiteral("TFileViewerFrameTIFF~UseWIA"), false));
    m_answers.Expect(QStringLiteral("Welcher Scanner"), Vcl::mrCancel);
    v->btEditOptionsUseTWAIN->trigger();
    EXPECT_TRUE(m_dm.LoadLastValBool(QStringLiteral("TFileViewerFrameTIFF~UseWIA"), false));

    // The barcode debugger's switch has no prefix; one kept under it before counts until the
    // switch is set again.
    m_dm.SaveLastValBool(QStringLiteral("TFileViewerFrameTIFF~DMSBarcodeDebugger"), true);
    useOptionsMenu(v);
    EXPECT_TRUE(v->btEditOptionBarcodeDebug->isChecked());
    v->btEditOptionBarcodeDebug->trigger();
    EXPECT_EQ(m_dm.LoadLastVal(QStringLiteral("DMSBarcodeDebugger")), QStringLiteral("False"));
    useOptionsMenu(v);
    EXPECT_FALSE(v->btEditOptionBarcodeDebug->isChecked());
    v->btEditOptionBarcodeDebug->trigger();
    EXPECT_TRUE(m_dm.LoadLastValBool(QStringLiteral("DMSBarcodeDebugger"), false));
    m_dm.SaveLastVal(QStringLiteral("DMSBarcodeDebugger"), QString());
    m_dm.SaveLastVal(QStringLiteral("TFileViewerFrameTIFF~DMSBarcodeDebugger"), QString());
}

// A scanner that hangs at any question the options menu asks it (which device, its options): the
// menu opens at once with what is known, says that it waits, and its "Abbrechen" ends the wait
// within a second, the helper gone and nothing half selected; the window never stalls. A device
// that answers fills the menu in, which shows the answer at once the next time.
TEST_F(ScanViewerTest, TheOptionsMenuNeverWaitsForTheScanner) {
    TFileViewerFrameTIFF* v = preview();
    QWidget* waitRow = v->btEditOptionsWait->defaultWidget();
    ASSERT_EQ(waitRow->accessibleName(), QStringLiteral("Warte auf den Scanner …"));
    auto* abbrechen = waitRow->findChild<QPushButton*>();
    ASSERT_EQ(abbrechen->text(), QStringLiteral("Abbrechen"));
    const auto waiting = [waitRow] { return waitRow->isVisible(); };
    for (const char* play : scanpages::TStandIn::Hangs()) {
        SCOPED_TRACE(play);
        const scanpages::TStandInScanner scanner = standInScanner(play);
        QElapsedTimer clock;
        clock.start();
        qint64 shown = -1, clicked = -1, ended = -1;
        pid_t hung = 0;
        bool barcodeFirst = false, duplexEnabled = true;
        const qint64 stall = useOptionsMenu(
            v, {{[] { return true; },
                 [&] {
                     shown = clock.elapsed();
                     barcodeFirst = v->btEditOptionBarcodeFirst->isChecked();
                     duplexEnabled = v->btEditOptionsDuplexAuto->isEnabled();
                 }},
                {waiting,
                 [&] {
                     hung = scanner.HelperPid();
                     clicked = clock.elapsed();
                     QTest::mouseClick(abbrechen, Qt::LeftButton);
                 }},
                {[&] { return !waiting(); }, [&] { ended = clock.elapsed(); }}});
        EXPECT_LT(shown, 300);
        EXPECT_TRUE(barcodeFirst);
        EXPECT_FALSE(duplexEnabled);
        EXPECT_LT(stall, 300);
        ASSERT_GE(ended, 0);
        EXPECT_LT(ended - clicked, 1000);
        EXPECT_TRUE(scanpages::ProcessGone(hung));
        EXPECT_EQ(v->Acquisition().SelectedSourceApi(), Imaging::ieaNone);
        EXPECT_FALSE(v->btEditOptionsDuplexAuto->isEnabled());
    }
    EXPECT_EQ(errors(), QString());

    const scanpages::TStandInScanner scanner = standInScanner("");
    QObject context;
    bool atOnce = true;
    QObject::connect(v->btEditOptionsMenu, &QMenu::aboutToShow, &context,
                     [&] { atOnce = v->btEditOptionsDuplexAuto->isEnabled(); });
    useOptionsMenu(v, {{[v] { return v->btEditOptionsDuplexAuto->isEnabled(); }, [] {}}});
    EXPECT_FALSE(atOnce);
    EXPECT_TRUE(v->btEditOptionsDuplexAuto->isChecked());
    useOptionsMenu(v);
    EXPECT_TRUE(atOnce);
    // The scans after it find the device as ever.
    v->btEditScan->trigger();
    EXPECT_EQ(v->imOverviewPages()->ImageCount(), 1);
    EXPECT_EQ(errors(), QString());
    expectIdle(v);
}

// A choice made while the menu waits for the device closes the menu, which ends the wait, and
// runs once the wait has ended: it asks the device itself instead of finding it busy.
TEST_F(ScanViewerTest, AChoiceMadeWhileTheOptionsMenuWaitsRunsAfterTheWait) {
    const scanpages::TStandInScanner scanner = standInScanner("hang-open");
    TFileViewerFrameTIFF* v = preview();
    QMenu* menu = v->btEditOptionsMenu;
    QElapsedTimer clock;
    pid_t hung = 0;
    useOptionsMenu(v, {{[v] { return v->btEditOptionsWait->defaultWidget()->isVisible(); },
                        [&] {
                            hung = scanner.HelperPid();
                            clock.start();
                            QTest::mouseClick(menu, Qt::LeftButton, {},
                                              menu->actionGeometry(v->btEditOptionsUseWIA).center());
                        }}});
    ASSERT_TRUE(clock.isValid());
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(scanpages::ProcessGone(hung));
    // The device list answers; only opening hangs.
    m_answers.Expect(QStringLiteral("Welcher Scanner"), Vcl::mrYes);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_dm.LoadLastValBool(QStringLiteral("TFileViewerFrameTIFF~UseWIA"), false); }, 5000));
    EXPECT_EQ(m_dm.LoadLastVal(QStringLiteral("TFileViewerFrameTIFF~Scanner")), QStringLiteral("standin:0"));
    EXPECT_EQ(errors(), QString());
}

TEST_F(ScanViewerTest, PagesAddedFromABitmapByDepth) {
    TFileViewerFrameTIFF* v = preview();
    const QImage mono = viewertest::Page(1);
    QImage grey(200, 100, QImage::Format_Grayscale8);
    grey.fill(128);
    // Premultiplied, transparent on its left half: on white paper there.
    QImage argb(50, 40, QImage::Format_ARGB32_Premultiplied);
    argb.fill(Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 25; x < 50; ++x)
            argb.setPixel(x, y, qRgb(255, 0, 0));
    EXPECT_EQ(v->DoPageAdd(mono, QStringLiteral("scanner"), QString()), 0);
    EXPECT_EQ(v->DoPageAdd(grey, QStringLiteral("camera"), QStringLiteral("Test")), 1);
    EXPECT_EQ(v->DoPageAdd(argb, QStringLiteral("file"), QStringLiteral("Test")), 2);
    TPageList* pages = v->imOverviewPages();
    const QString first = tiffpages::RunTool(QStringLiteral("tiffinfo"), pages->UserData(0)->CurImage);
    EXPECT_TRUE(first.contains(QStringLiteral("Compression Scheme: LZW"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Code-Source: TFileViewerFrameTIFF.DoPageAdd")));
    EXPECT_TRUE(tiffpages::RunTool(QStringLiteral("tiffinfo"), pages->UserData(1)->CurImage).contains(QStringLiteral("JPEG")));
    EXPECT_TRUE(tiffpages::RunTool(QStringLiteral("tiffinfo"), pages->UserData(2)->CurImage).contains(QStringLiteral("JPEG")));
    const QList<QImage> third = tiffpages::PillowPagesOnWhite(pages->UserData(2)->CurImage);
    ASSERT_EQ(third.size(), 1);
    EXPECT_GE(qGray(third[0].pixel(5, 20)), 245);
    EXPECT_GT(qRed(third[0].pixel(40, 20)), 230);
    EXPECT_LT(qGreen(third[0].pixel(40, 20)), 30);
    EXPECT_EQ(pages->ImageInfoText(2), QStringLiteral("Seite 3"));
    EXPECT_EQ(pages->SelectedImage(), 2);
    // The first source sticks.
    EXPECT_EQ(v->Dokument()->InsertData().Source, QStringLiteral("scanner"));
}

TEST_F(ScanViewerTest, TheCameraPictureBecomesAPage) {
    QPointer<Ashgrove::TCameraFrameFake> fake;
    Ashgrove::TCameraFrame::CreateHook.Set([&](int module, QWidget* parent) -> Ashgrove::TCameraFrame* {
        EXPECT_EQ(module, 0);
        fake = new Ashgrove::TCameraFrameFake(parent, codePage("foto"));
        return fake;
    });
    TFileViewerFrameTIFF* v = preview();
    EXPECT_EQ(v->DoAddCamImage(), -1);
    ASSERT_TRUE(fake);
    EXPECT_TRUE(fake->Connected());
    EXPECT_EQ(fake->parentWidget(), v->pnPage2);
    EXPECT_EQ(v->FWebCam.data(), fake.data());
    fake->btSave->click();
    ASSERT_EQ(v->imOverviewPages()->ImageCount(), 1);
    EXPECT_EQ(v->Dokument()->InsertData().Source, QStringLiteral("camera"));
    fake->btClose->click();
    EXPECT_FALSE(v->FWebCam);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fake);
}

class BarcodeViewerTest : public ScanViewerTest {
protected:
    TFileViewerFrameTIFF* twoCodePages() {
        TFileViewerFrameTIFF* v = preview();
        TBarcodeTypes types;
        types.set(Ubarcode::sbCode128);
        v->SetBarcodeFilter({}, types, false, 1, foAllPages);
        v->DoPageAdd(codePage(QStringLiteral("ERSTE\x01Seite"), 1), QStringLiteral("scan"), {});
        v->DoPageAdd(codePage(QStringLiteral("ZWEITE"), 2), QStringLiteral("scan"), {});
        return v;
    }
    static int objects(TFileViewerFrameTIFF* v) { return v->imCurrentPage->Model().ObjectsCount(); }
};

TEST_F(BarcodeViewerTest, MarksAreToggledNeverDoubledAndStayOutOfTheStoredStream) {
    TFileViewerFrameTIFF* v = twoCodePages();
    EXPECT_FALSE(v->DoMarkBarcodes(true)); // nothing to remove
    EXPECT_TRUE(v->DoMarkBarcodes(false));
    TPageList* pages = v->imOverviewPages();
    const QByteArray once = pages->UserData(0)->CurAnnot;
    EXPECT_TRUE(once.contains("*Barcode*"));
    EXPECT_EQ(objects(v), 2); // the last page marked is shown: one highlight, one text
    EXPECT_TRUE(v->DoMarkBarcodes(false));
    EXPECT_EQ(objects(v), 2);
    EXPECT_EQ(pages->UserData(0)->CurAnnot.count("*Barcode*"), once.count("*Barcode*"));
    for (int p = 0; p < 2; ++p)
        EXPECT_FALSE(pages->UserData(p)->CurAnnotX.contains("*Barcode*")) << p;
    // The control character of the code's text is a blank on the page.
    EXPECT_TRUE(pages->UserData(0)->CurAnnot.contains("ERSTE Seite"));
    EXPECT_FALSE(v->CanUndo());
    EXPECT_TRUE(v->DoMarkBarcodes(true));
    EXPECT_FALSE(pages->UserData(0)->CurAnnot.contains("*Barcode*"));
    EXPECT_EQ(objects(v), 0);

    // The search button of a user who is not an administrator toggles.
    v->btEditBarcodeSearch->trigger();
    EXPECT_EQ(objects(v), 2);
    v->btEditBarcodeSearch->trigger();
    EXPECT_EQ(objects(v), 0);
}

TEST_F(BarcodeViewerTest, BarcodeListsByModeAndRange) {
    TFileViewerFrameTIFF* v = twoCodePages();
    QStringList list{QStringLiteral("vorher")};
    v->DoScanBarcodes(list, sbmWithTypes);
    EXPECT_EQ(list, (QStringList{QStringLiteral("vorher"), QStringLiteral("CODE-128=ERSTE\x01Seite"),
                                 QStringLiteral("CODE-128=ZWEITE")}));
    EXPECT_FALSE(TLogSink::Contains(QStringLiteral("nur erste Seite gescannt")));
    v->FBarcodeOnlyFirst = foOnlyFirst;
    list.clear();
    v->DoScanBarcodes(list, sbmOnlyCodes);
    EXPECT_EQ(list, QStringList{QStringLiteral("ERSTE\x01Seite")});
    EXPECT_TRUE(TLogSink::Contains(QStringLiteral("TFileViewerFrameTIFF.DoScanBarcodes : pd_id=0 - nur erste Seite gescannt")));

    // One page only: no such line.
    TLogSink::Clear();
    TFileViewerFrameTIFF* single = preview();
    single->SetBarcodeFilter({}, v->FBarcodeTypes, false, 1, foOnlyFirst);
    single->DoPageAdd(codePage(QStringLiteral("X")), QStringLiteral("scan"), {});
    single->DoScanBarcodes(list, sbmWithTypesAndPos);
    EXPECT_TRUE(list.last().startsWith(QStringLiteral("CODE-128["))) << list.last().toStdString();
    EXPECT_FALSE(TLogSink::Contains(QStringLiteral("nur erste Seite gescannt")));
}

TEST_F(BarcodeViewerTest, TheAdministratorsTestRunPutsTheSettingsBack) {
    m_dm.SetIsAdmin(true);
    TFileViewerFrameTIFF* v = twoCodePages();
    v->FBarcodeOnlyFirst = foOnlyFirst;
    std::deque<QString> answers;
    QStringList asked;
    const auto saved = Korvexutils::RaiseInputQuestion.Get();
    Korvexutils::RaiseInputQuestion.Set([&](const QString& title, const QString& msg, QVariant& value, QString&, int,
                                            bool numeric, QWidget* parent, const QString&, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Admin-BarcodeSearch"));
        EXPECT_FALSE(numeric);
        EXPECT_EQ(parent, v);
        asked << msg.section(u' ', 0, 0) + u'=' + value.toString();
        if (answers.empty())
            return false;
        value = answers.front();
        answers.pop_front();
        return true;
    });
    const auto restore = qScopeGuard([&] { Korvexutils::RaiseInputQuestion.Set(saved); });

    // 7 pages means all pages: both are marked, with the types as typed.
    answers = {QStringLiteral("$00000000 00000000 00000000 00000000 01"), QStringLiteral("False"),
               QStringLiteral("1"), QStringLiteral("7")};
    m_answers.Expect(QStringLiteral("FilterProc"), Vcl::mrYes);
    v->btEditBarcodeSearch->trigger();
    EXPECT_EQ(asked.first(), QStringLiteral("BarcodeTypes=$00000000 00000000 00000000 00000000 01"));
    EXPECT_EQ(asked[1], QStringLiteral("CheckDigit=False"));
    EXPECT_EQ(asked[3], QStringLiteral("OnlyFirstPage=1"));
    EXPECT_TRUE(v->imOverviewPages()->UserData(1)->CurAnnot.contains("*Barcode*"));
    EXPECT_EQ(v->FBarcodeOnlyFirst, foOnlyFirst);

    // -1 means "from the options" (first page only by default); $0001 is EAN-8 only, which
    // finds nothing here.
    v->DoMarkBarcodes(true);
    answers = {QStringLiteral("$0001"), QStringLiteral("true"), QStringLiteral("1"), QStringLiteral("-1")};
    m_answers.Expect(QStringLiteral("FilterProc"), Vcl::mrYes);
    v->btEditBarcodeSearch->trigger();
    EXPECT_FALSE(v->imOverviewPages()->UserData(0)->CurAnnot.contains("*Barcode*"));
    answers = {QStringLiteral("$00000000 00000000 00000000 00000000 01"), QStringLiteral("0"),
               QStringLiteral("1"), QStringLiteral("-1")};
    m_answers.Expect(QStringLiteral("FilterProc"), Vcl::mrYes);
    v->btEditBarcodeSearch->trigger();
    EXPECT_TRUE(v->imOverviewPages()->UserData(0)->CurAnnot.contains("*Barcode*"));
    EXPECT_FALSE(v->imOverviewPages()->UserData(1)->CurAnnot.contains("*Barcode*"));

    // An answer that does not convert ends the run with the conversion error.
    v->FBarcodeDensity = 9;
    answers = {QStringLiteral("$00"), QStringLiteral("ja"), QStringLiteral("1"), QStringLiteral("0")};
    m_answers.Expect(QStringLiteral("FilterProc"), Vcl::mrYes);
    v->btEditBarcodeSearch->trigger();
    EXPECT_EQ(m_errors.shown.join(u'|'), QStringLiteral("'ja' ist kein gültiger Wahrheitswert"));
    EXPECT_EQ(v->FBarcodeDensity, 9);
    EXPECT_TRUE(v->FBarcodeTypes.test(Ubarcode::sbCode128));
    // Cancel asks nothing more.
    asked.clear();
    m_answers.Expect(QStringLiteral("FilterProc"), Vcl::mrCancel);
    v->btEditBarcodeSearch->trigger();
    EXPECT_TRUE(asked.isEmpty());
}

TEST(BarcodeTypesTextTest, SetAsSeventeenBytes) {
    TBarcodeTypes t;
    t.set(8);
    t.set(128);
    EXPECT_EQ(BarcodeTypesText(t), QStringLiteral("$00010000 00000000 00000000 00000000 01"));
    EXPECT_EQ(BarcodeTypesFromText(QStringLiteral("$0001")), [] {
        TBarcodeTypes only;
        only.set(8);
        return only;
    }());
    EXPECT_EQ(BarcodeTypesFromText(QStringLiteral("00010000 00000000 00000000 00000000 01")), t);
    EXPECT_THROW(BarcodeTypesFromText(QStringLiteral("$zz")), EConvertError);
}

// A network camera's address that answers with more than a snapshot: a stream that never ends
// (the camera's video address where its snapshot's belongs), a length of gigabytes. The frame
// stops reading at a snapshot's size and says what it got; a snapshot comes as before.
TEST(NetworkCameraTest, AnAnswerLongerThanASnapshotIsRefused) {
    QByteArray jpeg;
    {
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        codePage(QStringLiteral("KAMERA")).save(&out, "JPEG");
    }
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray body;
        qint64 junk; // bytes sent after the body, a megabyte at a time
        bool picture;
    };
    const QByteArray stream =
        "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=bild\r\n\r\n";
    const Case cases[] = {
        {"Datenstrom", stream, {}, qint64(160) << 20, false},
        {"Länge",
         "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 10000000000\r\n\r\n",
         QByteArray(1000, 'x'), 0, false},
        {"Schnappschuss",
         "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
             QByteArray::number(jpeg.size()) + "\r\nConnection: close\r\n\r\n",
         jpeg, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> client;
        qint64 sent = 0;
        QTimer pump;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            client = server.nextPendingConnection();
            client->write(c.head + c.body);
            pump.start(1);
        });
        // The stream is sent as the camera reads it, never more than a few megabytes ahead.
        QObject::connect(&pump, &QTimer::timeout, [&] {
            if (!client || client->state() != QAbstractSocket::ConnectedState || sent >= c.junk) {
                pump.stop();
                return;
            }
            if (client->bytesToWrite() < (4 << 20)) {
                client->write(QByteArray(1 << 20, '\xff'));
                sent += 1 << 20;
            }
        });
        QWidget parent;
        auto* frame = new Ashgrove::TCameraFrameJPEG(&parent);
        frame->SetAddress(QStringLiteral("http://127.0.0.1:%1/bild.jpg").arg(server.serverPort()));
        QImage taken;
        frame->OnSave = [&](QObject*, const QImage& image) { taken = image; };
        frame->CamSave();
        if (c.picture) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !taken.isNull(); }, 8000));
            EXPECT_EQ(taken.size(), codePage(QStringLiteral("KAMERA")).size());
        } else {
            const QString refused = QStringLiteral("Die Netzwerkkamera liefert kein JPEG-Bild.");
            (void)QTest::qWaitFor([&] { return frame->lbState->text() == refused; }, 8000);
            EXPECT_EQ(frame->lbState->text(), refused);
            EXPECT_TRUE(taken.isNull());
            // The camera hung up long before the stream's end.
            EXPECT_LE(sent, c.junk / 2);
        }
        pump.stop();
        if (client)
            client->abort();
    }
}

} // namespace
