/*
 * Tells the user about a newer version and starts the updater on request. The menu's check and the
 * background service both end in the same dialog, which gets the versions as text and does no
 * checking of its own. The dialog only records that the updater was started; the two functions
 * that show it read this after exec() and then close the owner window. Install and OpenUrl hold
 * the outside actions, so they can be replaced without touching the handlers.
 */
#include "update/ui/fupdater.h"

#include "core/broker.h"
#include "core/globals.h"
#include "store/fdatabase.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tillora {

namespace {

QLabel *BoldValue(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The values come from a file on the network: shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

bool IsWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

TfmUpdater::TfmUpdater(const QString &currentVersion, const QString &newVersion, const QString &releaseType,
                       const QString &website, QWidget *parent)
    : QDialog(parent), FNewVersion(newVersion), FWebsite(website)
{
    setWindowTitle(QStringLiteral("Tillora Updater"));
    setModal(true);
    // Set before any button is connected, so a click finds a target; a caller may replace both
    // after construction.
    Install = InstallFromProgramFolder;
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    auto *heading = BoldValue(QStringLiteral("New Version Available"), this);
    auto *group = new QGroupBox(this);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Current Version"), lblCurrentVersion = BoldValue(currentVersion, group));
    form->addRow(QStringLiteral("New Version"), lblNewVersion = BoldValue(newVersion, group));
    form->addRow(QStringLiteral("Release Type"), lblReleaseType = BoldValue(releaseType, group));

    btnInstall = new QPushButton(QStringLiteral("Download and Install"), this);
    lblWebsite = new QLabel(this);
    lblWebsite->setTextFormat(Qt::RichText);
    // The target "site" is only there to make the text a link. The label emits linkActivated
    // instead of opening it, and the handler uses FWebsite, so the configured address never
    // becomes part of the markup.
    lblWebsite->setText(QStringLiteral("<a href=\"site\" style=\"color:blue; font-weight:bold; "
                                       "text-decoration:underline\">Tillora website</a>"));
    lblWebsite->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblWebsite);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(group);
    layout->addWidget(btnInstall);
    layout->addLayout(buttons);

    connect(btnInstall, &QPushButton::clicked, this, &TfmUpdater::btnInstallClick);
    connect(lblWebsite, &QLabel::linkActivated, this, [this] { OpenWebsite(); });
    // "Ok" acknowledges the news; the check does not come back in this run either way.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmUpdater::OpenWebsite()
{
    // The website comes from the configuration and may be anything; an unsuitable one makes the
    // click do nothing.
    const QUrl url(FWebsite);
    if (IsWebAddress(url))
        OpenUrl(url);
}

void TfmUpdater::btnInstallClick()
{
    // Kept in a member so that the outcome can still be read after the handler returns.
    LastLaunch = Install(FNewVersion);
    switch (LastLaunch.Status) {
    case TUpdaterLaunch::Started:
        // Must be set before accept(), which ends exec(): the code that showed the dialog reads it
        // next to decide whether to close the program.
        FInstallStarted = true;
        accept();
        return;
    case TUpdaterLaunch::NoUpdater:
        // Doing nothing here would look like a broken button: point to where the new version is.
        ShowMsg(QStringLiteral("The updater program is not installed beside Tillora, so the new version cannot "
                               "be installed from here.<br>Please download version <b>")
                    + HtmlEscape(FNewVersion) + QStringLiteral("</b> from the Tillora website:<br>")
                    + HtmlEscape(FWebsite),
                mkInformation);
        return;
    // Takes in every status not named above. The dialog stays open, so the user can try again or
    // leave.
    default:
        ShowErrorMsg(QStringLiteral("The update could not be started.<br>") + HtmlEscape(LastLaunch.Error), 0);
        return;
    }
}

TUpdaterLaunch InstallFromProgramFolder(const QString &version)
{
    // The callback looks up the connector when it is called, not now, and does nothing when no
    // books are open.
    return StartUpdater(ProgramFolder(), UpdaterFolder(), version, [] {
        if (TfdmdbBase *connector = CurrentConnector())
            connector->Reconnect();
    });
}

void CheckForUpdatesNow(QWidget *owner)
{
    const TUpdateSettings settings = TUpdateSettings::FromConfig();
    QString error;
    const QUrl url = UpdateFileUrl(settings.Server, &error);
    // A refused address ends here, before the wait window is shown or anything is sent.
    if (url.isEmpty()) {
        ShowErrorMsg(HtmlEscape(error), 0);
        return;
    }
    ShowWait(0, owner, QStringLiteral("Checking for a newer version ..."));
    const TUpdateCheckResult result = RunUpdateCheck(url, GlobalVars.AppVersion, settings.TimeoutMs);
    // Comes before the switch, so that the wait window is gone when a dialog or message appears.
    HideWait();
    switch (result.Status) {
    case TUpdateCheckResult::NewerFound: {
        TfmUpdater dialog(GlobalVars.AppVersion, result.Version, result.ReleaseType, settings.Website, owner);
        dialog.exec();
        // Only a started updater closes the owner, which must not be null here; "Ok" and "Cancel"
        // leave the program running.
        if (dialog.InstallStarted())
            owner->close();
        break;
    }
    case TUpdateCheckResult::UpToDate:
        ShowMsg(QStringLiteral("Tillora %1 is the newest version.").arg(HtmlEscape(GlobalVars.AppVersion)),
                mkInformation);
        break;
    case TUpdateCheckResult::NoVersion:
        ShowErrorMsg(QStringLiteral("The update server names no version Tillora can read."), 0);
        break;
    case TUpdateCheckResult::Failed:
        ShowErrorMsg(QStringLiteral("The update server did not answer: %1").arg(HtmlEscape(result.Error)), 0);
        break;
    }
}

void EnableUpdateCheck(QWidget *owner)
{
    // One service per window and run: reopening a company must not start the check again.
    auto *service = owner->findChild<TUpdateService *>(QString(), Qt::FindDirectChildrenOnly);
    if (!service) {
        service = new TUpdateService(TUpdateSettings::FromConfig(), GlobalVars.AppVersion, owner);
        // The service is a child of the owner and the owner is the connection's context, so
        // neither captured pointer is used after the window is gone.
        QObject::connect(service, &TUpdateService::ShowUpdate, owner,
                         [owner, service](const QString &version, const QString &releaseType) {
                             TfmUpdater dialog(service->ProgramVersion(), version, releaseType,
                                               service->Settings().Website, owner);
                             dialog.exec();
                             if (dialog.InstallStarted())
                                 owner->close();
                         });
    }
    // A service found from an earlier call is enabled again only while its check is still to be
    // done.
    if (!service->CheckDone())
        service->Enable();
}

} // namespace tillora
