/*
 * Picks the books to work with at program start and connects them. OpenBooks first tries to give a
 * new user a company, then takes one of three ways: the command-line books, the auto-opened ones
 * or the dialog. The steps hand over through GlobalVars, which ConnectSelected passes on, so the
 * selection has to be settled before it runs. OpenScratchBooks goes round all this and opens a
 * fixed personal file.
 */
#include "store/ui/startup.h"

#include "core/broker.h"
#include "core/companylist.h"
#include "core/config.h"
#include "store/ui/fsage1add.h"
#include "store/ui/fopenbooks.h"
#include "store/dmmaindb.h"
#include "store/ui/guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QSqlError>

namespace tillora {

namespace {

void ConnectSelected()
{
    if (dmMaindb())
        dmMaindb()->ConnectBooks(GlobalVars);
}

// The books named by an accounting package on the command line: listed when missing, then
// opened without asking.
bool CommandLineOpening(TfmOpenBooks &dialog, const TSetupCommandLine &cl)
{
    GlobalVars.ModuleType = mtosf;
    GetBooksNode(mtosf).setAttribute(QStringLiteral("dir"), GlobalVars.CmdLineFolder);
    SaveConfig();
    dialog.FillCompanyList(&cl);
    // OpenBooks set the index to -1, so a negative value means the fill selected nothing; the
    // company is then added and the list filled again to find it.
    if (GlobalVars.SelectedBooksIndex < 0) {
        AddFirebirdCompany(cl.BooksName, cl.Server, cl.Database);
        CleanCompanyList();
        SaveConfig();
        dialog.FillCompanyList(&cl);
    }
    if (GlobalVars.SelectedBooksIndex < 0) {
        ShowErrorMsg(QStringLiteral(
                         "Cannot Link correctly to Your Accounting Package Please check your settings in your Package"),
                     0);
        QApplication::exit(1);
        return false;
    }
    dialog.SelectRow(GlobalVars.SelectedBooksIndex);
    dialog.SaveBooksSelection();
    ConnectSelected();
    return true;
}

// A new user's first start (no package chosen and no company listed): the stand-alone books
// "My Company" are made and chosen to open without asking, as the run script does for a user
// who starts there. The books dialog stays under File.
void PrepareFirstStart()
{
    if (GlobalVars.ModuleType != mtnone || GlobalVars.ForceBooksDialog)
        return;
    // A company under either node means the user has started before, so nothing is made.
    for (const TModuleType module : {mtnone, mtTillora})
        if (!GetBooksNode(module).firstChildElement(QStringLiteral("company")).isNull())
            return;
    const QString name = EnsureFirstLocalCompany(mtTillora);
    if (name.isEmpty())
        return;
    StorePackageChoice(mtTillora);
    TCompanyList list;
    list.Init();
    list.Fill();
    list.Selected = list.FindRow(name);
    if (list.Selected < 0)
        return;
    list.AutoOpen = true;
    list.SaveBooksSelection();
}

} // namespace

bool OpenBooks(QWidget *parent, const TSetupCommandLine *commandLine)
{
    // Has its own guard, so that a failure here is reported and the normal choice of books still
    // follows.
    if (!commandLine || !GlobalVars.CmdLineComplete)
        Guarded([] { PrepareFirstStart(); });
    TfmOpenBooks dialog(parent);
    GlobalVars.SelectedBooksIndex = -1;
    bool result = false;
    Guarded([&] {
        if (!CurrentConnector() && GlobalVars.ModuleType != mtnone)
            CreateCurrentConnector();
        if (GlobalVars.CmdLineComplete && !GlobalVars.ForceBooksDialog && commandLine) {
            result = CommandLineOpening(dialog, *commandLine);
        } else {
            dialog.FillCompanyList();
            if (dialog.cbAuto->isChecked() && !GlobalVars.ForceBooksDialog && dialog.List().Selected >= 0) {
                // Set before connecting: if ConnectSelected raises, Guarded reports it and the
                // books still count as chosen.
                result = true;
                ConnectSelected();
            } else if (dialog.exec() == QDialog::Accepted) {
                result = true;
                dialog.SaveBooksSelection();
                ConnectSelected();
            }
        }
    });
    // The connector made above served the earlier ModuleType; the choice may have changed it, as
    // CommandLineOpening does with mtosf, so it is created anew.
    if (result) {
        CreateCurrentConnector();
        if (!CurrentConnector())
            ShowErrorMsg(HtmlEscape(LastConnectorError()), 0);
    }
    return result;
}

void OpenScratchBooks()
{
    GlobalVars.ModuleType = mtnone;
    TdmMaindb *dm = dmMaindb();
    if (!dm)
        return;
    dm->DisconnectAll();
    dm->LtCon.setUserName(QString());
    dm->LtCon.setPassword(QString());
    dm->LtCon.setHostName(QString());
    dm->LtCon.setDatabaseName(GetBooksDataFile(GetPersonalBooksFolder() + QStringLiteral("Loc_Prev_db/")));
    if (!dm->LtCon.open())
        throw TDatabaseError(dm->LtCon.lastError().text());
    // Reached only with an open connection; a failed open has already thrown to the caller, as no
    // guard is used here.
    dm->MainCon = dm->LtCon;
    CreateCurrentConnector();
    if (CurrentConnector())
        CurrentConnector()->OpenDatabase();
}

} // namespace tillora
