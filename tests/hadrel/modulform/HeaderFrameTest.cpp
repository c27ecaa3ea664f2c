#include "ModulFormFixture.h"

#include "TVoskTabControl.h"
#include "TopLabel.h"
#include "UDataModul_Dunmere.h"
#include "Vcl.Components.h"

#include <QLineEdit>
#include <QToolButton>

class HeaderFrameTest : public ModulFormFixture {
protected:
    void TearDown() override {
        ModulFormFixture::TearDown();
        testsupport::TestDatabase::Exec(QStringLiteral(
            "DELETE FROM grid_filters; DELETE FROM component_options; DELETE FROM lastval"));
    }
};

TEST_F(HeaderFrameTest, NavigatorSwitchesAndVisibility) {
    QWidget owner;
    TTopLabelFrame frame(&owner, &owner);
    EXPECT_EQ(frame.DBN1->VisibleButtons(), nbDelete | nbPost | nbCancel | nbRefresh);
    EXPECT_TRUE(frame.BtPost());
    EXPECT_TRUE(frame.BtDelete());
    EXPECT_FALSE(frame.BtSkip());

    // Switching post off takes refresh with it, unless refresh was asked for on its own.
    frame.SetBtRefresh(true);
    frame.SetBtPost(false);
    EXPECT_TRUE(frame.BtRefresh());
    EXPECT_FALSE(frame.DBN1->VisibleButtons() & (nbPost | nbCancel));

    frame.SetBtRefresh(false);
    frame.SetBtDelete(false);
    EXPECT_EQ(frame.DBN1->VisibleButtons(), NavBtnSet());
    EXPECT_TRUE(frame.DBN1->isHidden());
    frame.SetBtSkip(true);
    EXPECT_FALSE(frame.DBN1->isHidden());
    EXPECT_EQ(frame.DBN1->VisibleButtons(), nbFirst | nbPrior | nbNext | nbLast);
}

TEST_F(HeaderFrameTest, StatusBarSwitchesMapToPanelsAndContainers) {
    TFormAdress* f = Open();
    TTopLabelFrame* h = f->TopLabel;
    h->SetBtStatusBar(msbVisible | msbDoku | msbAuditLog);
    EXPECT_FALSE(f->StatusBar1->isHidden());
    EXPECT_FALSE(f->StatusBar1ContainerBtDoku->isHidden());
    EXPECT_TRUE(f->StatusBar1ContainerBtHistorie->isHidden());
    EXPECT_TRUE(f->StatusBar1ContainerBtWvod->isHidden());
    EXPECT_FALSE(f->StatusBar1ContainerAuditLog->isHidden());
    EXPECT_TRUE(f->StatusBar1ContainerAuditLog->isEnabled());
    EXPECT_FALSE(f->StatusBar1->PanelVisible(0)); // msbEditors is off
    EXPECT_EQ(h->BtStatusBar(), msbVisible | msbDoku | msbAuditLog);

    // The editors' texts without the audit button: the container shows, but does nothing.
    h->SetBtStatusBar(msbVisible | msbEditors);
    EXPECT_FALSE(f->StatusBar1ContainerAuditLog->isHidden());
    EXPECT_FALSE(f->StatusBar1ContainerAuditLog->isEnabled());
    EXPECT_EQ(h->BtStatusBar(), msbVisible | msbEditors);

    h->SetBtStatusBar({});
    EXPECT_TRUE(f->StatusBar1->isHidden());

    // A header outside a module form has no status bar to switch.
    QWidget plain;
    TTopLabelFrame other(&plain, &plain);
    other.SetBtStatusBar(msbAll);
    EXPECT_EQ(other.BtStatusBar(), TModulFormStatusBar());
}

TEST_F(HeaderFrameTest, DataSourceAndDocumentClassSetTheStatusBar) {
    TFormAdress* f = Open();
    TTopLabelFrame* h = f->TopLabel;
    f->LastOID = QStringLiteral("7");
    TVoskClass doku;
    h->FSetDokumentClass(&doku);
    EXPECT_TRUE(f->LastOID.isEmpty()); // a new class makes the status bar reload
    EXPECT_TRUE(h->BtStatusBar() & msbDoku);
    h->FSetDokumentClass(nullptr);
    EXPECT_FALSE(h->BtStatusBar() & msbDoku);
    EXPECT_TRUE(h->BtStatusBar() & msbVisible);

    h->btModeClick();
    ASSERT_TRUE(h->_Write());
    h->FSetDataSource(nullptr);
    EXPECT_FALSE(h->BtStatusBar() & msbVisible);
    EXPECT_FALSE(h->_Write()); // without data the mode goes back to asking
    EXPECT_EQ(h->btMode->toolTip(), QStringLiteral("Vor speichern fragen."));
}

TEST_F(HeaderFrameTest, WorkModeToggles) {
    QWidget owner;
    TTopLabelFrame frame(&owner, &owner);
    EXPECT_FALSE(frame._Write());
    frame.btMode->click();
    EXPECT_TRUE(frame._Write());
    EXPECT_EQ(frame.btMode->toolTip(), QStringLiteral("Automatisch speichern."));
    frame.SetWithWorkModes(false);
    EXPECT_TRUE(frame.btMode->isHidden());
}

TEST_F(HeaderFrameTest, CaptionByTextNumberAndGridClassIsChecked) {
    TFormAdress* f = Open();
    f->TopLabel->FSetTextNr(3892);
    EXPECT_EQ(f->TopLabel->Toplabel->text(), QStringLiteral("Modul schließen; sofort"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Modul schließen; sofort"));

    QLineEdit notAGrid;
    try {
        f->TopLabel->SetVoskDBGrid(&notAGrid);
        ADD_FAILURE() << "a line edit was taken as the module's grid";
    } catch (const EVoskException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Value must be VoskDBGrid2 or VoskDBTreeView2 or VoskDBPivotGrid"));
    }
    EXPECT_EQ(f->TopLabel->VoskDBGrid(), f->GridAdressen);
}

TEST_F(HeaderFrameTest, ShortHelpVisibilityIsRememberedPerFormClass) {
    TFormAdress* f = Open();
    TTopLabelFrame* h = f->TopLabel;
    EXPECT_TRUE(h->BtShowShortHelp->isHidden());
    h->SetShortHelpTxtNr(3892);
    EXPECT_FALSE(h->BtShowShortHelp->isHidden());
    EXPECT_FALSE(h->PanelShortHelp->isHidden()); // shown unless the user hid it
    EXPECT_EQ(h->LabelShortHelp->text(), QStringLiteral("Modul schließen; sofort"));
    h->BtShowShortHelpClick();
    EXPECT_TRUE(h->PanelShortHelp->isHidden());
    EXPECT_EQ(s_dm->LoadLastVal(QStringLiteral("ShortHlpVisible") + QStringLiteral("TFormAdress")),
              QStringLiteral("0"));

    TFormAdress* again = Open();
    again->TopLabel->SetShortHelpTxtNr(3892);
    EXPECT_TRUE(again->TopLabel->PanelShortHelp->isHidden());
    again->TopLabel->BtShowShortHelpClick();
    EXPECT_EQ(s_dm->LoadLastVal(QStringLiteral("ShortHlpVisible") + QStringLiteral("TFormAdress")),
              QStringLiteral("-1"));
}

TEST_F(HeaderFrameTest, CurrentClassFollowsTheFocusedControl) {
    TFormAdress* f = Open({QStringLiteral("ModulPositionTop=10")});
    auto* other = Vcl::Owned(f, new TVoskClass(f), QStringLiteral("DataOther"));
    new TQ32Control(other); // a class counts where a coordinator serves it
    auto* edit = Vcl::Owned(f, new TVoskDBEdit(f->ModulLayout()->parentWidget()),
                            QStringLiteral("EdOther"));
    edit->SetDataClass(other);
    f->ModulLayout()->addWidget(edit);
    ASSERT_TRUE(FocusOn(edit));
    EXPECT_EQ(f->TopLabel->GetCurrentClass(), other);
    ASSERT_TRUE(FocusOn(f->EdName));
    EXPECT_EQ(f->TopLabel->GetCurrentClass(), f->DataAdressen);
}

// The filter tabs, once shown, show the rows of the filter the user chose last, its tab selected;
// showing them again changes nothing, and what the user chose stays stored.
TEST_F(HeaderFrameTest, FilterTabsShownShowTheLastFiltersRows) {
    testsupport::TestDatabase::Exec(QStringLiteral(
        "INSERT INTO grid_filters (gf_formclass, gf_savename, gf_name, gf_filter, gf_order) "
        "VALUES ('TFormAdress', 'GridAdressen', 'Ort 2', 'ort = ''Ort 2''', 1), "
        "('TFormAdress', 'GridAdressen', 'Ab 15', 'plz >= ''10015''', 2)"));
    TVoskDM_Dunmere::SetCompOption(QStringLiteral("TFormAdress"), QStringLiteral("GridAdressen"),
                                   QStringLiteral("LastGridFilter"), QStringLiteral("Ab 15"),
                                   s_dm->MitNr());
    TFormAdress* f = Open();
    TTopLabelFrame* h = f->TopLabel;
    ASSERT_TRUE(h->moTabFilter->isVisible());
    ASSERT_TRUE(h->pnlFilterTabs->isHidden());
    for (int round = 0; round < 2; ++round) {
        h->moTabFilter->trigger();
        ASSERT_FALSE(h->pnlFilterTabs->isHidden());
        EXPECT_EQ(h->tcFilter->SelectedData(), QStringLiteral("Ab 15"));
        EXPECT_EQ(f->GridAdressen->GridFilterName(), QStringLiteral("Ab 15"));
        EXPECT_EQ(f->GridAdressen->ShownRows().size(), 6);
        EXPECT_TRUE(h->btGridFilter->toolTip().contains(QStringLiteral("aktiv")));
        EXPECT_EQ(TVoskDM_Dunmere::GetCompOption(QStringLiteral("TFormAdress"),
                                                 QStringLiteral("GridAdressen"),
                                                 QStringLiteral("LastGridFilter"), s_dm->MitNr()),
                  QStringLiteral("Ab 15"));
        h->moTabFilter->trigger();
        EXPECT_TRUE(h->pnlFilterTabs->isHidden());
    }
    // Shown in the next window as the user left them, with the same filter.
    h->moTabFilter->trigger();
    h->SaveCompSettings(f);
    TFormAdress* g = Open();
    g->TopLabel->LoadCompSettings(g);
    EXPECT_FALSE(g->TopLabel->pnlFilterTabs->isHidden());
    EXPECT_EQ(g->TopLabel->tcFilter->SelectedData(), QStringLiteral("Ab 15"));
    EXPECT_EQ(g->GridAdressen->ShownRows().size(), 6);
    EXPECT_EQ(TVoskDM_Dunmere::GetCompOption(QStringLiteral("TFormAdress"),
                                             QStringLiteral("GridAdressen"),
                                             QStringLiteral("LastGridFilter"), s_dm->MitNr()),
              QStringLiteral("Ab 15"));
}
