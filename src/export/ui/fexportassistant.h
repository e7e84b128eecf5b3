// "Export Assistant": the export type, files or the package's cash book, the folder and base
// name, and the run. The window only collects the choices and shows the outcome; the run
// itself is the export flow's. A failed run says why and the assistant stays open.
#pragma once

#include "export/exportflow.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tillora {

class TfdmdbBase;

class TfmExportAssist : public QDialog {
    Q_OBJECT
public:
    explicit TfmExportAssist(TfdmdbBase &connector, QWidget *parent = nullptr);

    // The key of the selected export type (0: none).
    int SelectedKey() const;
    void btnNextClick();
    void btnPriorClick();
    // Runs the export; true when it succeeded (the assistant then closes).
    bool btnExpoClick();

    // The folder dialog behind the browse button (tests answer it themselves).
    std::function<QString(const QString &start)> DirectoryDialog;
    // Shows the items the package refused (tests answer it themselves).
    std::function<void(const QStringList &rejected)> ShowRejected;
    // What the last run gave.
    TExportResult LastResult;

    QStackedWidget *pcMain = nullptr;
    QComboBox *cbExportType = nullptr;
    QRadioButton *rdToFiles = nullptr, *rbDirect = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *cbUsers = nullptr;
    QLineEdit *edtDirName = nullptr, *edtFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QCheckBox *cbPrintStmt = nullptr;
    // Step 4: how many lines the run takes and their total.
    QLabel *lblToGo = nullptr;
    QPushButton *btnPrior = nullptr, *btnNext = nullptr, *btnExpo = nullptr, *btnClose = nullptr;

private:
    void cbExportTypeChange();
    void rbDirectChange();
    void edtDirNameButtonClick();
    void edtDirNameEditingDone();
    // Next leaves the folder step only with a folder to write to.
    void UpdateNextForPath();
    void ShowLinesToGo();
    QString ExportPath() const;

    TfdmdbBase &FConnector;
};

// Runs the assistant over the current books and view; true when lines were exported.
bool ShowExportAssistant(QWidget *parent = nullptr);

} // namespace tillora
