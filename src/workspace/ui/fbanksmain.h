// The main window: the open company's bank accounts and transactions with the commands that
// work on them. For now it carries the caption, the closing and the About box; the grid and
// the commands join as their parts are built.
#pragma once

#include <QMainWindow>

class QLabel;

namespace tillora {

class TfmBanksMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmBanksMain(QWidget *parent = nullptr);

    // "Tillora " + version + " -  [" + database name + "]"
    static QString CaptionFor(const QString &version, const QString &databaseName);
    void SetDatabaseName(const QString &name);
    // Brings the open books' tables up to date and shows them; false when that failed.
    bool OpenCompany();

private:
    void ShowAbout();
    void OpenCompanyCommand();
    QLabel *FStatus = nullptr;
};

} // namespace tillora
