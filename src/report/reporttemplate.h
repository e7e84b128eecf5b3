// The ".lrf" report templates: HTML with named sections (page header, page footer, body, the
// text of an empty period, a style sheet), {{expressions}} over the report's variables and row
// fields, and {{#rows}} blocks with group headers and footers. The shipped templates live in
// the program's resources; a file of the same name in the "reports" folder replaces one.
#pragma once

#include "report/reportdata.h"

#include <QString>

#include <memory>
#include <vector>

namespace tillora {

// The program's "reports" folder: share/tillora/reports of its installed layout.
QString DefaultReportsFolder();
// The text of template `name` (without ".lrf"): the folder's file when there is one, else the
// shipped one. Throws TTilloraError when neither exists.
QString LoadTemplateText(const QString &name, const QString &reportsFolder);
// Where LoadTemplateText found `name`: the file's path or the resource's.
QString TemplateSource(const QString &name, const QString &reportsFolder);

struct TTemplateNode;

// One parsed section.
class TTemplateSection {
public:
    TTemplateSection();
    ~TTemplateSection();
    TTemplateSection(TTemplateSection &&) noexcept;
    TTemplateSection &operator=(TTemplateSection &&) noexcept;
    // Throws TTilloraError naming the fault (an unclosed block, a bad expression).
    static TTemplateSection Parse(const QString &text);
    bool IsEmpty() const;
    const std::vector<std::unique_ptr<TTemplateNode>> &Nodes() const { return FNodes; }

private:
    std::vector<std::unique_ptr<TTemplateNode>> FNodes;
};

struct TReportTemplate {
    QString Name;
    QString Style;
    TTemplateSection PageHeader;
    TTemplateSection PageFooter;
    TTemplateSection Body;
    TTemplateSection Empty;
    static TReportTemplate Parse(const QString &name, const QString &text);
};

// What the expressions of a section see while it is written out.
struct TTemplateScope {
    const TReportData *Data = nullptr;
    int Page = 1;
    int Pages = 1;
    // Turns a CHART(name) call into the markup that shows it; empty: no chart.
    std::function<QString(const QString &name)> Chart;
    // Written before each pass of a {{#rows}} block and once after it, so a printer can cut the
    // lines into pages of its own; empty: nothing.
    QString RowMark;
};

// Writes a section out as HTML.
QString ExpandSection(const TTemplateSection &section, const TTemplateScope &scope);

// Amount formats of the printed reports: cents as "-1 234.56".
QString FormatCents(qint64 cents);

} // namespace tillora
