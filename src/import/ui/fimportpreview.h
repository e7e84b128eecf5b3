// "Bank File Content Preview": a statement file loaded through the importer, its deposits and
// withdrawals in two editable grids with the statement's totals; Accept stores the whole
// statement or nothing, Reject stores nothing. In the read-only state (a file named on the
// command line) nothing can be stored, and the lines can be exported to a spreadsheet.
#pragma once

#include "import/uimporter.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace tillora {

class TfdmdbBase;

// The importer's row grid over a visible grid: texts are the cells, integers each cell's own.
class TVirtGridInterface : public TGrigInterface {
public:
    explicit TVirtGridInterface(QTableWidget *grid) : FGrid(grid) {}
    QString GetText(int column, int row) const override;
    int ColCount() const override;
    int32_t GetInteger(int column, int row) const override;
    int RowCount() const override;
    void SetText(int column, int row, const QString &text) override;
    void SetColCount(int count) override;
    void SetInteger(int column, int row, int32_t value) override;
    void SetRowCount(int count) override;

private:
    QTableWidget *FGrid;
};

class TfmImportPreview : public QDialog {
    Q_OBJECT
public:
    TfmImportPreview(TfdmdbBase &connector, const QString &fileName, int32_t layoutCode, bool reconciled, bool readOnly,
                     QWidget *parent = nullptr);
    ~TfmImportPreview() override;

    // Loads the file; false (and the window closes) when the file names no account and none
    // was given. Runs by itself once the window shows.
    bool Load();
    // Stores the statement; on failure the error is shown and the window stays open.
    void AcceptStatement();
    void ExportToSpreadsheet(const QString &path);

    TTilloraImporter &Importer() { return *FImporter; }
    bool Loaded() const { return FLoaded; }
    // Asked for the bank account when the file names none; answers an empty text to cancel.
    std::function<QString()> AskAccountNumber;

    QTabWidget *MainPager = nullptr;
    QTableWidget *gdBankDep = nullptr;
    QTableWidget *gdBankWithDr = nullptr;
    QLabel *lblstart = nullptr, *lblend = nullptr, *Label9 = nullptr, *Label8 = nullptr, *Label10 = nullptr,
           *lbl3Param = nullptr, *lblacc = nullptr, *Label1 = nullptr, *Label2 = nullptr, *lblLines = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnExport = nullptr;
    // What the reader had to say about the file, and the choice to leave out the lines it names.
    QPlainTextEdit *memWarnings = nullptr;
    QCheckBox *cbLeaveOut = nullptr;
    // "Encoding: Windows-1252": the encoding the statement's text was read in; empty for a workbook.
    QLabel *lblEncoding = nullptr;
    // The statement's currency, where the file states one.
    QLabel *lblCurrency = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CellChanged(QTableWidget *grid, int row, int column);
    void CellDoubleClicked(QTableWidget *grid, int row, int column);
    QString MissingAccount();
    void MarkStoredLines();
    void ShowWarnings();
    void ShowLineCounts();

    TfdmdbBase &FConnector;
    std::unique_ptr<TTilloraImporter> FImporter;
    bool FReadOnly;
    bool FLoaded = false;
    bool FLoadQueued = false;
    bool FAccepted = false;
    bool FFilling = false;
};

// Shows the preview of `fileName` for the current books; true when it was accepted.
// A file of no known layout shows "Unknown File Format. Please choose correct bank file type".
bool ShowImportPreview(const QString &fileName, int32_t layoutCode, bool reconciled, QWidget *parent = nullptr);

} // namespace tillora
