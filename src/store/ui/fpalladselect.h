// "Select Palladium Company": the SQL Server, its login, the package's interface configuration
// and the company, for Palladium books being added or edited. The login starts empty: nothing
// is filled in that the user did not give, and the password goes to the secret store.
#pragma once

#include <QDialog>
#include <QDomElement>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tillora {

class TfmPalladSelect : public QDialog {
    Q_OBJECT
public:
    // `entry` is the company being edited; null to add one.
    explicit TfmPalladSelect(QDomElement entry, QWidget *parent = nullptr);

    void btnRefreshClick();
    // True when a company was chosen and its entry written.
    bool btnSelectClick();
    void ManageConfigurationClick();

    // Lists the companies of a server; by default through the main data module's ODBC route.
    std::function<bool(const QString &server, int port, const QString &user, const QString &password,
                       QStringList &companies, QString &error)>
        Lister;
    // The entry written by the last successful Select.
    QDomElement Entry() const { return FEntry; }

    QComboBox *edtConf = nullptr;
    QPushButton *CorvanButton1 = nullptr;
    QLabel *label5 = nullptr;
    QLineEdit *edtHost = nullptr, *edtuser = nullptr, *edtpass = nullptr;
    QSpinBox *edtPort = nullptr;
    QTableWidget *lv = nullptr;
    QPushButton *btnRefresh = nullptr, *btnSelect = nullptr, *btnOpen1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillConfigurations();
    QDomElement FEntry;
    bool FEditing = false;
    bool FShown = false;
    QString FCompanyCode;
};

// The API configurations of the package's settings file in `folder`: the "Name" of every
// /SettingSets/Setting of the newest "*serverset*.xml" changed after 1 January 2000.
QStringList ReadPalladiumConfigurations(const QString &folder);
// Where the package keeps that file: our program data folder with our name replaced by its own.
QString PalladiumSettingsFolder();

// Opens the window for the entry (null: a new company); true when the user selected one.
bool EditPalladiumCompany(QWidget *parent, QDomElement entry);

} // namespace tillora
